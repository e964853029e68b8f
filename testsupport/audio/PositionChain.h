// PositionChain: a chain for a module that reads the endpoint's positions through the chain's
// merged settings ("throughbytes", as a real and as an integer held at 2^31 - 1, and "buffersize"),
// as the visual tap does: the test sets them. It keeps the callback sink the module registers, so
// the test can notify it as the chain's event thread would. Lives in its test: counted, never
// deleted by its count; one thread sets the values while the module reads them (atomics).
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/system/contract/IAudioChain.h"
#include "testsupport/audio/FakeOutputParts.h"

namespace testsupport {

class PositionSettings final : public FixtureObject<IModuleSettings> {
 public:
  int GetString(const unsigned short*, TString<unsigned short>*) override { return kErrNotFound; }
  int GetInt(const unsigned short* name, int32_t* out) override {
    if (NameIs(name, u"buffersize")) {
      *out = bufferBytes;
      return kOk;
    }
    const int64_t at = through;
    if (NameIs(name, u"throughbytes") && at >= 0) {
      *out = at > INT32_MAX ? INT32_MAX : int32_t(at);
      return kOk;
    }
    return kErrNotFound;
  }
  int GetDouble(const unsigned short* name, double* out) override {
    const int64_t at = through;
    if (!NameIs(name, u"throughbytes") || !answersReal || at < 0) return kErrNotFound;
    *out = double(at);
    return kOk;
  }
  int EnumProperties(PropertyList*) override { return kOk; }
  int SetString(const unsigned short*, const unsigned short*) override { return kErrNotFound; }
  int SetInt(const unsigned short*, int32_t) override { return kErrNotFound; }
  int SetDouble(const unsigned short*, double) override { return kErrNotFound; }
  int LoadSettings(IPrefs*) override { return kOk; }
  int SaveSettings(IPrefs*) override { return kOk; }
  int SendMessage(const unsigned short*, int32_t) override { return kOk; }

  std::atomic<int64_t> through{0};  // negative: not answered
  std::atomic<bool> answersReal{true};
  std::atomic<int32_t> bufferBytes{0};
};

class PositionChain final : public ChainStub {
 public:
  int RegisterCallback(ICallbackSink* s, intptr_t) override {
    sink = s;
    return kOk;
  }
  int UnregisterCallback(ICallbackSink* s, intptr_t) override {
    if (sink == s) sink = nullptr;
    return kOk;
  }
  IModuleSettings* GetMergedSettings() override { return &merged; }

  PositionSettings merged;
  ICallbackSink* sink = nullptr;
};

}  // namespace testsupport
