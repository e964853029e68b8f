/*
 * Turns a raw image file into a surface. RawLoad keeps the file's bytes locked while LoadContent
 * checks the header and the claimed size, creates and locks the target, and has CopyRows fill it.
 * The checks come before the surface is created, so a file they refuse leaves the target alone.
 */
#include "imageloaders/RawLoader.h"

#include <cstdint>
#include <cstring>

#include "framework/foundation/TFile.h"
#include "surface/ISurface.h"

namespace {

constexpr uint64_t kHeaderBytes = 8;

// The content's pixels copied into the locked surface, rows advancing by the lock's pitch.
void CopyRows(const uint8_t* from, int bits, int32_t width, int32_t height, const SurfaceLockInfo& lock) {
  const int64_t bytesPerPixel = bits / 8;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = from + int64_t{y} * width * bytesPerPixel;
    if (bits == 8) {
      std::memcpy(static_cast<uint8_t*>(lock.pixels) + int64_t{y} * lock.pitch, row, static_cast<size_t>(width));
      continue;
    }
    // The pointer is typed before the pitch is added, so the pitch counts pixels here and bytes in
    // the 8-bit branch. Bytes 0x10, 0x20, 0x30 at 24 bits become 0xFF102030.
    uint32_t* to = static_cast<uint32_t*>(lock.pixels) + int64_t{y} * lock.pitch;
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = row + x * bytesPerPixel;
      const uint32_t alpha = bits == 32 ? p[3] : 0xFF;
      to[x] = alpha << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
  }
}

bool LoadContent(const uint8_t* data, uint64_t size, ISurface* target) {
  if (size < kHeaderBytes || std::memcmp(data, "RAW", 3) != 0) return false;
  const int bits = data[3];
  if (bits != 8 && bits != 24 && bits != 32) return false;
  const int32_t width = data[4] | data[5] << 8, height = data[6] | data[7] << 8;
  // In 64 bits: 65,535 x 65,535 x 4 bytes does not fit 32.
  const uint64_t pixelBytes = uint64_t(width) * uint64_t(height) * uint64_t(bits / 8);
  // The subtraction cannot wrap, as size is at least 8 by now. A 3 x 2 image at 24 bits needs 18
  // bytes after the header; a longer file passes.
  if (pixelBytes > size - kHeaderBytes) return false;
  if (!target->Create(width, height, width, bits == 8)) return false;
  SurfaceLockInfo lock{};
  if (!target->Lock(&lock, kSurfaceWrite)) return false;
  CopyRows(data + kHeaderBytes, bits, width, height, lock);
  target->Unlock(&lock, kSurfaceWrite);
  return true;
}

}  // namespace

bool RawLoad(TFile* file, ISurface* target) {
  const void* data = nullptr;
  uint64_t size = 0;
  if (!file->LockData(&data, &size)) return false;
  const bool loaded = LoadContent(static_cast<const uint8_t*>(data), size, target);
  file->ReleaseData();
  return loaded;
}
