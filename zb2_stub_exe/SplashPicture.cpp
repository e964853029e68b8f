/*
 * Reads a whole picture file into memory, then checks its header and pixel count before copying
 * the pixels out. The size limit is applied before the buffer is allocated, and a short read
 * fails. The parser moves one offset through the header's numbers and writes to the caller's
 * picture only after the last check has passed.
 */
#include "zb2_stub_exe/SplashPicture.h"

#include "platform/File.h"

namespace {

// The 64 bytes leave room for the header beside the largest picture's 50331648 pixel bytes.
constexpr int64_t kMaxFileBytes = 64 + int64_t(3) * kMaxSplashSide * kMaxSplashSide;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The next number of the header, past blanks and "#" comments; false when there is none or it
// exceeds limit.
bool HeaderNumber(const std::string& bytes, size_t* at, int limit, int* value) {
  for (;;) {
    while (*at < bytes.size() && IsSpace(bytes[*at])) ++*at;
    if (*at >= bytes.size() || bytes[*at] != '#') break;
    while (*at < bytes.size() && bytes[*at] != '\n') ++*at;
  }
  int64_t v = 0;
  size_t start = *at;
  while (*at < bytes.size() && bytes[*at] >= '0' && bytes[*at] <= '9') {
    v = v * 10 + (bytes[*at] - '0');
    // Checking after each digit keeps v small however long the number is: with limit 255, "256"
    // passes at 25 and fails at 256.
    if (v > limit) return false;
    ++*at;
  }
  if (*at == start) return false;
  *value = static_cast<int>(v);
  return true;
}

}  // namespace

bool ParseSplashPicture(const std::string& bytes, SplashPicture* picture) {
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') return false;
  size_t at = 2;
  int width, height, maxValue;
  if (!HeaderNumber(bytes, &at, kMaxSplashSide, &width) || !HeaderNumber(bytes, &at, kMaxSplashSide, &height) ||
      !HeaderNumber(bytes, &at, 255, &maxValue))
    return false;
  // One blank ends the header; the pixels follow, exactly as many as it promises.
  if (width < 1 || height < 1 || maxValue != 255 || at >= bytes.size() || !IsSpace(bytes[at])) return false;
  // Just one blank is skipped, because a first pixel byte of 10 or 32 would look like a blank too.
  ++at;
  const size_t size = size_t(3) * size_t(width) * size_t(height);
  if (bytes.size() - at != size) return false;
  picture->width = width;
  picture->height = height;
  picture->rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
  return true;
}

bool LoadSplashPicture(const std::string& path, SplashPicture* picture) {
  platform::NativeFile file;
  if (!file.Open(path.c_str(), platform::kFileRead, platform::FileCreate::OpenExisting, platform::FileHint::Sequential))
    return false;
  int64_t size = file.Size();
  if (size < 0 || size > kMaxFileBytes) return false;
  std::string bytes(static_cast<size_t>(size), '\0');
  size_t got = 0;
  if (!file.Read(bytes.data(), bytes.size(), &got) || got != bytes.size()) return false;
  return ParseSplashPicture(bytes, picture);
}
