// Compression: the ioworks object behind ICompression (ICompression.h), and
// the inflate helpers the archive readers share.
//
// Threading: a Compression object has no state besides its reference count;
// any thread may call it, and the output array belongs to the caller.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/compression/ICompression.h"

class Compression : public ICompression {
 public:
  // Starts at count 0: the creator counts it once (AddRef).
  Compression() = default;
  Compression(const Compression&) = delete;
  Compression& operator=(const Compression&) = delete;

  // IID_Compression answers this; anything else -15.
  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override;
  int AddRef() override;
  int Release() override;
  int Compress(const void* source, uint64_t sourceSize, TByteArray& out) override;
  int Uncompress(const void* source, uint64_t sourceSize, TByteArray& out, uint64_t expected) override;
  int UncompressGrowing(const void* source, uint64_t sourceSize, TByteArray& out) override;
  uint32_t Crc32(const void* bytes, uint64_t size) override;
  virtual ~Compression() = default;

 private:
  std::atomic<int32_t> m_refs{0};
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
