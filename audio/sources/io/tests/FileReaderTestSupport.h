// Shared pieces of the file reader's tests: the framework bound to a private
// configuration (ioworks, zb2_audiosys, zb2_audio_io), a reader made by class
// ID and attached to a chain, files in a temporary folder, and packet pulls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sources/io/FileReader.h"
#include "testsupport/audio/AudioTestSupport.h"
#include "testsupport/TestSupport.h"

namespace filereadertest {

struct Pulled {
  int rc = 0;
  uint32_t flags = 0;
  double start = 0;
  double length = 0;
  std::string bytes;
};

class FileReaderTest : public audiotest::BoundTest {
 protected:
  void SetUp() override {
    BoundTest::SetUp();
    chain = system->CreateChain(false);
    ASSERT_NE(nullptr, chain);
    reader = NewReader();
    ASSERT_NE(nullptr, reader);
    ASSERT_EQ(0, reader->GetOutput(&pin, 0));
    settings = Face<IModuleSettings>(IID_ModuleSettings);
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
    EXPECT_EQ(0, QorClient::CreateInstance(CLSID_FileReader, IID_StreamReader, reinterpret_cast<void**>(&r), nullptr));
    if (r) r->SetChain(chain);
    return r;
  }
  template <typename I>
  I* Face(const Guid& iid) {
    void* face = nullptr;
    EXPECT_EQ(0, reader->QueryInterface(iid, &face, false, nullptr));
    return static_cast<I*>(face);
  }

  std::string MakeFile(const std::string& name, const std::string& bytes) {
    std::string path = dir / name;
    testsupport::WriteFileBytes(path, bytes);
    return path;
  }
  static TString<unsigned short> Url(const std::string& path) { return testsupport::Wide("file://" + path); }
  // Opens path; with readAhead, turns buffering on and starts playing.
  void OpenAndStart(const std::string& path, bool readAhead) {
    ASSERT_EQ(0, reader->Open(Url(path).Chars()));
    ASSERT_EQ(0, settings->SetInt(W(u"readbufferenabled"), readAhead ? 1 : 0));
    ASSERT_EQ(0, reader->StateChange(kStatePlaying));
  }
  Pulled Pull() {
    Pulled p;
    AudioPacket* packet = nullptr;
    p.rc = pin->GetPacket(&packet);
    if (p.rc == 0 && packet) {
      p.flags = packet->flags;
      p.start = packet->start;
      p.length = packet->length;
      p.bytes.assign(reinterpret_cast<const char*>(packet->data), packet->dataSize);
      EXPECT_NE(nullptr, packet->format);
      if (packet->format) {
        EXPECT_EQ(FORMAT_ByteStream, packet->format->type);
      }
    }
    StorePacket(&packet, nullptr);
    return p;
  }
  int64_t Position() {
    int64_t position = -1;
    EXPECT_EQ(0, reader->GetPosition(&position));
    return position;
  }

  testsupport::ScopedTempDir dir;
  IAudioChain* chain = nullptr;
  IStreamReader* reader = nullptr;
  IAudioOutputPin* pin = nullptr;
  IModuleSettings* settings = nullptr;
};

// Bytes that differ from their neighbours: byte i is (i * 7 + i / 251) mod 256.
inline std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = char((i * 7 + i / 251) & 0xFF);
  return s;
}

}  // namespace filereadertest
