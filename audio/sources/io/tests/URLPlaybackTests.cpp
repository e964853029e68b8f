// End to end over the network: an MP3 station on icecast2 (fed by ezstream)
// plays through a chain the audio system builds for its URL (the URL reader
// of zb2_audio_io.so, the decoder of zb2_audio_mp3.so) into the generic
// output with the waveOut device, which writes to the paced file sink; the
// chain answers the station's genre and web page. A connection that drops
// before its announced end reaches the output as a read failure: event 3 on
// the chain, the output back in state 1.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "audio/outputs/waveout/IWaveOutOutput.h"
#include "audio/system/contract/IAudioSystem.h"
#include "audio/system/modulebase/AudioModuleBase.h"
#include "framework/foundation/QorClient.h"
#include "testsupport/Bounded.h"
#include "testsupport/TestSupport.h"
#include "testsupport/audio/SinkPlaybackTest.h"
#include "testsupport/net/IcecastServer.h"
#include "testsupport/net/PeerProcess.h"
#include "testsupport/net/ScriptedServer.h"

namespace {

using testsupport::ScriptedConnection;
using testsupport::ScriptedServer;

constexpr int kRate = 44100;
constexpr int kFrameBytes = 4;  // 16-bit stereo

class URLPlayback : public audiotest::SinkPlaybackTest {
 protected:
  void SetUp() override {
    SinkPlaybackTest::SetUp();
    RegisterMediaSystemErrors()->Release();
  }
  // A tone of the given length, encoded by lame at 128 kbit/s.
  std::string MakeTone(const std::string& name, double seconds) {
    const std::string wav = dir / (name + ".wav");
    const std::string mp3 = dir / (name + ".mp3");
    EXPECT_EQ(0, testsupport::RunProgram({testsupport::FindProgram("sox"), "-n", "-r", std::to_string(kRate), "-c",
                                          "2", "-b", "16", wav, "synth", std::to_string(seconds), "sine", "440",
                                          "vol", "0.5"},
                                         dir / "sox.log"));
    EXPECT_EQ(0, testsupport::RunProgram({testsupport::FindProgram("lame"), "--quiet", "-b", "128", wav, mp3},
                                         dir / "lame.log"));
    return mp3;
  }
  // A chain for url into the waveOut endpoint, listened to; the endpoint
  // stays counted for the test.
  void BuildChain(const std::string& url) {
    chain = system->CreateChain(false);
    ASSERT_NE(nullptr, chain);
    ASSERT_EQ(0, QorClient::CreateInstance(CLSID_WaveOutOutput, IID_AudioModule, reinterpret_cast<void**>(&endpoint),
                                           nullptr));
    ASSERT_EQ(0, chain->SetEndpoint(endpoint));
    ASSERT_EQ(0, chain->Build(testsupport::Wide(url).Chars(), 1000));
    Listen();
  }
  void TearDown() override {
    if (endpoint) endpoint->Release();  // the chain keeps its own count
    endpoint = nullptr;
    SinkPlaybackTest::TearDown();
  }
  std::string Merged(const char16_t* name, int* rc) {
    void* merged = nullptr;
    TString<unsigned short> value;
    *rc = chain->QueryInterface(IID_ModuleProperties, &merged, false, nullptr) == 0
              ? static_cast<IModuleProperties*>(merged)->GetString(W(name), &value)
              : kErrNotFound;
    return testsupport::Narrow(value);
  }
  // The left channel of what reached the sink.
  std::vector<float> SinkLeft() {
    const std::string bytes = testsupport::ReadFileBytes(sink);
    std::vector<float> left;
    for (size_t i = 0; i + kFrameBytes <= bytes.size(); i += kFrameBytes)
      left.push_back(float(int16_t(uint16_t(uint8_t(bytes[i])) | uint16_t(uint8_t(bytes[i + 1]) << 8))) / 32768.0f);
    return left;
  }

  IAudioModule* endpoint = nullptr;
};

TEST_F(URLPlayback, IcecastStationPlaysIntoTheSinkWithItsHeaders) {
  const std::string mp3 = MakeTone("station", 8.0);
  testsupport::Station station;
  testsupport::IcecastServer icecast;
  ASSERT_TRUE(icecast.Start(mp3, station)) << icecast.Failure();
  BuildChain(icecast.StreamUrl());
  ASSERT_EQ(0, chain->Play(0.75));

  // Two seconds of audio in the sink (it plays in real time).
  const size_t wanted = 2 * kRate * kFrameBytes;
  ASSERT_TRUE(testsupport::WaitUntil([&] { return testsupport::ReadFileBytes(sink).size() >= wanted; }, 20000))
      << "only " << testsupport::ReadFileBytes(sink).size() << " bytes played";
  int rc = 0;
  EXPECT_EQ(station.genre, Merged(u"genre", &rc));
  EXPECT_EQ(0, rc);
  EXPECT_EQ(station.url, Merged(u"streamurl", &rc));
  EXPECT_EQ(0, rc);
  Merged(u"streamtitle", &rc);
  EXPECT_EQ(kErrNotFound, rc) << "the server sends icy-name, not icy-title";
  EXPECT_EQ(0, listener->Count(kNotifyReadFailed));

  // The tone: a second of the left channel, past the encoder's start, crosses
  // zero twice per cycle of 440 Hz, at the level it was made with.
  const std::vector<float> left = SinkLeft();
  ASSERT_GE(left.size(), size_t(2 * kRate));
  int crossings = 0;
  double energy = 0;
  for (size_t i = size_t(kRate / 2); i < size_t(kRate / 2 + kRate); ++i) {
    crossings += (left[i - 1] < 0) != (left[i] < 0);
    energy += double(left[i]) * left[i];
  }
  RecordProperty("zero_crossings_per_second", std::to_string(crossings));
  EXPECT_NEAR(880, crossings, 20);
  EXPECT_NEAR(0.5 / std::sqrt(2.0), std::sqrt(energy / kRate), 0.05);
}

TEST_F(URLPlayback, ADroppedConnectionIsAReadFailureOfTheOutput) {
  const std::string mp3 = testsupport::ReadFileBytes(MakeTone("dropped", 6.0));
  ASSERT_GT(mp3.size(), 60000u);
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(mp3.size()) + "\r\n\r\n";
  // Every request (the probe too) gets the whole length announced and a
  // third of the bytes.
  ScriptedServer server([&](ScriptedConnection& c, int) {
    c.ReadUntil("\r\n\r\n");
    c.Send(head + mp3.substr(0, mp3.size() / 3));
  });
  BuildChain(server.Url("http", "dropped.mp3"));
  ASSERT_EQ(0, chain->Play(0.75));
  ASSERT_TRUE(listener->WaitFor(kNotifyReadFailed, std::chrono::seconds(20)))
      << testing::PrintToString(listener->Codes()) << " " << testsupport::ReadFileBytes(sink).size();
  int32_t value = 0;
  for (const auto& e : listener->WaitForCount(1))
    if (e.code == kNotifyReadFailed) value = e.value;
  EXPECT_LT(value, 0) << "the failure's code";
  EXPECT_EQ(0, listener->Count(kNotifyEnded)) << "not the end of the stream";
  // The output stopped itself: its playback-only values answer "wrong state".
  IModuleProperties* output = ModuleFace<IModuleProperties>(endpoint, IID_ModuleProperties);
  ASSERT_NE(nullptr, output);
  double level = 0;
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    return output->GetDouble(W(u"bufferlevel"), &level) == MediaSystemError(kMsWrongState);
  }));
  // What was played is what came before the drop (at most a third of 6 s).
  EXPECT_LE(testsupport::ReadFileBytes(sink).size(), size_t(2.2 * kRate * kFrameBytes));
}

}  // namespace
