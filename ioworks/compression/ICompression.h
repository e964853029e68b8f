// ICompression: zlib decompression and the CRC-32 checksum for libraries that
// do not carry zlib themselves, handed out by the ioworks module for
// IID_Compression (ioworks/IIoWorksModule.h).
//
//   QorClient::CreateInstance(CLSID_IoWorksModule, IID_Compression, &compression, nullptr);
//
// Threading: a compression object has no state besides its reference count;
// any thread may call it, and the output array belongs to the caller.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "ioworks/IIoWorksModule.h"

// Answer codes of the decompression slots.
constexpr int kCompressNotOffered = -2;
constexpr int kCompressNoMemory = -3;  // also: an expected size past kMaxInflatedSize
constexpr int kCompressBufferTooSmall = -9;
constexpr int kCompressDataError = -21;  // corrupt or incomplete stream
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
