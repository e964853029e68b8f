// ICompression: zlib decompression and the CRC-32 checksum for libraries that
// do not carry zlib themselves (IID_Compression), and the inflate helpers the
// archive readers share.
//
// Threading: a Compression object has no state besides its reference count;
// any thread may call it, and the output array belongs to the caller.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "ioworks/IIoWorksModule.h"

// Answer codes of the decompression slots.
constexpr int kCompressNotOffered = -2;
constexpr int kCompressNoMemory = -3;     // also: an expected size past kMaxInflatedSize
constexpr int kCompressBufferTooSmall = -9;
constexpr int kCompressDataError = -21;   // corrupt or incomplete stream
constexpr int kCompressOtherError = -1;

// No entry or stream is inflated past this (a TByteArray also holds at most
// 2^31 - 1 bytes).
constexpr uint64_t kMaxInflatedSize = uint64_t(1) << 30;

class ICompression : public IQorObject {
 public:
  // Not offered: always kCompressNotOffered; the arguments are not read.
  virtual int Compress(const void* source, uint64_t sourceSize, TByteArray& out) = 0;
  // source is a complete zlib stream (header included) of at most expected
  // bytes. 0 and out holding the bytes; kCompressBufferTooSmall when the
  // stream is longer; kCompressDataError, kCompressNoMemory, kCompressOtherError.
  virtual int Uncompress(const void* source, uint64_t sourceSize, TByteArray& out, uint64_t expected) = 0;
  // As Uncompress without a known size: the output doubles as it fills; a
  // stream that would pass kMaxInflatedSize answers kCompressBufferTooSmall.
  virtual int UncompressGrowing(const void* source, uint64_t sourceSize, TByteArray& out) = 0;
  // The CRC-32 of ISO 3309 (as zip and PNG record it); 0 for no bytes.
  virtual uint32_t Crc32(const void* bytes, uint64_t size) = 0;

 protected:
  ~ICompression() = default;
};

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
