// StubReader: the IStreamReader slots of a test reader that makes its packets
// itself, so nobody reads its bytes at an offset: any url can be read (scores
// 100 and 100) at no scan cost; Open, Close and SeekTo do nothing; the length
// and the position are 0; ReadAt reads nothing; it is seekable. A double
// derives it as the primary face of its AudioModule and overrides what it
// plays differently.
//
//   class PcmSource final : public AudioModule<PcmSource, StubReader> { ... };
#pragma once

#include <cstdint>

#include "audio/system/contract/IAudioModule.h"
#include "framework/foundation/BasicErrors.h"

namespace testsupport {

class StubReader : public IStreamReader {
 public:
  int CanRead(const unsigned short*, uint32_t* s1, uint32_t* s2) override {
    *s1 = *s2 = 100;
    return kOk;
  }
  int GetScanCost(const unsigned short*) override { return 0; }
  int Open(const unsigned short*) override { return kOk; }
  int Close() override { return kOk; }
  int GetLength(int64_t* length, int64_t* length2) override {
    *length = *length2 = 0;
    return kOk;
  }
  int ReadAt(int64_t, void*, uint32_t, uint32_t* read) override {
    *read = 0;
    return kOk;
  }
  bool IsSeekable() override { return true; }
  int GetPosition(int64_t* position) override {
    *position = 0;
    return kOk;
  }
  int SeekTo(int64_t) override { return kOk; }

 protected:
  ~StubReader() = default;
};

}  // namespace testsupport
