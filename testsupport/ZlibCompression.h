// ZlibCompression: the compression service (ICompression) over zlib, for
// test programs and fuzz targets that parse without the framework. The real
// service is the ioworks module's; this double inflates and checksums alike.
// Header-only: the program links zlib.
#pragma once

#include <zlib.h>

#include "framework/foundation/BasicErrors.h"
#include "ioworks/compression/ICompression.h"

namespace testsupport {

class ZlibCompression final : public ICompression {
 public:
  int QueryInterface(const Guid&, void** out, bool, void*) override {
    if (out) *out = nullptr;
    return kErrUnknownType;
  }
  // Lives on the stack of its user: the count means nothing.
  int AddRef() override { return 1; }
  int Release() override { return 1; }
  int Compress(const void*, uint64_t, TByteArray&) override { return kCompressNotOffered; }
  int Uncompress(const void* source, uint64_t sourceSize, TByteArray& out, uint64_t expected) override {
    if (expected > kMaxInflatedSize || !out.SetSize(int(expected))) return kCompressNoMemory;
    uLongf produced = uLongf(expected);
    const int rc = ::uncompress(out.Bytes(), &produced, static_cast<const Bytef*>(source), uLong(sourceSize));
    if (rc == Z_BUF_ERROR && produced == expected) return kCompressBufferTooSmall;
    if (rc != Z_OK) return rc == Z_MEM_ERROR ? kCompressNoMemory : kCompressDataError;
    out.SetSize(int(produced));
    return 0;
  }
  int UncompressGrowing(const void*, uint64_t, TByteArray&) override { return kCompressOtherError; }
  uint32_t Crc32(const void* bytes, uint64_t size) override {
    return uint32_t(::crc32(0L, static_cast<const Bytef*>(bytes), uInt(size)));
  }
};

}  // namespace testsupport
