// The fixture of the decoder's module tests: the framework bound to the
// suite's configuration (ioworks, the audio system, the decoder's library
// and the test reader) with a fresh home, one chain, and a decoder of the
// library fed by a test reader over a file, driven as a chain would drive
// it: probing in state 4, then an output format and state 5.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "audio/sources/mp3/Mp3Decoder.h"
#include "audio/sources/mp3/tests/Mp3Fixtures.h"
#include "audio/sources/mp3/tests/Mp3TestReader.h"
#include "testsupport/TestSupport.h"
#include "testsupport/audio/AudioTestSupport.h"

class Mp3ChainTest : public audiotest::BoundChainTest {
 protected:
  void SetUp() override {
    BoundChainTest::SetUp();
    if (HasFatalFailure()) return;
    NewDecoder();
  }
  void TearDown() override {
    ReleaseModules();
    BoundChainTest::TearDown();
  }

  // A new decoder of the library (and no reader), its faces and pins taken.
  void NewDecoder() {
    ReleaseModules();
    ASSERT_EQ(
        0, QorClient::CreateInstance(CLSID_VellaphonMP3, IID_AudioModule, reinterpret_cast<void**>(&decoder), nullptr));
    decoder->QueryInterface(IID_ModuleProperties, reinterpret_cast<void**>(&props), false, nullptr);
    decoder->GetInput(&input, 0);
    decoder->GetOutput(&output, 0);
  }
  void ReleaseModules() {
    if (reader) reader->Release();
    reader = nullptr;
    if (decoder) decoder->Release();
    decoder = nullptr;
  }
  // A reader over the file (of the given reader class), connected to the
  // decoder's input.
  void OpenFile(const std::string& path, const Guid& readerClass = CLSID_Mp3TestReader) {
    if (reader) reader->Release();
    reader = nullptr;
    ASSERT_EQ(0, QorClient::CreateInstance(readerClass, IID_StreamReader, reinterpret_cast<void**>(&reader), nullptr));
    ASSERT_EQ(0, reader->Open(testsupport::Wide(path).Data()));
    reader->GetOutput(&upstream, 0);
    ASSERT_EQ(0, input->Connect(upstream));
  }
  // State 4 and probing.
  void Probe(uint32_t* s1, uint32_t* s2) {
    decoder->StateChange(kStateFormatDetection);
    ASSERT_EQ(0, input->CanHandle(upstream, s1, s2));
  }
  // The output format chosen, on the chain, then state 5.
  void Start(PcmOutput choice) {
    AudioFormatList formats;
    ASSERT_EQ(0, output->GetFormats(&formats));
    ASSERT_EQ(2, formats.Count());
    EXPECT_EQ(16, formats[0]->bitsPerSample);
    EXPECT_TRUE(formats[1]->isFloat);
    output->Connect(nullptr);
    EXPECT_EQ(0, output->SetFormat(formats[choice == PcmOutput::kFloat ? 1 : 0]));
    for (int i = 0; i < formats.Count(); ++i) formats[i]->Release();
    decoder->SetChain(chain);
    decoder->StateChange(kStateStopped);
    decoder->StateChange(kStatePlaying);
  }
  // The bytes as a file of the test's own folder; its path.
  std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    return path;
  }

  testsupport::ScopedTempDir dir;
  IAudioModule* decoder = nullptr;
  IStreamReader* reader = nullptr;
  IModuleProperties* props = nullptr;
  IAudioInputPin* input = nullptr;
  IAudioOutputPin* output = nullptr;
  IAudioOutputPin* upstream = nullptr;
};
