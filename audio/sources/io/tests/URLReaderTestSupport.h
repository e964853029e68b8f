// Shared pieces of the URL reader's tests: the framework bound to a private
// configuration (ioworks, the audio system, the stream library, the player
// core for the proxy settings, zb2_audio_io), a reader made by class ID and
// attached to a chain, TMPDIR pointed at the test's own folder, packet pulls,
// and the HTTP answers of scripted servers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sources/io/IFileReader.h"
#include "audio/sources/io/tests/FileReaderTestSupport.h"
#include "audio/system/modulebase/AudioModuleBase.h"
#include "framework/foundation/QorClient.h"
#include "testsupport/TestSupport.h"
#include "testsupport/audio/AudioTestSupport.h"
#include "testsupport/net/ScriptedServer.h"

namespace urlreadertest {

using filereadertest::Pattern;
using filereadertest::Pulled;

// A response's header block: the status line, then each header line.
inline std::string Head(const std::string& status, const std::vector<std::string>& headers) {
  std::string head = status + "\r\n";
  for (const std::string& h : headers) head += h + "\r\n";
  return head + "\r\n";
}

class URLReaderTest : public audiotest::BoundTest {
 protected:
  void SetUp() override {
    BoundTest::SetUp();
    chain = system->CreateChain(false);
    ASSERT_NE(nullptr, chain);
    Use(NewReader());
  }
  void TearDown() override {
    if (reader) reader->Release();
    reader = nullptr;
    if (chain) chain->Release();
    chain = nullptr;
    BoundTest::TearDown();
  }

  // A new reader attached to the test's chain, counted once for the caller.
  IStreamReader* NewReader() {
    IStreamReader* r = nullptr;
    EXPECT_EQ(0, QorClient::CreateInstance(CLSID_URLReader, IID_StreamReader, reinterpret_cast<void**>(&r), nullptr));
    if (r) r->SetChain(chain);
    return r;
  }
  // Makes r the test's reader (the old one is released).
  void Use(IStreamReader* r) {
    if (reader) reader->Release();
    reader = r;
    ASSERT_NE(nullptr, reader);
    ASSERT_EQ(0, reader->GetOutput(&pin, 0));
    void* face = nullptr;
    ASSERT_EQ(0, reader->QueryInterface(IID_ModuleSettings, &face, false, nullptr));
    settings = static_cast<IModuleSettings*>(face);
  }

  Pulled Pull() {
    Pulled p;
    AudioPacket* packet = nullptr;
    p.rc = pin->GetPacket(&packet);
    if (p.rc == 0 && packet) {
      p.flags = packet->flags;
      p.start = packet->start;
      p.bytes.assign(reinterpret_cast<const char*>(packet->data), packet->dataSize);
    }
    StorePacket(&packet, nullptr);
    return p;
  }
  // The bytes of whole packets until at least n have come (or a packet fails).
  std::string PullBytes(size_t n) {
    std::string bytes;
    while (bytes.size() < n) {
      Pulled p = Pull();
      EXPECT_EQ(0, p.rc) << "after " << bytes.size() << " bytes";
      if (p.rc != 0 || p.bytes.empty()) break;
      bytes += p.bytes;
    }
    return bytes;
  }
  int64_t Position() {
    int64_t position = -1;
    EXPECT_EQ(0, reader->GetPosition(&position));
    return position;
  }
  std::string String(const char16_t* name, int* rc = nullptr) {
    TString<unsigned short> value;
    int r = settings->GetString(W(name), &value);
    if (rc) *rc = r;
    return testsupport::Narrow(value);
  }
  double Double(const char16_t* name) {
    double value = -1;
    EXPECT_EQ(0, settings->GetDouble(W(name), &value)) << testsupport::Narrow(TString<unsigned short>(W(name)));
    return value;
  }
  int Open(const std::string& url) { return reader->Open(testsupport::Wide(url).Chars()); }
  // The code of a position of the library's "SoundIO" set.
  int SoundIo(SoundIoErrorIndex index) {
    IErrorStrings* errors = nullptr;
    QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, reinterpret_cast<void**>(&errors), nullptr);
    ErrorSet* set = errors ? errors->FindSet("SoundIO") : nullptr;
    int code = set ? set->base - index : 0;
    if (errors) errors->Release();
    return code;
  }
  // The text of any registered code.
  static std::string ErrorText(int code) {
    IErrorStrings* errors = nullptr;
    QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, reinterpret_cast<void**>(&errors), nullptr);
    ErrorEntry* entry = errors ? errors->FindEntryByCode(code, nullptr) : nullptr;
    std::string text = entry && entry->text ? entry->text : "";
    if (errors) errors->Release();
    return text;
  }

  testsupport::ScopedTempDir dir;
  testsupport::ScopedEnv tmpdir{"TMPDIR", dir.dir.c_str()};
  IAudioChain* chain = nullptr;
  IStreamReader* reader = nullptr;
  IAudioOutputPin* pin = nullptr;
  IModuleSettings* settings = nullptr;
};

// A server that answers every request with the head and then body, and
// closes. The index of each connection is counted by the server.
inline testsupport::ScriptedServer::Script Answer(std::string head, std::string body) {
  return [head, body](testsupport::ScriptedConnection& c, int) {
    c.ReadUntil("\r\n\r\n");
    c.Send(head + body);
  };
}

}  // namespace urlreadertest
