/*
 * Collects kernel random bytes with getrandom, and RandomHex turns them into text.
 */
#include "platform/Random.h"

#include <errno.h>
#include <sys/random.h>

#include <vector>

namespace platform {

bool FillRandom(void* data, size_t size) {
  auto* out = static_cast<unsigned char*>(data);
  size_t done = 0;
  while (done < size) {
    // getrandom may deliver fewer bytes than asked, so the loop asks for the rest.
    ssize_t n = getrandom(out + done, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string RandomHex(size_t bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::vector<unsigned char> raw(bytes);
  if (!FillRandom(raw.data(), raw.size())) return std::string();
  std::string text;
  for (unsigned char b : raw) {
    // High half first: the byte 0xAF gives "af".
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

}  // namespace platform
