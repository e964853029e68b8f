// The writers a player's media chain inserts, end to end: with "savestreams"
// on, a network entry served by nginx is saved by the disk writer while it
// plays (a local entry is not); in the wave-writer modes every entry of the
// playlist becomes a WAVE file of its decoded samples, written instead of
// being heard or while it is heard through the paced file sink. The files go
// where the writers' settings below the player's section say.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/player/MediaChain.h"
#include "core/player/MediaChainFactory.h"
#include "core/tests/PlayerTestSupport.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/File.h"
#include "platform/Time.h"
#include "testsupport/net/NginxServer.h"

namespace {

using namespace playertest;

class ChainWriterTest : public PlayerTest {
 protected:
  void SetUp() override {
    sink = media.dir + "/played.raw";
    setenv("ZB2_AUDIO_SINK", ("file:" + sink).c_str(), 1);
    PlayerTest::SetUp();
  }
  void TearDown() override {
    PlayerTest::TearDown();
    unsetenv("ZB2_AUDIO_SINK");
  }

  // The player on a real media chain, its settings read from the player
  // section where the writers' destinations are, with the playlist's entries.
  void PlayerFor(const std::vector<PlaylistItemInfo>& entries, bool saveStreams) {
    DropPlayer();
    IMediaChain* made = nullptr;
    ASSERT_EQ(kOk, CreateMediaChain(&made));
    player = new PlayerEngine(nullptr, made);
    player->AddRef();
    made->Release();
    player->SetName(Wide("default"));
    ASSERT_EQ(kOk, player->SetListener(log, true));

    IPrefs* prefs = NewPrefs();
    ASSERT_NE(nullptr, prefs);
    for (const char16_t* writer : {u"DiskWriterOutput", u"WaveWriterOutput"}) {
      ASSERT_EQ(kOk, prefs->OpenSection(W((std::u16string(u"zimbrel/gui/player/default/") + writer).c_str()), true));
      ASSERT_EQ(kOk, prefs->SetStringW(W(u"destpath"), Wide(out.dir)));
      ASSERT_EQ(kOk, prefs->SetBool(W(u"writeintosourcedir"), false));
      prefs->CloseSection();
    }
    ASSERT_EQ(kOk, prefs->OpenSection(W(u"zimbrel/player"), true));
    ASSERT_EQ(kOk, prefs->SetBool(W(u"savestreams"), saveStreams));
    prefs->CloseSection();
    ASSERT_EQ(kOk, prefs->OpenSection(W(u"zimbrel/gui/player"), true));
    ASSERT_EQ(kOk, player->LoadSettings(prefs));
    prefs->Release();

    ASSERT_EQ(kOk, playlist->RemoveAll());
    PlaylistUIDList added;
    ASSERT_EQ(kOk, playlist->AddItems(playlisttest::Items(entries), kAfterLast, &added));
    Associate();
  }
  static IPrefs* NewPrefs() {
    void* made = nullptr;
    return QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, &made, nullptr) == kOk ? static_cast<IPrefs*>(made)
                                                                                            : nullptr;
  }

  std::string Path(const std::string& name) const { return media.dir + "/" + name; }
  static int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }
  std::string Wav(const std::string& name, double seconds) {
    const std::string path = Path(name + ".wav");
    EXPECT_EQ(
        0, Run("sox -n -r 44100 -c 2 -b 16 " + path + " synth " + std::to_string(seconds) + " sine 300-900 sine 440"));
    return path;
  }
  // Signed 16-bit little-endian samples of any file sox reads.
  std::string Samples(const std::string& path) {
    const std::string raw = path + ".s16";
    EXPECT_EQ(0, Run("sox '" + path + "' -t raw -e signed -b 16 -L '" + raw + "'")) << path;
    return testsupport::ReadFileBytes(raw);
  }
  static uint32_t LittleEndian32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
  }
  // The entries' starts and the end of playback, in order, up to that end.
  std::vector<std::string> StartsAndStop() {
    std::vector<std::string> out;
    for (const std::string& e : log->Events()) {
      if (e == "SongStarted" || e == "Stopping") out.push_back(e);
      if (e == "Stopping") break;
    }
    return out;
  }
  // The names in the writers' destination, sorted.
  std::vector<std::string> Written() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out.dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::ScopedTempDir media;
  testsupport::ScopedTempDir out;
  std::string sink;
};

TEST_F(ChainWriterTest, ASavedStreamHoldsTheBytesServedUnderItsTitleAndALocalEntryIsNotSaved) {
  testsupport::NginxServer server;
  ASSERT_TRUE(server.Start()) << server.Failure();
  const std::string served = server.FilesDir() + "/show.mp3";
  ASSERT_EQ(0, Run("sox -n -r 44100 -c 2 -b 16 " + Path("show.wav") + " synth 1.5 sine 300-900 sine 440"));
  ASSERT_EQ(0, Run("lame --quiet -b 128 --add-id3v2 --tt 'Live?' --ta 'AC/DC' " + Path("show.wav") + " " + served));
  const std::string local = Path("local.mp3");
  ASSERT_EQ(0, Run("lame --quiet -b 128 " + Path("show.wav") + " " + local));
  PlayerFor({playlisttest::Item(server.Url("files/show.mp3")), playlisttest::Item("file://" + local)}, true);

  ASSERT_EQ(kOk, player->Play(PlayerCall::kWait));
  ASSERT_TRUE(log->WaitUntilSeen("Stopping", 1, std::chrono::seconds(30))) << testing::PrintToString(log->Events());
  EXPECT_EQ((std::vector<std::string>{"SongStarted", "SongStarted", "Stopping"}), StartsAndStop());
  // The title from the stream's tags, cleaned of the separator and the
  // question mark; the local entry has no file.
  ASSERT_EQ((std::vector<std::string>{"AC-DC - Live-.mp3"}), Written());
  const std::string saved = testsupport::ReadFileBytes(out.dir + "/AC-DC - Live-.mp3");
  // The decoder is given the stream without its tags, which the ID3 filter
  // before it takes: the version 2 tag in front, the version 1 tag at the end.
  std::string bytes = testsupport::ReadFileBytes(served);
  ASSERT_GT(bytes.size(), 10u + 128u);
  ASSERT_EQ("ID3", bytes.substr(0, 3));
  ASSERT_EQ("TAG", bytes.substr(bytes.size() - 128, 3));
  size_t head = 10;
  for (int i = 6; i < 10; ++i) head += size_t(uint8_t(bytes[i])) << (7 * (9 - i));
  bytes = bytes.substr(head, bytes.size() - 128 - head);
  EXPECT_EQ(bytes.size(), saved.size());
  EXPECT_TRUE(bytes == saved) << "the saved stream differs from what the decoder was given";
}

TEST_F(ChainWriterTest, WaveWriterModesWriteEachEntryAsItsReferenceDecode) {
  const struct {
    const char* title;
    WaveWriteMode mode;
    bool heard;
  } cases[] = {
      {"file only", WaveWriteMode::kFileOnly, false},
      {"also played", WaveWriteMode::kAlsoPlay, true},
  };
  const std::string first = Wav("first", 1.2);
  const std::string second = Path("second.ogg");
  ASSERT_EQ(0, Run("sox -n -r 44100 -c 2 -b 16 " + Path("second_src.wav") + " synth 0.9 sine 660"));
  ASSERT_EQ(0, Run("oggenc -Q -t Dusk -a Nils -o " + second + " " + Path("second_src.wav")));
  const std::string firstRef = Samples(first);
  const std::string secondRaw = Path("second.raw");
  ASSERT_EQ(0, Run("oggdec -Q -R -o " + secondRaw + " " + second));
  const std::string secondRef = testsupport::ReadFileBytes(secondRaw);
  ASSERT_FALSE(firstRef.empty() || secondRef.empty());

  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    for (const std::string& name : Written()) platform::DeletePath((out.dir + "/" + name).c_str());
    platform::DeletePath(sink.c_str());
    log->Clear();
    PlayerFor({playlisttest::Item("file://" + first), playlisttest::Item("file://" + second)}, false);
    ASSERT_EQ(kOk, player->WaveWrite(c.mode, PlayerCall::kWait));
    ASSERT_TRUE(log->WaitUntilSeen("Stopping", 1, std::chrono::seconds(30))) << testing::PrintToString(log->Events());
    // Both entries' starts are told before the end of playback (an entry
    // written as fast as it decodes can end before its start is told).
    EXPECT_EQ((std::vector<std::string>{"SongStarted", "SongStarted", "Stopping"}), StartsAndStop()) << testing::PrintToString(log->Events());
    // Named by the default template: the tagged entry by its artist and
    // title, the other by its file name.
    ASSERT_EQ((std::vector<std::string>{"Nils - Dusk.wav", "first.wav.wav"}), Written());
    const struct {
      std::string file, reference;
    } written[] = {{"first.wav.wav", firstRef}, {"Nils - Dusk.wav", secondRef}};
    for (const auto& w : written) {
      // One section whose sizes are those of the samples, which are the
      // entry's reference decode.
      const std::string bytes = testsupport::ReadFileBytes(out.dir + "/" + w.file);
      ASSERT_EQ(44 + w.reference.size(), bytes.size()) << w.file;
      EXPECT_EQ(uint32_t(bytes.size() - 8), LittleEndian32(bytes, 4)) << w.file;
      EXPECT_EQ(uint32_t(w.reference.size()), LittleEndian32(bytes, 40)) << w.file;
      EXPECT_TRUE(w.reference == bytes.substr(44)) << w.file << ": not the entry's samples";
    }
    // Heard through the default endpoint as well, or not at all.
    const std::string played = testsupport::ReadFileBytes(sink);
    if (c.heard)
      EXPECT_GE(played.size(), firstRef.size() + secondRef.size());
    else
      EXPECT_TRUE(played.empty()) << played.size() << " bytes heard";
  }
}

}  // namespace
