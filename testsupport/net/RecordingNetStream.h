// RecordingNetStream: a network stream that connects nowhere and records the proxy each SetProxy gives it
// ("address|user|password", or "none"), for code that only hands a stream its settings. Every other slot
// answers as a stream that was never opened. Counted by its owner (AddRef and Release do nothing).
#pragma once

#include <string>
#include <vector>

#include "framework/foundation/BasicErrors.h"
#include "stream/INetStream.h"

namespace testsupport {

class RecordingNetStream final : public INetStream {
 public:
  int QueryInterface(const Guid&, void** out, bool, void*) override {
    *out = nullptr;
    return kErrUnknownType;
  }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
  const char* GetLocalHostName() override { return "localhost"; }
  int Close() override { return kErrNotInitialized; }
  int Read(void*, int32_t, NetWait) override { return kErrNotInitialized; }
  int Write(const void*, int32_t, NetWait) override { return kErrNotInitialized; }
  void SetAbortEvent(platform::Waitable*) override {}
  const char* GetResponseHeader(const char*) override { return ""; }
  uint32_t GetFlags() override { return 0; }
  int64_t GetTransferred() override { return 0; }
  int64_t GetRemaining() override { return kNetUnknownLength; }
  int64_t GetContentLength() override { return kNetUnknownLength; }
  INetHeaderList* GetResponseHeaders() override { return nullptr; }
  void SetProtocolVersion(const char*) override {}
  void SetProxy(const ProxySettings* settings) override {
    calls.push_back(settings ? std::string(settings->address.Chars()) + "|" + settings->user.Chars() + "|" +
                                   settings->password.Chars()
                             : "none");
  }
  void SetProgressCallback(INetStreamProgress*) override {}
  int Open(const char*, uint32_t, int64_t, int64_t) override { return kErrNotInitialized; }
  uint32_t GetLocalAddress() override { return 0; }
  uint32_t GetPeerAddress() override { return 0; }
  const char* GetRecordedText20() override { return nullptr; }
  const char* GetRecordedText21() override { return nullptr; }
  const char* GetRecordedText22() override { return nullptr; }
  INetHeaderList* GetRequestHeaders() override { return nullptr; }
  const char* GetUrl() override { return ""; }
  int GetSocket() override { return -1; }
  int64_t FetchToFile(const char*, TFile*, platform::Waitable*, INetFetchProgress*, const ProxySettings*,
                      INetHeaderList*) override {
    return kErrNotInitialized;
  }
  int32_t GetUserValue() override { return 0; }
  void SetUserValue(int32_t) override {}

  std::vector<std::string> calls;
};

}  // namespace testsupport
