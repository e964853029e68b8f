#include "core/mediacore/CommandSink.h"

#include <cstdlib>
#include <cstring>

#include "core/common/CoreTextUtilities.h"

namespace {

uint32_t ReadWord(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

}  // namespace

bool ReadCommandStrings(const uint8_t* message, std::vector<TString<unsigned short>>* out) {
  out->clear();
  if (!message || ReadWord(message + kCommandTypeOffset) != kCoreCommandMessage) return false;
  const uint64_t payload = ReadWord(message + kCommandLengthOffset);
  if (payload > kMaxCommandPayload) return false;
  const uint8_t* p = message + kCommandPayloadOffset;
  uint64_t at = 0;
  // Each string: a 32-bit count, then count two-byte characters; both must lie
  // inside the payload (counted in 64 bits, so a huge count cannot wrap).
  while (at < payload) {
    if (payload - at < 4) return false;
    const uint64_t count = ReadWord(p + at);
    at += 4;
    if (count > (payload - at) / 2) return false;
    TString<unsigned short> text;
    ReadBigEndianText(text, p + at, static_cast<int>(count));
    out->push_back(text);
    at += 2 * count;
  }
  return true;
}

int CommandSink::HandleMessage(const void* message) {
  // The only command, "init" (any case), asks for nothing to be done: every
  // message is read within its bounds and answered 0.
  std::vector<TString<unsigned short>> strings;
  ReadCommandStrings(static_cast<const uint8_t*>(message), &strings);
  return kOk;
}

int CommandSink::FreeBlock(void* block) {
  std::free(block);
  return kOk;
}
