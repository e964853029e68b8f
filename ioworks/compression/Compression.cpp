#include "ioworks/compression/Compression.h"

#include <zlib.h>

#include <algorithm>

namespace {

int MapZlibAnswer(int z) {
  switch (z) {
    case Z_OK:
    case Z_STREAM_END:
      return 0;
    case Z_MEM_ERROR:
      return kCompressNoMemory;
    case Z_DATA_ERROR:
    case Z_NEED_DICT:
      return kCompressDataError;
    case Z_BUF_ERROR:
      return kCompressBufferTooSmall;
    default:
      return kCompressOtherError;
  }
}

// zlib counts in uInt (32-bit) pieces; each call hands it at most this much.
constexpr uint64_t kZlibPiece = 1u << 30;

}  // namespace

int InflateZlib(const void* source, uint64_t sourceSize, void* out, uint64_t capacity, uint64_t* produced) {
  if (produced) *produced = 0;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return kCompressNoMemory;
  const Bytef* in = static_cast<const Bytef*>(source);
  Bytef* dst = static_cast<Bytef*>(out);
  uint64_t inLeft = sourceSize, outLeft = capacity;
  int answer;
  for (;;) {
    if (z.avail_in == 0) {
      z.next_in = const_cast<Bytef*>(in);
      z.avail_in = static_cast<uInt>(std::min(inLeft, kZlibPiece));
      in += z.avail_in;
      inLeft -= z.avail_in;
    }
    if (z.avail_out == 0) {
      z.next_out = dst;
      z.avail_out = static_cast<uInt>(std::min(outLeft, kZlibPiece));
      dst += z.avail_out;
      outLeft -= z.avail_out;
    }
    int z_answer = inflate(&z, Z_NO_FLUSH);
    if (z_answer == Z_STREAM_END) {
      answer = 0;
      break;
    }
    if (z_answer == Z_OK) continue;
    if (z_answer == Z_BUF_ERROR) {
      // No progress possible: with output room left the input ran out before
      // the stream's end (incomplete data); otherwise the output is full.
      if (z.avail_out != 0 || outLeft != 0) {
        if (z.avail_in == 0 && inLeft == 0) {
          answer = kCompressDataError;
          break;
        }
        continue;
      }
      answer = kCompressBufferTooSmall;
      break;
    }
    answer = MapZlibAnswer(z_answer);
    break;
  }
  if (produced) *produced = z.total_out;
  inflateEnd(&z);
  return answer;
}

int Compression::Compress(const void*, uint64_t, TByteArray&) { return kCompressNotOffered; }

int Compression::Uncompress(const void* source, uint64_t sourceSize, TByteArray& out, uint64_t expected) {
  if (expected > kMaxInflatedSize) return kCompressNoMemory;
  if (!out.SetSize(static_cast<int>(expected))) return kCompressNoMemory;
  uint64_t produced = 0;
  // A zero-sized output still gets a valid pointer, so zlib can report a
  // stream that does not fit.
  uint8_t spare = 0;
  int answer = InflateZlib(source, sourceSize, expected ? out.Bytes() : &spare, expected, &produced);
  out.SetSize(answer == 0 ? static_cast<int>(produced) : 0);
  return answer;
}

// One streaming pass: the output starts at twice the source size and doubles
// whenever zlib fills it, so the stream is inflated once (not restarted per
// growth step) and a bomb stops at kMaxInflatedSize.
int Compression::UncompressGrowing(const void* source, uint64_t sourceSize, TByteArray& out) {
  out.SetSize(0);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return kCompressNoMemory;
  uint64_t capacity = std::min<uint64_t>(std::max<uint64_t>(sourceSize * 2, 64), kMaxInflatedSize);
  const Bytef* in = static_cast<const Bytef*>(source);
  uint64_t inLeft = sourceSize;
  int answer = 0;
  if (!out.SetSize(static_cast<int>(capacity))) answer = kCompressNoMemory;
  while (answer == 0) {
    if (z.avail_in == 0) {
      z.next_in = const_cast<Bytef*>(in);
      z.avail_in = static_cast<uInt>(std::min(inLeft, kZlibPiece));
      in += z.avail_in;
      inLeft -= z.avail_in;
    }
    if (z.total_out == capacity) {
      if (capacity == kMaxInflatedSize) {
        answer = kCompressBufferTooSmall;
        break;
      }
      capacity = std::min(capacity * 2, kMaxInflatedSize);
      if (!out.SetSize(static_cast<int>(capacity))) {
        answer = kCompressNoMemory;
        break;
      }
    }
    z.next_out = out.Bytes() + z.total_out;
    z.avail_out = static_cast<uInt>(std::min<uint64_t>(capacity - z.total_out, kZlibPiece));
    int z_answer = inflate(&z, Z_NO_FLUSH);
    if (z_answer == Z_STREAM_END) break;
    if (z_answer == Z_OK) continue;
    if (z_answer == Z_BUF_ERROR && z.avail_out != 0 && z.avail_in == 0 && inLeft == 0) {
      answer = kCompressDataError;  // the stream ended early
      break;
    }
    if (z_answer == Z_BUF_ERROR) continue;  // the output is full: grow
    answer = MapZlibAnswer(z_answer);
  }
  out.SetSize(answer == 0 ? static_cast<int>(z.total_out) : 0);
  inflateEnd(&z);
  return answer;
}

uint32_t Compression::Crc32(const void* bytes, uint64_t size) {
  if (!bytes || size == 0) return 0;
  return static_cast<uint32_t>(crc32_z(0, static_cast<const Bytef*>(bytes), static_cast<z_size_t>(size)));
}
