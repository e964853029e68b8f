// A player of the core playing a tune made by sox through its real media chain, into the paced file
// sink: the chain carries the visual tap (it stores the instance being heard and hands every byte
// on unchanged), and the shipped spectrum and oscilloscope renders what is heard while it plays.
// ZB2_KEEP_FRAMES=<folder> keeps a few of the rendered frames there as PNG files to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/managers/IPlayerManager.h"
#include "core/managers/IPlaylistManager.h"
#include "core/mediacore/IMediaCore.h"
#include "core/player/IPlayer.h"
#include "core/playlist/IPlaylist.h"
#include "framework/foundation/QorClient.h"
#include "platform/Process.h"
#include "platform/Time.h"
#include "surface/ISurface.h"
#include "testsupport/PngFile.h"
#include "testsupport/TestSupport.h"
#include "testsupport/core/PlayingCore.h"
#include "visual/IVisualHandler.h"
#include "zb_test_paths.h"

namespace {

using testsupport::Wide;

class VisualPlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_sink = m_home.dir + "/played.raw";
    m_env.push_back(std::make_unique<testsupport::ScopedEnv>("ZB2_AUDIO_SINK", ("file:" + m_sink).c_str()));
    m_env.push_back(
        std::make_unique<testsupport::ScopedEnv>("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str()));
    m_env.push_back(std::make_unique<testsupport::ScopedEnv>("QOR_SHARED_PATH", ZB_QOR_SO));
    ASSERT_TRUE(QorClient::Attach(nullptr, nullptr));
    ASSERT_TRUE(m_playing.Open("default", "visuals"));
    m_player = m_playing.thePlayer;
    void* made = nullptr;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_VisualHandler, IID_VisualHandler, &made, nullptr));
    m_handler = static_cast<IVisualHandler*>(made);
  }
  void TearDown() override {
    if (m_handler) {
      m_handler->UnloadModules(true);
      m_handler->Release();
    }
    m_playing.Close();
    QorClient::Detach();
  }

  // A few seconds of plucked chords, a different voice on each channel.
  std::string Tune() {
    const std::string path = m_home.dir + "/tune.wav";
    const char* steps[][2] = {{"A2", "E4"}, {"A3", "C5"}, {"E3", "A4"}, {"A3", "E5"}, {"F2", "C4"}, {"F3", "A4"},
                              {"C3", "F4"}, {"F3", "C5"}, {"C3", "G4"}, {"C4", "E5"}, {"G2", "C5"}, {"C4", "G5"},
                              {"G2", "D4"}, {"G3", "B4"}, {"D3", "G4"}, {"G3", "D5"}};
    std::string command = "sox -n -r 44100 -c 2 -b 16 " + path;
    for (size_t i = 0; i < std::size(steps); ++i)
      command += std::string(i ? " :" : "") + " synth 0.2 pluck " + steps[i][0] + " pluck " + steps[i][1];
    EXPECT_EQ(0, std::system((command + " gain -3 >/dev/null 2>&1").c_str()));
    return path;
  }

  testsupport::ScopedHome m_home;
  std::vector<std::unique_ptr<testsupport::ScopedEnv>> m_env;
  std::string m_sink;
  testsupport::PlayingCore m_playing;
  IPlayer* m_player = nullptr;  // the core's, held by m_playing
  IVisualHandler* m_handler = nullptr;
};

// The PCM of a WAVE file: the bytes of its "data" chunk.
std::string WavData(const std::string& file) {
  const std::string bytes = testsupport::ReadFileBytes(file);
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (bytes.compare(at, 4, "data") == 0) return bytes.substr(at + 8, size);
    at += 8 + size + (size & 1);
  }
  return std::string();
}

TEST_F(VisualPlaybackTest, ThePlayingChainCarriesTheTapAndTheShippedVisualDrawsWhatIsHeard) {
  const std::string tune = Tune();
  ASSERT_TRUE(m_playing.Queue(tune));

  ASSERT_EQ(kOk, m_handler->LoadModules(Wide(ZB_SPECTRUM_SO).Chars()));
  IVisualInstance* visual = nullptr;
  ASSERT_EQ(kOk, m_handler->CreateInstanceById(m_handler->GetNextModuleId(0), &visual));
  ASSERT_TRUE(visual->Attach(m_player, kVisualRendering));
  IVisualRender* face = visual->GetRenderFace();
  ASSERT_NE(nullptr, face);
  IVisAudioStore* store = nullptr;
  ASSERT_EQ(kOk, m_handler->GetAudioStore(&store));
  void* made = nullptr;
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_SurfaceModule, IID_Surface, &made, nullptr));
  ISurface* target = static_cast<ISurface*>(made);
  const int32_t width = 480, height = 270;
  ASSERT_TRUE(target->Create(width, height, width, false));

  std::string keep;
  const bool keepFrames = platform::GetEnvironment("ZB2_KEEP_FRAMES", &keep) && !keep.empty();
  ASSERT_EQ(kOk, m_player->Play(PlayerCall::kWait));
  int32_t lastFrame = -1, changes = 0, colourful = 0, renders = 0;
  bool stored = false;
  PlayerStatus status;
  const uint32_t start = platform::TickCount();
  while (m_player->GetInfo(&status) >= 0 && status.state != kChainStopped && platform::TickCount() - start < 20000) {
    const int32_t frame = face->Render(target, TRect{0, 0, width, height}, nullptr, VisualBlend());
    if (frame < 0) {
      platform::SleepMs(16);
      continue;  // not playing yet
    }
    ++renders;
    if (frame != lastFrame) ++changes;
    lastFrame = frame;
    int32_t instance = 0, channels = 0, rate = 0, bits = 0;
    if (m_player->GetInt(W(u"instanceid"), &instance) >= 0 &&
        store->GetFormat(uint32_t(instance), &channels, &rate, &bits, nullptr))
      stored = stored || (channels == 2 && rate == 44100 && bits == 16);
    // The bars: some pixel of the upper half is lit in colour.
    for (int32_t x = 0; x < width; x += 7) {
      uint32_t pixel = 0;
      const TPoint at{x, height / 3};
      if (target->GetPixel(&at, &pixel) && ((pixel >> 8) & 0xFF) > 120) {
        ++colourful;
        break;
      }
    }
    if (keepFrames && (renders == 60 || renders == 110 || renders == 150))
      testsupport::WritePng(keep + "/playing-" + std::to_string(renders) + ".png", width, height, false,
                            [&](int x, int y) {
                              uint32_t pixel = 0;
                              const TPoint at{x, y};
                              target->GetPixel(&at, &pixel);
                              return pixel;
                            });
    platform::SleepMs(16);
  }
  EXPECT_EQ(kChainStopped, status.state) << "the tune played to its end";
  EXPECT_TRUE(stored) << "the tap kept the instance being heard";
  // Up to 60 renders a second over 3.2 seconds (fewer in a sanitizer build). The heard audio's
  // blocks complete about 28 times a second, so only about half the renders can show a new one
  // (51-58% measured); a third says the picture follows the music without resting on how the two
  // rates happen to meet.
  EXPECT_GT(renders, 40);
  EXPECT_GT(changes, renders / 3);
  EXPECT_GT(colourful, renders / 2);
  face->Release();
  visual->Release();
  target->Release();
  // Every byte passed the tap unchanged.
  const std::string played = testsupport::ReadFileBytes(m_sink);
  const std::string pcm = WavData(tune);
  ASSERT_FALSE(pcm.empty());
  ASSERT_GE(played.size(), pcm.size());
  EXPECT_TRUE(played.compare(0, pcm.size(), pcm) == 0);
}

}  // namespace
