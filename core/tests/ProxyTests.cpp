// The stored form of the proxy password and the proxy settings the core
// hands to network streams.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/mediacore/IMediaCore.h"
#include "core/mediacore/ProxyPassword.h"
#include "core/mediacore/ProxyPreferences.h"
#include "framework/foundation/Base64.h"
#include "framework/foundation/BasicErrors.h"
#include "ioworks/prefs/IPrefs.h"
#include "testsupport/core/CoreTestSupport.h"
#include "testsupport/net/ScriptedServer.h"

namespace {

using testsupport::Narrow;
using testsupport::Wide;

TString<unsigned short> Chars(const std::vector<unsigned short>& chars) {
  TString<unsigned short> s;
  if (!chars.empty()) s.Assign(chars.data(), static_cast<int>(chars.size()));
  return s;
}

TEST(ProxyPassword, RoundTripsAnyPassword) {
  std::mt19937 random(20021001);
  for (int round = 0; round < 1000; ++round) {
    std::vector<unsigned short> chars(random() % 40);
    for (unsigned short& c : chars) c = static_cast<unsigned short>(1 + random() % 0xFFFF);  // no zero
    TString<unsigned short> password = Chars(chars);
    TString<unsigned short> stored = ScrambleProxyPassword(password);
    // ceil(8n / 6) characters of Base64 for the n = 2 * length bytes.
    const int bytes = 2 * password.Length();
    ASSERT_EQ((8 * bytes + 5) / 6, stored.Length()) << round;
    ASSERT_TRUE(UnscrambleProxyPassword(stored) == password) << round;
  }
}

// The stored form of the given plain bytes, by the formula of the header
// (TString cannot hold a zero character, so these cases are built here).
TString<unsigned short> StoredForm(const std::vector<uint8_t>& plain) {
  std::vector<uint8_t> out;
  uint8_t key = kProxyKeySeed;
  for (uint8_t b : plain) {
    out.push_back(static_cast<uint8_t>(key + b));
    key ^= b;
  }
  return Base64Encode(out.data(), static_cast<int>(out.size()));
}

TEST(ProxyPassword, StoredFormsThatDoNotReadBackWhole) {
  const TString<unsigned short> secret = Wide("s3cr3t");
  TByteArray bytes = Base64Decode(ScrambleProxyPassword(secret));
  ASSERT_EQ(12, bytes.Count());
  struct {
    const char* title;
    TString<unsigned short> stored;
    std::string plain;
  } cases[] = {
      {"empty", Wide(""), ""},
      {"the empty password stores as the empty text", ScrambleProxyPassword(Wide("")), ""},
      // Three bytes: one character and a byte that completes none.
      {"an odd number of bytes", Base64Encode(bytes.Bytes(), 3), "s"},
      {"the formula's own form", StoredForm({'o', 0, 'k', 0}), "ok"},
      {"a zero character inside", StoredForm({'a', 0, 0, 0, 'b', 0}), ""},
      {"a zero character at the end", StoredForm({'a', 0, 'b', 0, 0, 0}), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.plain, Narrow(UnscrambleProxyPassword(c.stored))) << c.title;
  EXPECT_FALSE(ScrambleProxyPassword(secret) == secret);
}

// A network stream that records what it is given (the other slots are never
// called by the core).
class RecordingStream final : public INetStream {
 public:
  int QueryInterface(const Guid&, void** out, bool, void*) override {
    *out = nullptr;
    return kErrUnknownType;
  }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
  const char* GetLocalHostName() override { return ""; }
  int Close() override { return kErrNotImplemented; }
  int Read(void*, int32_t, NetWait) override { return kErrNotImplemented; }
  int Write(const void*, int32_t, NetWait) override { return kErrNotImplemented; }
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
  int Open(const char*, uint32_t, int64_t, int64_t) override { return kErrNotImplemented; }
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
    return kErrNotImplemented;
  }
  int32_t GetUserValue() override { return 0; }
  void SetUserValue(int32_t) override {}
  std::vector<std::string> calls;
};

constexpr char kPassword[] = "p\xC3\xA4ss word";

// A core and the preferences open on the proxy section.
class ProxySettingsTest : public coretest::BoundCoreTest {
 protected:
  void SetUp() override {
    BoundCoreTest::SetUp();
    void* made = nullptr;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_MediaCore, IID_MediaCore, &made, nullptr));
    core = static_cast<IMediaCore*>(made);
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, &made, nullptr));
    prefs = static_cast<IPrefs*>(made);
    ASSERT_EQ(kOk, prefs->OpenSection(W(u"proxy"), true));
    core->ScrambleProxyPassword(&stored, Wide(kPassword), false);
  }
  void TearDown() override {
    stored = TString<unsigned short>();  // its block is the core library's, which may go with the framework
    if (prefs) prefs->Release();
    if (core) core->Release();
    BoundCoreTest::TearDown();
  }
  // The section as the options write it; the user is "ann", the password kPassword.
  void WriteProxy(bool enabled, const std::string& url, bool auth) {
    ASSERT_EQ(kOk, prefs->SetBool(W(u"enabled"), enabled));
    ASSERT_EQ(kOk, prefs->SetStringW(W(u"URL"), Wide(url)));
    ASSERT_EQ(kOk, prefs->SetBool(W(u"authenabled"), auth));
    ASSERT_EQ(kOk, prefs->SetStringW(W(u"AuthName"), Wide("ann")));
    ASSERT_EQ(kOk, prefs->SetStringW(W(u"AuthPassword"), stored));
  }
  IMediaCore* core = nullptr;
  IPrefs* prefs = nullptr;
  TString<unsigned short> stored;
};

TEST_F(ProxySettingsTest, TheStreamGetsWhatThePreferencesSay) {
  struct {
    const char* title;
    bool enabled;
    const char* url;
    bool auth;
    std::vector<std::string> calls;
  } cases[] = {
      {"disabled", false, "proxy.example:3128", true, {}},
      {"enabled without a URL", true, "", true, {}},
      {"enabled without authentication", true, "proxy.example:3128", false, {"proxy.example:3128||"}},
      {"enabled with authentication", true, "proxy.example:3128", true, {"proxy.example:3128|ann|p\xC3\xA4ss word"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    WriteProxy(c.enabled, c.url, c.auth);
    RecordingStream stream;
    EXPECT_EQ(kOk, core->ApplyProxySettings(&stream));
    EXPECT_EQ(c.calls, stream.calls);
  }
  EXPECT_EQ(kErrInvalidParameter, core->ApplyProxySettings(nullptr));
}

// What a real network stream sends once the core has applied the proxy: the
// proxy (a scripted one, which keeps the request as it was sent) is asked for
// the origin's URL, with credentials only when authentication is enabled;
// without a proxy the stream goes to the origin itself. The password reaches
// the wire and nothing else: no console line carries it.
TEST_F(ProxySettingsTest, ARealStreamAsksTheProxyItWasGiven) {
  using testsupport::ScriptedConnection;
  using testsupport::ScriptedServer;
  auto answer = [](ScriptedConnection& c, int) {
    c.ReadUntil("\r\n\r\n");
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  };
  ScriptedServer origin(answer), proxy(answer);
  ASSERT_NE(0, origin.Port());
  ASSERT_NE(0, proxy.Port());
  const std::string url = origin.Url("http", "song.mp3");
  const std::string proxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());
  struct {
    const char* title;
    bool enabled;
    std::string url;
    bool auth;
    bool proxied;
    const char* credentials;  // the Proxy-Authorization line, "" for none
  } cases[] = {
      {"disabled", false, proxyAddress, true, false, ""},
      {"enabled without a URL", true, "", true, false, ""},
      {"enabled without authentication", true, proxyAddress, false, true, ""},
      // Base64 of "ann:" and the password in UTF-8.
      {"enabled with authentication", true, proxyAddress, true, true,
       "Proxy-Authorization: Basic YW5uOnDDpHNzIHdvcmQ=\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    WriteProxy(c.enabled, c.url, c.auth);
    void* made = nullptr;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_TcpIpStreamer, IID_NetStream, &made, nullptr));
    INetStream* stream = static_cast<INetStream*>(made);
    coretest::ConsoleCapture console;
    const int throughProxy = proxy.Connections(), direct = origin.Connections();
    EXPECT_EQ(kOk, core->ApplyProxySettings(stream));
    ASSERT_EQ(0, stream->Open(url.c_str(), kNetRead, 0, kNetUnknownLength));
    char body[2] = {};
    EXPECT_EQ(2, stream->Read(body, 2, NetWait::Wait));
    EXPECT_EQ("ok", std::string(body, 2));
    stream->Release();
    EXPECT_EQ(c.proxied ? throughProxy + 1 : throughProxy, proxy.Connections());
    EXPECT_EQ(c.proxied ? direct : direct + 1, origin.Connections());
    if (c.proxied) {
      const std::string request = proxy.Received(throughProxy);
      EXPECT_EQ(0u, request.rfind("GET " + url + " HTTP/1.1\r\n", 0)) << request;
      const size_t line = request.find("Proxy-Authorization:");
      EXPECT_EQ(std::string(c.credentials),
                line == std::string::npos ? std::string() : request.substr(line, request.find('\n', line) - line + 1))
          << request;
    }
    for (const auto& [level, text] : console.Lines()) EXPECT_EQ(std::string::npos, text.find(kPassword)) << text;
  }
}

TEST_F(ProxySettingsTest, MissingItemsLeaveTheDefaults) {
  // An accessor of its own, at the top of the store.
  void* made = nullptr;
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, &made, nullptr));
  IPrefs* top = static_cast<IPrefs*>(made);
  ProxySettings settings;
  EXPECT_FALSE(ReadProxySettings(top, &settings));  // a fresh section: disabled
  ASSERT_EQ(kOk, top->SetBool(W(u"enabled"), true));
  top->CloseSection();
  EXPECT_FALSE(ReadProxySettings(top, &settings));  // no URL
  top->CloseSection();
  ASSERT_EQ(kOk, top->OpenSection(W(u"proxy"), true));
  ASSERT_EQ(kOk, top->SetStringW(W(u"URL"), Wide("p:1")));
  top->CloseSection();
  ASSERT_TRUE(ReadProxySettings(top, &settings));
  EXPECT_EQ("p:1", std::string(settings.address.Chars()));
  EXPECT_TRUE(settings.user.IsEmpty());
  EXPECT_TRUE(settings.password.IsEmpty());
  top->Release();
}

}  // namespace
