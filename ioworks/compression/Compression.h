// Compression: the ICompression service over zlib, and the inflate helpers
// the archive readers share.
//
// Threading: see ioworks/compression/ICompression.h; the helpers are free
// functions on their arguments.
#pragma once

#include <cstdint>

#include "framework/foundation/QorObject.h"
#include "ioworks/compression/ICompression.h"

class Compression final : public QorObject<Compression, ICompression> {
 public:
  // IID_Compression answers this; anything else -15.
  static constexpr Face kFaces[] = {Face::Of<ICompression>(IID_Compression)};

  // Starts at count 0: the creator counts it once (AddRef).
  Compression() = default;

  int Compress(const void* source, uint64_t sourceSize, TByteArray& out) override;
  int Uncompress(const void* source, uint64_t sourceSize, TByteArray& out, uint64_t expected) override;
  int UncompressGrowing(const void* source, uint64_t sourceSize, TByteArray& out) override;
  uint32_t Crc32(const void* bytes, uint64_t size) override;
};

// Inflates the zlib stream source into exactly capacity bytes at out; answers
// 0 with *produced the bytes made, or one of the codes above.
int InflateZlib(const void* source, uint64_t sourceSize, void* out, uint64_t capacity, uint64_t* produced);

// The most bytes a deflate stream of storedSize bytes can inflate to: one
// block codes a 258-byte match in two bits at best, so 8 / 2 * 258 = 1032
// output bytes per input byte, plus one match for the last partial byte.
// Packages whose declared size passes this (or kMaxInflatedSize) are refused
// before anything is allocated.
inline bool InflatedSizePlausible(uint64_t storedSize, uint64_t declaredSize) {
  if (declaredSize > kMaxInflatedSize) return false;
  return declaredSize <= storedSize * 1032 + 258;
}
