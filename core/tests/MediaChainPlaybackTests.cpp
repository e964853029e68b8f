// A player on the real media chain, end to end: playlists of WAV, MP3 and
// Ogg files made at test time (and a CD image's track, an icecast2 station)
// play through the readers, the decoders, the ID3 filter, the generic output
// and the waveOut device into the paced file sink, normally, seamlessly through the mixer and with crossfades; the
// captured audio is compared with reference decodes (sox, oggdec, libmpg123),
// the swap's trace lines are read from the debug sink.
#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/player/IChainOwner.h"
#include "core/player/MediaChain.h"
#include "core/player/MediaChainFactory.h"
#include "core/tests/PlayerTestSupport.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/Time.h"
#include "testsupport/Bounded.h"
#include "testsupport/audio/RecordingListener.h"
#include "testsupport/audio/CdImageFixture.h"
#include "testsupport/net/IcecastServer.h"
#include "testsupport/net/NginxServer.h"

namespace {

using namespace playertest;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr size_t kFrame = 4;  // 16-bit stereo

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int16_t SampleAt(const Bytes& b, size_t byte) { return int16_t(uint16_t(b[byte] | (b[byte + 1] << 8))); }

// Where needle's bytes [from, from + length) stand in hay at or after start;
// npos when nowhere.
size_t FindExact(const Bytes& hay, const Bytes& needle, size_t from, size_t length, size_t start) {
  if (needle.size() < from + length) return std::string::npos;
  for (size_t at = start; at + length <= hay.size(); at += 2)
    if (std::memcmp(&hay[at], &needle[from], length) == 0) return at - from;
  return std::string::npos;
}

// Runs a function on every player event (on the player's event thread).
struct Sampler final : QorObject<Sampler, IPlayerListener> {
  static constexpr Face kFaces[] = {Face::None()};
  std::function<void(int32_t)> on;
  int OnEvent(IPlayer*, int32_t code, const TString<unsigned short>&) override {
    on(code);
    return 0;
  }
};

class ChainPlaybackTest : public PlayerTest {
 protected:
  void SetUp() override {
    sink = dir.dir + "/played.raw";
    trace = dir.dir + "/trace.txt";
    setenv("ZB2_AUDIO_SINK", ("file:" + sink).c_str(), 1);
    setenv("ZB2_DEBUG", ("file:" + trace).c_str(), 1);
    PlayerTest::SetUp();
  }
  void TearDown() override {
    if (player) {
      player->SetListener(log, false);
      player->Shutdown();
      player->Release();
      player = nullptr;
    }
    if (media) media->Release();
    PlayerTest::TearDown();
    unsetenv("ZB2_AUDIO_SINK");
    unsetenv("ZB2_DEBUG");
  }
  // The player plays through a real media chain instead of the recording one.
  void BeforePlayer() override {}
  void MakePlayer() {
    player->SetListener(log, false);
    player->Shutdown();
    player->Release();
    IMediaChain* made = nullptr;
    ASSERT_EQ(kOk, CreateMediaChain(&made));
    media = static_cast<MediaChain*>(made);
    player = new PlayerEngine(nullptr, media);
    player->AddRef();
    ASSERT_EQ(kOk, player->SetListener(log, true));
    ASSERT_EQ(kOk, playlist->RemoveAll());
  }
  void SetUpPlaylist(const std::vector<std::string>& paths) {
    MakePlayer();
    std::vector<PlaylistItemInfo> items;
    for (const std::string& p : paths) items.push_back(playlisttest::Item("file://" + p));
    PlaylistUIDList added;
    ASSERT_EQ(kOk, playlist->AddItems(playlisttest::Items(items), kAfterLast, &added));
    uids.assign(added.begin(), added.end());
    Associate();
  }

  std::string Path(const std::string& name) const { return dir.dir + "/" + name; }
  static int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }
  // seconds of a chord with a sweep, 44.1 kHz stereo 16-bit.
  std::string Wav(const std::string& name, double seconds, const std::string& effects = "") {
    const std::string path = Path(name + ".wav");
    EXPECT_EQ(0, Run("sox -n -r 44100 -c 2 -b 16 " + path + " synth " + std::to_string(seconds) +
                     " sine 300-900 sine 440 " + effects));
    return path;
  }
  std::string Mp3(const std::string& name, double seconds, const std::string& lameArgs = "") {
    const std::string wav = Wav(name + "_src", seconds);
    const std::string path = Path(name + ".mp3");
    EXPECT_EQ(0, Run("lame --quiet -b 128 " + lameArgs + " " + wav + " " + path));
    return path;
  }
  std::string Ogg(const std::string& name, double seconds) {
    const std::string wav = Wav(name + "_src", seconds);
    const std::string path = Path(name + ".ogg");
    EXPECT_EQ(0, Run("oggenc -Q -o " + path + " " + wav));
    return path;
  }
  Bytes SoxDecode(const std::string& path) {
    const std::string raw = path + ".raw";
    EXPECT_EQ(0, Run("sox " + path + " -t raw -e signed -b 16 -L " + raw));
    return ReadAll(raw);
  }
  Bytes OggDecode(const std::string& path) {
    const std::string raw = path + ".raw";
    EXPECT_EQ(0, Run("oggdec -Q -R -o " + raw + " " + path));
    return ReadAll(raw);
  }
  // libmpg123's 16-bit decoding, without gapless trimming.
  static Bytes Mp3Decode(const std::string& path) {
    Bytes out;
    mpg123_init();
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    if (!h) return out;
    mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_format_none(h);
    mpg123_format(h, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(h, path.c_str()) == MPG123_OK) {
      unsigned char buffer[16384];
      size_t done = 0;
      int rc;
      do {
        rc = mpg123_read(h, buffer, sizeof buffer, &done);
        out.insert(out.end(), buffer, buffer + done);
      } while (rc == MPG123_OK || rc == MPG123_NEW_FORMAT);
      mpg123_close(h);
    }
    mpg123_delete(h);
    return out;
  }
  Bytes Played() { return ReadAll(sink); }
  void WaitForStopping(double seconds) {
    const auto limit = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < limit) {
      const std::vector<std::string> events = log->Events();
      if (std::find(events.begin(), events.end(), "Stopping") != events.end()) return;
      platform::SleepMs(20);
    }
    ADD_FAILURE() << "no Stopping within " << seconds << " s";
  }
  std::vector<std::string> Only(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& e : log->Events())
      if (std::find(names.begin(), names.end(), e) != names.end()) out.push_back(e);
    return out;
  }

  testsupport::ScopedTempDir dir;
  std::string sink;
  std::string trace;
  MediaChain* media = nullptr;
};

// Normal playback ---------------------------------------------------------------

TEST_F(ChainPlaybackTest, ThreeEntriesPlayInOrderAsTheirReferencesDecodeThem) {
  const std::string wav = Wav("one", 1.3), mp3 = Mp3("two", 1.3), ogg = Ogg("three", 1.3);
  SetUpPlaylist({wav, mp3, ogg});
  // On each entry heard: the chain id and the reader's instance id.
  struct Seen {
    int32_t chainId, instanceId;
  };
  std::vector<Seen> seen;
  std::mutex seenLock;
  Sampler* sampler = new Sampler;
  sampler->AddRef();
  sampler->on = [&](int32_t code) {
    if (code != kPlayerSongStarted) return;
    int32_t chainId = 0, instanceId = 0;
    player->GetInt(W(u"currentchainid"), &chainId);
    player->GetInt(W(u"instanceid"), &instanceId);
    std::lock_guard<std::mutex> guard(seenLock);
    seen.push_back({chainId, instanceId});
  };
  ASSERT_EQ(kOk, player->SetListener(sampler, true));

  ASSERT_EQ(kOk, player->Play(PlayerCall::kWait));
  WaitForStopping(30);
  player->SetListener(sampler, false);
  sampler->Release();

  // The first entry is heard as the start returns, so its SongStarted comes
  // before Playing, as with every start of a player.
  EXPECT_EQ((std::vector<std::string>{"SongStarted", "Playing", "SongStarted", "SongStarted", "Stopping"}),
            Only({"Playing", "SongStarted", "Stopping", "PlayFailed"}));
  ASSERT_EQ(3u, seen.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(0, seen[i].chainId % 16) << i;
    EXPECT_GT(seen[i].chainId, 0) << i;
    if (i == 0) continue;
    EXPECT_GT(seen[i].chainId, seen[i - 1].chainId) << i;
    EXPECT_EQ(seen[i - 1].instanceId + 1, seen[i].instanceId) << i;
  }

  // The WAV from the first byte, then (after the drain's silence) the MP3
  // within the decoder's accuracy, then the Ogg exactly.
  const Bytes played = Played();
  const Bytes a = SoxDecode(wav), b = Mp3Decode(mp3), c = OggDecode(ogg);
  ASSERT_FALSE(a.empty() || b.empty() || c.empty());
  ASSERT_GE(played.size(), a.size() + b.size() + c.size());
  EXPECT_EQ(0, std::memcmp(played.data(), a.data(), a.size())) << "the WAV entry";
  const size_t oggAt = FindExact(played, c, c.size() / 2, 512, a.size());
  ASSERT_NE(std::string::npos, oggAt) << "the Ogg entry";
  EXPECT_EQ(0, std::memcmp(&played[oggAt], c.data(), c.size()));
  // The MP3's lag: the best match of a stretch from its middle.
  ASSERT_GE(oggAt, a.size() + b.size());
  size_t best = a.size();
  long bestError = -1;
  const size_t probe = b.size() / 2 / kFrame * kFrame;
  for (size_t at = a.size(); at + b.size() <= oggAt; at += kFrame) {
    long error = 0;
    for (size_t k = 0; k < 4096 && error >= 0; k += 2)
      error += std::abs(SampleAt(played, at + probe + k) - SampleAt(b, probe + k));
    if (bestError < 0 || error < bestError) {
      bestError = error;
      best = at;
    }
  }
  int worst = 0;
  for (size_t k = 0; k + 1 < b.size(); k += 2)
    worst = std::max(worst, std::abs(SampleAt(played, best + k) - SampleAt(b, k)));
  EXPECT_LE(worst, 2) << "the MP3 entry against libmpg123";

  // The swap's trace: each chain buffered before the one before it stopped.
  const std::vector<std::string> lines = ReadLines(trace);
  const std::vector<std::string> swap = {"New chain built, buffering...", "Done.", "Stopping old chain.",
                                         "Playing new chain."};
  auto at = std::search(lines.begin(), lines.end(), swap.begin(), swap.end());
  EXPECT_NE(lines.end(), at) << "a Normal swap's lines in order";
  EXPECT_EQ((std::vector<std::string>{"New chain built, buffering...", "Done.", "Playing new chain."}),
            std::vector<std::string>(lines.begin(), lines.begin() + std::min<size_t>(3, lines.size())))
      << "the first chain has nothing to stop";
}

TEST_F(ChainPlaybackTest, AnAllUnplayablePlaylistWithRepeatAllFailsOncePassedThrough) {
  const std::string junk = Path("junk.mp3");
  std::ofstream(junk) << std::string(5000, 'x');
  SetUpPlaylist({junk, Path("missing.ogg"), junk});
  player->SetRepeat(kRepeatAll);
  const Clock::time_point asked = Clock::now();
  EXPECT_GT(kOk, player->Play(PlayerCall::kWait));
  WaitForStopping(10);
  RecordProperty("give_up_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  Clock::now() - asked).count()));
  const std::vector<std::string> events = Only({"PlayFailed: nothing to play", "Stopping", "Playing"});
  EXPECT_EQ((std::vector<std::string>{"PlayFailed: nothing to play", "Stopping"}), events);
  EXPECT_EQ(kChainStopped, media->GetState());
  EXPECT_TRUE(media->Roles().empty());
  // A playable entry added after that failed pass plays at the next Play: the pass a Play begins is
  // its own, not the remainder of the one that failed.
  PlaylistUIDList added;
  ASSERT_EQ(kOk, playlist->AddItems(playlisttest::Items({playlisttest::Item("file://" + Wav("late", 5))}),
                                    kAfterLast, &added));
  log->Clear();
  EXPECT_EQ(kOk, player->Play(PlayerCall::kWait));
  EXPECT_TRUE(log->WaitUntilSeen("SongStarted")) << testing::PrintToString(log->Events());
  PlayerStatus status;
  ASSERT_EQ(kOk, player->GetInfo(&status));
  EXPECT_EQ(added[0], status.uid);
}

// A playlist cleared under its playing entry, read by a status display while it is empty and then
// given new files, shows the first of them as its entry and plays it at the Play that follows (and
// at a Play after that). Each read of the stopped player with no entry current asks for the first
// entry; finding none skips no entry that failed to open.
TEST_F(ChainPlaybackTest, APlaylistClearedUnderItsEntryAndReadWhileEmptyPlaysTheFilesAddedAfter) {
  SetUpPlaylist({Wav("old", 30)});
  ASSERT_EQ(kOk, player->Play(PlayerCall::kWait));
  ASSERT_TRUE(log->WaitUntilSeen("SongStarted"));
  ASSERT_EQ(kOk, playlist->RemoveAll());
  // The player follows the clear: nothing is current and the chain stops.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return media->GetState() == kChainStopped; }));
  PlayerStatus status;
  for (int read = 0; read < 8; ++read) {
    ASSERT_EQ(kOk, player->GetInfo(&status));
    EXPECT_EQ(kNoUID, status.uid);
  }
  PlaylistUIDList added;
  ASSERT_EQ(kOk, playlist->AddItems(playlisttest::Items({playlisttest::Item("file://" + Wav("a", 30)),
                                                          playlisttest::Item("file://" + Wav("b", 1))}),
                                    kAfterLast, &added));
  ASSERT_EQ(2, added.Count());
  ASSERT_EQ(kOk, player->GetInfo(&status));
  EXPECT_EQ(added[0], status.uid) << "the display shows the entry a Play would play";
  for (const char* asked : {"the Play that follows", "a Play after a Stop"}) {
    SCOPED_TRACE(asked);
    log->Clear();
    EXPECT_EQ(kOk, player->Play(PlayerCall::kWait));
    EXPECT_EQ(kChainPlaying, media->GetState());
    ASSERT_EQ(kOk, player->GetInfo(&status));
    EXPECT_EQ(added[0], status.uid);
    EXPECT_EQ(0, playlist->GetUIDIndex(status.uid));
    EXPECT_EQ(kOk, player->Stop(PlayerCall::kWait));
  }
}

TEST_F(ChainPlaybackTest, SeeksStreamTimeCurrentChainAndTags) {
  const std::string tagged = Mp3("tagged", 20, "--add-id3v2 --tt Sunrise --ta Pelle --tl Mornings --ty 2001");
  SetUpPlaylist({tagged});
  ASSERT_EQ(kOk, player->Play(PlayerCall::kWait));
  ASSERT_TRUE(log->WaitUntilSeen("SongStarted"));

  // Tags of the ID3 filter reach the entry's record.
  PlaylistItemInfo info;
  for (int i = 0; i < 200 && !(playlist->GetUIDInfo(uids[0], &info) >= 0 && info.Has(kItemHasScanState)); ++i)
    platform::SleepMs(10);
  EXPECT_EQ("Sunrise", Narrow(info.title));
  EXPECT_EQ("Pelle", Narrow(info.artist));
  std::string album;
  for (const TStringPair& t : info.tokens)
    if (Narrow(t.name) == "album") album = Narrow(t.value);
  EXPECT_EQ("Mornings", album);
  EXPECT_NEAR(20.0, info.duration, 0.1);

  // The current chain answers its id by any case of the name.
  IAudioChain* current = nullptr;
  int32_t currentId = 0, asked = 0;
  ASSERT_EQ(kOk, media->GetCurrentChain(&current, &currentId));
  current->Release();
  ASSERT_EQ(kOk, player->GetInt(W(u"CURRENTCHAINID"), &asked));
  EXPECT_EQ(currentId, asked);
  EXPECT_EQ(0, asked % 16);

  // Back from the end: 20 s less 10 is 10 s.
  ASSERT_EQ(kOk, media->SeekTime(-10, 1));
  double at = 0;
  for (int i = 0; i < 300 && !(player->GetDouble(W(u"streamtime"), &at) >= 0 && at >= 10.0); ++i) platform::SleepMs(10);
  EXPECT_GE(at, 10.0);
  EXPECT_LT(at, 11.5);

  // A seek queued behind a held player thread shows as the stream time at once.
  ASSERT_EQ(kOk, player->SeekTo(kNoUID, 15, kSeekPlain, PlayerCall::kQueue));
  PlayerStatus status;
  ASSERT_EQ(kOk, player->GetInfo(&status));
  EXPECT_NEAR(15.0, status.streamTime, 0.3);
  EXPECT_EQ(uids[0], status.uid);
  EXPECT_EQ(1, status.count);
  double progress = -2;
  Barrier();
  // Once the output has moved to the seek's target: 15 of 20 s.
  for (int i = 0; i < 300 && !(progress > 0.7); ++i) {
    ASSERT_EQ(kOk, player->GetPlayProgress(&progress));
    if (!(progress > 0.7)) platform::SleepMs(10);
  }
  EXPECT_GT(progress, 0.7);
  EXPECT_LT(progress, 0.9);

  // Pause keeps the chain, Play resumes it, Stop empties the list.
  ASSERT_EQ(kOk, player->Pause(PlayerCall::kWait));
  EXPECT_EQ(kChainPaused, media->GetState());
  ASSERT_EQ(kOk, player->Play(PlayerCall::kWait));
  EXPECT_EQ(kChainPlaying, media->GetState());
  ASSERT_EQ(kOk, player->Stop(PlayerCall::kWait));
  EXPECT_TRUE(media->Roles().empty());
  EXPECT_EQ(MediaSystemError(kMsWrongState), media->SeekTime(-10, 1));
  ChainStreamInfo stream = {};
  ASSERT_EQ(kOk, media->GetStreamInfo(&stream));
  EXPECT_EQ(-1.0, stream.totalTime);
  EXPECT_EQ(int32_t(uids[0]), stream.streamId);
}

// Joined playback ---------------------------------------------------------------

TEST_F(ChainPlaybackTest, SeamlessEntriesJoinSampleForSample) {
  // The successor is built while the first entry plays: time enough for it on a slow machine too.
  const std::string a = Wav("first", 4.0), b = Wav("second", 1.4, "vol 0.5");
  SetUpPlaylist({a, b});
  ASSERT_EQ(kOk, player->SetPlaybackMethod(kPlaybackSeamless, 0));
  ASSERT_EQ(kOk, player->Play(PlayerCall::kWait));
  WaitForStopping(30);
  Bytes joined = SoxDecode(a);
  const Bytes second = SoxDecode(b);
  joined.insert(joined.end(), second.begin(), second.end());
  const Bytes played = Played();
  ASSERT_GE(played.size(), joined.size());
  size_t firstWrong = joined.size();
  for (size_t i = 0; i < joined.size() && firstWrong == joined.size(); ++i)
    if (played[i] != joined[i]) firstWrong = i;
  EXPECT_EQ(joined.size(), firstWrong) << "the join lies at byte " << SoxDecode(a).size();
  EXPECT_EQ((std::vector<std::string>{"SongStarted", "Playing", "SongStarted", "Stopping"}),
            Only({"Playing", "SongStarted", "Stopping"}));
}

TEST_F(ChainPlaybackTest, CrossfadeFadesBothChainsOverTheOverlap) {
  // The old entry on the left channel only, the new one on the right: the
  // interleaved blocks of the two devices show each fade on its own channel.
  const double seconds = 4.0, fade = 2.0;
  const std::string a = Path("left.wav"), b = Path("right.wav");
  ASSERT_EQ(0, Run("sox -n -r 44100 -c 2 -b 16 " + a + " synth 4 sine 440 remix 1 0"));
  ASSERT_EQ(0, Run("sox -n -r 44100 -c 2 -b 16 " + b + " synth 4 sine 440 remix 0 1"));
  SetUpPlaylist({a, b});
  ASSERT_EQ(kOk, player->SetPlaybackMethod(kPlaybackCrossfade, fade));
  ASSERT_EQ(kOk, player->Play(PlayerCall::kWait));
  ASSERT_TRUE(log->WaitUntilSeen("SongStarted", 2));
  // The successor is the Current chain now, the first one retiring.
  PlayerStatus status;
  ASSERT_EQ(kOk, player->GetInfo(&status));
  EXPECT_EQ(uids[1], status.uid);
  WaitForStopping(30);

  // Peaks of each channel per 100 ms of the file's bytes (both devices' bytes
  // together run at twice the rate during the overlap, so the time axis is
  // only approximate; the shape is what counts).
  const Bytes played = Played();
  const size_t window = 4410 * kFrame;
  std::vector<int> left, right;
  for (size_t at = 0; at + window <= played.size(); at += window) {
    int l = 0, r = 0;
    for (size_t k = at; k < at + window; k += kFrame) {
      l = std::max(l, std::abs(int(SampleAt(played, k))));
      r = std::max(r, std::abs(int(SampleAt(played, k + 2))));
    }
    left.push_back(l);
    right.push_back(r);
  }
  ASSERT_GT(left.size(), 50u);
  const int full = *std::max_element(left.begin(), left.end());
  EXPECT_GT(full, 20000);
  // Some windows carry both channels at part strength: the two fades overlap.
  int both = 0;
  for (size_t i = 0; i < left.size(); ++i)
    both += left[i] > full / 10 && left[i] < full * 9 / 10 && right[i] > full / 10 && right[i] < full * 9 / 10;
  EXPECT_GE(both, 3);
  // Left falls and right rises through the overlap: the last loud left window
  // lies before the last window, and right is at full strength at the end.
  EXPECT_LT(left.back(), full / 10);
  EXPECT_GT(*std::max_element(right.end() - 10, right.end()), full * 9 / 10);
  (void)seconds;
}

// A WAVE file of a constant level on each channel (0 for silence), 44.1 kHz
// stereo 16-bit: every frame of it shows the gain it was played at.
void WriteLevelWav(const std::string& path, double seconds, int16_t left, int16_t right) {
  const uint32_t frames = uint32_t(seconds * 44100);
  const uint32_t data = frames * kFrame;
  Bytes out;
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  tag("RIFF");
  put(36 + data, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);  // integer PCM
  put(2, 2);
  put(44100, 4);
  put(44100 * kFrame, 4);
  put(kFrame, 2);
  put(16, 2);
  tag("data");
  put(data, 4);
  for (uint32_t f = 0; f < frames; ++f) {
    put(uint16_t(left), 2);
    put(uint16_t(right), 2);
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

// The gains of one entry's frames in the order they were heard, from the
// captured PCM of two cross-fading chains. The entries carry their level on
// one channel each, so each frame tells which chain it came from (a frame
// played at a gain too small to leave a trace is silence on both channels and
// is nobody's); the order of one chain's frames is its stream's order, however
// the two devices' bytes interleave in the file.
std::vector<double> GainsOf(const Bytes& played, int channel, int16_t level) {
  std::vector<double> gains;
  for (size_t at = 0; at + kFrame <= played.size(); at += kFrame) {
    const int16_t v = SampleAt(played, at + 2 * size_t(channel));
    if (v != 0) gains.push_back(double(v) / level);
  }
  return gains;
}

// The mean gain of every window of n frames.
std::vector<double> Windows(const std::vector<double>& gains, size_t n) {
  std::vector<double> out;
  for (size_t at = 0; at + n <= gains.size(); at += n) {
    double sum = 0;
    for (size_t k = at; k < at + n; ++k) sum += gains[k];
    out.push_back(sum / double(n));
  }
  return out;
}

// Where a fade measured in 10 ms windows begins (the first window below
// full strength) and how far it strays from the straight line from 1 at its
// start to 0 (falling) or from 0 to 1 (rising) over `windows` windows.
struct FadeShape {
  size_t start = 0;
  double worstStray = 0;      // from the line
  double largestStep = 0;     // between neighbouring windows, in the fade's direction
  double largestReverse = 0;  // against it
};

FadeShape ShapeOf(const std::vector<double>& levels, size_t start, size_t windows, bool falling) {
  FadeShape shape;
  shape.start = start;
  for (size_t k = start; k < levels.size() && k < start + windows; ++k) {
    const double along = double(k - start) / double(windows);
    const double line = falling ? 1.0 - along : along;
    shape.worstStray = std::max(shape.worstStray, std::fabs(levels[k] - line));
    if (k > start) {
      const double step = falling ? levels[k - 1] - levels[k] : levels[k] - levels[k - 1];
      shape.largestStep = std::max(shape.largestStep, step);
      shape.largestReverse = std::max(shape.largestReverse, -step);
    }
  }
  return shape;
}

// Crossfades of 2 and 5 s, measured from what was heard. The old entry's
// fade runs on while its output drains its buffer at the end of the stream
// (the last 1.2 s), so it falls along its line to its end instead of holding
// the level it had when the last packet was written and then cutting off.
class CrossfadeEnvelopeTest : public ChainPlaybackTest, public ::testing::WithParamInterface<double> {};

TEST_P(CrossfadeEnvelopeTest, TheOldEntryFallsSmoothlyToSilenceAsTheNewOneRises) {
  const double fade = GetParam();
  const int16_t kOld = 16000, kNew = 12000;
  // The successor is prepared at once (the old entry is shorter than the
  // warm-up and the fade) and has 1.5 s to buffer before its fade begins; it
  // is long enough that its rise is over before its own output drains.
  const double oldSeconds = fade + 1.5, newSeconds = fade + 1.5;
  const std::string a = Path("old.wav"), b = Path("new.wav");
  WriteLevelWav(a, oldSeconds, kOld, 0);
  WriteLevelWav(b, newSeconds, 0, kNew);
  SetUpPlaylist({a, b});
  ASSERT_EQ(kOk, player->SetPlaybackMethod(kPlaybackCrossfade, fade));
  ASSERT_EQ(kOk, player->Play(PlayerCall::kWait));
  WaitForStopping(30 + 2 * fade);

  constexpr size_t kWindow = 441;  // 10 ms
  constexpr double kWindowsPerSecond = 100;
  const Bytes played = Played();
  const std::vector<double> oldLevels = Windows(GainsOf(played, 0, kOld), kWindow);
  const std::vector<double> newLevels = Windows(GainsOf(played, 1, kNew), kWindow);
  ASSERT_GT(oldLevels.size(), size_t(oldSeconds * kWindowsPerSecond) - 2);
  size_t oldStart = 0;
  while (oldStart < oldLevels.size() && oldLevels[oldStart] >= 0.995) ++oldStart;
  ASSERT_LT(oldStart, oldLevels.size()) << "the old entry never fell";
  // The fade began when the crossfade's event came (half the setting or more
  // before the end, or there is no fade) and lasts to the end of the entry.
  const size_t fadeWindows = oldLevels.size() - oldStart;
  EXPECT_LE(double(fadeWindows), fade * kWindowsPerSecond + 1);
  ASSERT_GE(double(fadeWindows), fade * kWindowsPerSecond / 2);
  // One step of a fade: what it moves between two of its changes. While
  // packets are written, the fade moves with every write, which waits for one
  // of the device's blocks (16384 bytes, 93 ms) to play out; a busy machine
  // may hold a change back a little longer.
  const double slopePerWindow = 1.0 / double(fadeWindows);
  const double fadeStep = 0.25 * kWindowsPerSecond * slopePerWindow;
  const FadeShape out = ShapeOf(oldLevels, oldStart, fadeWindows, true);
  EXPECT_LE(out.largestStep, fadeStep) << "the old entry's fade jumped";
  EXPECT_LE(out.largestReverse, 0.002) << "the old entry's fade rose";
  // Along its line to the end: a fade that stalls (holds while the output
  // drains) leaves it by half its range.
  EXPECT_LE(out.worstStray, 2 * fadeStep) << "the old entry's fade left its line";
  // At its end it is within a fade step of silence (the device applies a
  // volume to what it copies out, about 0.1 s before that is heard), and by
  // the end of the setting nothing of it sounds.
  EXPECT_LE(oldLevels.back(), fadeStep);
  const size_t settingEnd = oldStart + size_t(fade * kWindowsPerSecond);
  if (settingEnd < oldLevels.size()) {
    EXPECT_LT(oldLevels[settingEnd], 0.01);
  }

  // The new entry rises along its line over the same time and stays at full
  // strength.
  size_t newStart = 0;
  while (newStart < newLevels.size() && newLevels[newStart] <= 0.001) ++newStart;
  const FadeShape in = ShapeOf(newLevels, newStart, fadeWindows, false);
  EXPECT_LE(in.largestStep, fadeStep) << "the new entry's fade jumped";
  EXPECT_LE(in.largestReverse, 0.002) << "the new entry's fade fell";
  EXPECT_LE(in.worstStray, 2 * fadeStep) << "the new entry's fade left its line";
  size_t full = newStart;
  while (full < newLevels.size() && newLevels[full] < 0.99) ++full;
  std::printf(
      "crossfade %.0f s: the old entry fell from 1 to %.3f over %.2f s (largest step %.3f, at most %.3f off "
      "its line), the new one rose to 0.99 in %.2f s (largest step %.3f, at most %.3f off its line)\n",
      fade, oldLevels.back(), double(fadeWindows) / kWindowsPerSecond, out.largestStep, out.worstStray,
      double(full - newStart) / kWindowsPerSecond, in.largestStep, in.worstStray);
  EXPECT_LE(double(full - newStart), double(fadeWindows) + 0.25 * kWindowsPerSecond);
  ASSERT_LT(full + 10, newLevels.size());
  for (size_t k = full; k < newLevels.size(); ++k) ASSERT_GE(newLevels[k], 0.99) << k;
  if (HasFailure()) {
    // Both envelopes at every 100 ms, and what the swap's trace says.
    std::string text;
    for (size_t k = 0; k < std::max(oldLevels.size(), newLevels.size()); k += 10)
      text += std::to_string(k) + ": " + (k < oldLevels.size() ? std::to_string(oldLevels[k]) : "-") + " " +
              (k < newLevels.size() ? std::to_string(newLevels[k]) : "-") + "\n";
    ADD_FAILURE() << text << testing::PrintToString(ReadLines(trace)) << testing::PrintToString(log->Events());
  }
}

INSTANTIATE_TEST_SUITE_P(TwoAndFiveSeconds, CrossfadeEnvelopeTest, ::testing::Values(2.0, 5.0));

}  // namespace

// The idle scan -------------------------------------------------------------------

// The threads of this process at the lowest priority (nice 10, as the platform gives it).
int ThreadsAtTheLowestPriority() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream stat(task.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t afterName = text.rfind(')');
    if (afterName == std::string::npos) continue;
    std::istringstream fields(text.substr(afterName + 2));
    std::string field;
    for (int i = 3; i <= 19 && fields >> field; ++i) {
      if (i == 19 && field == "10") ++count;
    }
  }
  return count;
}

TEST_F(ChainPlaybackTest, TheIdleScanFillsEntriesOneAtATimeAndNeverFetchesANetworkEntry) {
  testsupport::NginxServer server;
  ASSERT_TRUE(server.Start()) << server.Failure();
  const std::string wav = Wav("scan", 1.0), mp3 = Mp3("scan", 1.0), ogg = Ogg("scan", 1.0);
  ASSERT_EQ(0, Run("cp " + mp3 + " " + server.FilesDir() + "/remote.mp3"));
  std::vector<std::string> urls;
  for (int i = 0; i < 17; ++i) {
    const std::string copy = Path("scan" + std::to_string(i) + ".wav");
    ASSERT_EQ(0, Run("cp " + wav + " " + copy));
    urls.push_back("file://" + copy);
  }
  const std::string junk = Path("junk.ogg");
  std::ofstream(junk) << std::string(3000, 'j');
  for (const std::string& p : {mp3, ogg, junk}) urls.push_back("file://" + p);
  urls.push_back(server.Url("files/remote.mp3"));
  std::vector<PlaylistItemInfo> items;
  for (const std::string& u : urls) items.push_back(playlisttest::Item(u));
  ASSERT_EQ(kOk, playlist->RemoveAll());
  PlaylistUIDList added;
  ASSERT_EQ(kOk, playlist->AddItems(playlisttest::Items(items), kAfterLast, &added));
  const int64_t contactsBefore = server.Accepted();

  playlisttest::BatchRecorder batches;
  ASSERT_EQ(kOk, playlist->SetListener(&batches, true, true));
  const int lowestBefore = ThreadsAtTheLowestPriority();
  const Clock::time_point started = Clock::now();
  ASSERT_EQ(kOk, playlist->SetIdleScan(kIdleScanQuick, false));
  ASSERT_EQ(kOk, playlist->StartIdleScan());
  EXPECT_TRUE(playlist->CurrentlyIdleScanning());
  EXPECT_EQ(lowestBefore + 1, ThreadsAtTheLowestPriority()) << "the scanner runs at the lowest priority";
  // The scanner ends by itself after one pass (start immediately is clear).
  for (int i = 0; i < 3000 && playlist->CurrentlyIdleScanning(); ++i) platform::SleepMs(10);
  ASSERT_FALSE(playlist->CurrentlyIdleScanning());
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  RecordProperty("scan_seconds", std::to_string(seconds));
  // One entry per 100 ms wait at most: 21 entries need 20 waits.
  EXPECT_GE(seconds, 2.0);
  platform::SleepMs(50);
  playlist->SetListener(&batches, false, false);

  // The pass is bracketed, and each scan is written back on its own.
  std::vector<std::string> flat;
  for (const auto& batch : batches.WaitFor(0))
    for (const std::string& line : batch) flat.push_back(line.substr(0, line.find(' ')));
  const std::vector<std::string> head = {"IdleScanSettingChanged", "IdleScanStarted", "ScanningStarted"};
  ASSERT_GE(flat.size(), head.size() + 2);
  EXPECT_EQ(head, std::vector<std::string>(flat.begin(), flat.begin() + 3));
  EXPECT_EQ((std::vector<std::string>{"ScanningFinished", "IdleScanStopped"}),
            std::vector<std::string>(flat.end() - 2, flat.end()));
  EXPECT_EQ(static_cast<long>(urls.size()), std::count(flat.begin(), flat.end(), "ItemsUpdated"));

  for (size_t i = 0; i < urls.size(); ++i) {
    SCOPED_TRACE(urls[i]);
    PlaylistItemInfo info;
    ASSERT_EQ(kOk, playlist->GetUIDInfo(added[int(i)], &info));
    ASSERT_TRUE(info.Has(kItemHasScanState));
    if (i < 19) {
      EXPECT_TRUE(info.GetScanState() == ScanState::kComplete || info.GetScanState() == ScanState::kBasic);
      EXPECT_TRUE(info.Has(kItemHasDuration | kItemHasDurationType));
      EXPECT_NEAR(1.0, info.duration, 0.1);
      EXPECT_NE(DurationType::kUnknown, info.GetDurationType());
    } else if (i == 19) {
      EXPECT_EQ(ScanState::kUnreadable, info.GetScanState());
    } else {
      EXPECT_EQ(ScanState::kInadvisable, info.GetScanState()) << "the URL reader costs more than the scan allows";
    }
  }
  // Only this question reached the server.
  EXPECT_EQ(contactsBefore + 1, server.Accepted());
}

// Repeat one ---------------------------------------------------------------------

TEST_F(ChainPlaybackTest, RepeatOnePlaysTheEntryAgainInTheSameChainUnderANewInstance) {
  const std::string wav = Wav("again", 2.0);
  SetUpPlaylist({wav});
  player->SetRepeat(kRepeatOne);
  ASSERT_EQ(kOk, player->Play(PlayerCall::kWait));
  IAudioChain* chain = nullptr;
  int32_t chainId = 0;
  ASSERT_EQ(kOk, media->GetCurrentChain(&chain, &chainId));
  QorPtr<testsupport::RecordingListener> heard = testsupport::RecordingListener::Make();
  ASSERT_EQ(kOk, chain->RegisterCallback(heard.Get(), 1));
  int32_t first = 0;
  ASSERT_EQ(kOk, chain->GetMergedSettings()->GetInt(W(u"instanceid"), &first));

  // The generic output hears the new instance of the same stream: event 9,
  // and no event 2, since the stream is the same.
  ASSERT_TRUE(heard->WaitFor(kNotifyInstanceIdChanged, std::chrono::seconds(20)));
  EXPECT_EQ(1, heard->Count(kNotifyEnded)) << "the first run ended before the second began";
  heard->Clear();
  int32_t again = 0, sameId = 0;
  ASSERT_EQ(kOk, chain->GetMergedSettings()->GetInt(W(u"instanceid"), &again));
  EXPECT_GT(again, first);
  ASSERT_EQ(kOk, player->GetInt(W(u"currentchainid"), &sameId));
  EXPECT_EQ(chainId, sameId);
  EXPECT_EQ(0, heard->Count(kNotifyStreamIdChanged));
  // The second run is heard to its end (and a third begins).
  ASSERT_TRUE(heard->WaitFor(kNotifyEnded, std::chrono::seconds(20)));
  ASSERT_EQ(kOk, player->Stop(PlayerCall::kWait));
  chain->UnregisterCallback(heard.Get(), 1);
  chain->Release();
  // Played twice from the start, the second time after the first's drain.
  const Bytes one = SoxDecode(wav), played = Played();
  ASSERT_GE(played.size(), 2 * one.size());
  EXPECT_EQ(0, std::memcmp(played.data(), one.data(), one.size()));
  EXPECT_NE(std::string::npos, FindExact(played, one, one.size() / 2, 512, one.size()));
  EXPECT_EQ(1u, Only({"SongStarted"}).size());
}

// The media chain on its own: an owner of the test's, scan chains (silent,
// not in real time) and the chain's sink called as a chain would --------------

// An owner with one entry: what the chain asks, recorded.
class OneEntryOwner final : public IMediaChainOwner {
 public:
  int GetCurrentItem(PlaylistItemInfo* out) override {
    if (item.uid == kNoUID) return PlayerError(kPlayerErrPlaylistEmpty);
    *out = item;
    return kOk;
  }
  int Advance() override { return PlayerError(kPlayerErrNothingToPlay); }
  int SetCurrentUID(PlaylistUID) override { return kOk; }
  int OnCurrentChanged(PlaylistUID uid) override {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back("OnCurrentChanged(" + std::to_string(uid) + ")");
    return kOk;
  }
  int OnChainFailed(const TString<unsigned short>& text) override {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back("OnChainFailed(" + Narrow(text) + ")");
    return kOk;
  }
  int ClearPendingPosition() override {
    ++pendingClears;
    return kOk;
  }

  PlaylistItemInfo item;
  std::mutex lock;
  std::vector<std::string> calls;
  std::atomic<int> pendingClears{0};
};

class MediaChainTest : public ChainPlaybackTest {
 protected:
  void SetUp() override {
    ChainPlaybackTest::SetUp();
    IMediaChain* made = nullptr;
    ASSERT_EQ(kOk, CreateMediaChain(&made));
    own = static_cast<MediaChain*>(made);
    own->SetOwner(&owner);
  }
  void TearDown() override {
    if (own) {
      own->SetOwner(nullptr);
      own->Release();
    }
    ChainPlaybackTest::TearDown();
  }
  static PlaylistItemInfo Record(PlaylistUID uid, const std::string& path) {
    PlaylistItemInfo info = playlisttest::Item("file://" + path);
    info.uid = uid;
    return info;
  }
  static std::vector<std::string> Line(IAudioChain* chain) {
    std::vector<std::string> names;
    IAudioModule* m = nullptr;
    while (chain->GetNextModule(&m) == 0) {
      void* face = nullptr;
      TString<unsigned short> name;
      if (m->QueryInterface(IID_ModuleProperties, &face, false, nullptr) >= 0 && face)
        static_cast<IModuleProperties*>(face)->GetString(W(u"modulename"), &name);
      names.push_back(Narrow(name));
    }
    return names;
  }

  OneEntryOwner owner;
  MediaChain* own = nullptr;
};

TEST_F(MediaChainTest, OpenBuildsByModeAndNumbersChainsAndInstances) {
  const std::string wav = Wav("open", 0.5);
  const PlaylistItemInfo info = Record(7, wav);
  own->SetOwnerPlayer(player);
  IAudioChain* scan = nullptr;
  IAudioChain* play = nullptr;
  const int32_t first = NextChainId();
  ASSERT_EQ(kOk, own->Open(info, first, &scan, kOpenScan, kAnyScanCost));
  ASSERT_EQ(kOk, own->Open(info, NextChainId(), &play, kOpenPlay, kAnyScanCost));
  EXPECT_EQ(0, first % 16);
  EXPECT_EQ(first + 16, NextChainId() - 16) << "one step of 16 per chain id, process-wide";
  // The scan chain ends at the silent output; the playing one at the default
  // endpoint, both from the same reader and decoder.
  const std::vector<std::string> scanLine = Line(scan), playLine = Line(play);
  ASSERT_EQ(3u, scanLine.size());
  ASSERT_GE(playLine.size(), 3u);
  EXPECT_EQ(scanLine[0], playLine[0]);
  EXPECT_EQ(scanLine[1], playLine[1]);
  EXPECT_NE(scanLine.back(), playLine.back());
  int32_t a = 0, b = 0, stream = 0;
  ASSERT_EQ(kOk, scan->GetMergedSettings()->GetInt(W(u"instanceid"), &a));
  ASSERT_EQ(kOk, play->GetMergedSettings()->GetInt(W(u"instanceid"), &b));
  ASSERT_EQ(kOk, play->GetMergedSettings()->GetInt(W(u"streamid"), &stream));
  EXPECT_EQ(a + 1, b);
  EXPECT_EQ(7, stream);
  // Each chain tells its modules whose player plays it.
  for (IAudioChain* c : {scan, play}) {
    void* face = nullptr;
    ASSERT_EQ(kOk, c->QueryInterface(IID_ChainOwner, &face, false, nullptr));
    EXPECT_EQ(static_cast<IPlayer*>(player), static_cast<IChainOwner*>(face)->GetOwner());
  }
  scan->Release();
  play->Release();

  struct {
    const char* title;
    std::string url;
    int32_t mode;
    int expected;
  } refused[] = {
      {"an empty URL", "", kOpenPlay, kErrInvalidParameter},
      {"no such mode", "file://" + wav, 9, kErrInvalidParameter},
  };
  for (const auto& c : refused) {
    PlaylistItemInfo bad;
    bad.uid = 8;
    if (!c.url.empty()) bad.SetUrl(Wide(c.url));
    IAudioChain* chain = reinterpret_cast<IAudioChain*>(1);
    EXPECT_EQ(c.expected, own->Open(bad, NextChainId(), &chain, c.mode, kAnyScanCost)) << c.title;
    EXPECT_EQ(nullptr, chain) << c.title;
  }
}

TEST_F(MediaChainTest, AScanPreparesAChainThatStreamInformationAndRecordsReadFrom) {
  const std::string mp3 = Mp3("scan_tags", 1.0, "--add-id3v2 --tt Dusk --ta Nils --tg Jazz");
  owner.item = Record(21, mp3);
  ChainStreamInfo stream = {};
  // No chain at all: the owner's entry, nothing known.
  ASSERT_EQ(kOk, own->GetStreamInfo(&stream));
  EXPECT_EQ(21, stream.streamId);
  EXPECT_EQ(-1.0, stream.totalTime);
  EXPECT_EQ(MediaSystemError(kMsWrongState), own->GetInt(W(u"currentchainid"), nullptr));

  ASSERT_EQ(kOk, own->ScanItem(owner.item, ScanDepth::kQuick, 767));
  ASSERT_EQ(kOk, own->ScanItem(owner.item, ScanDepth::kQuick, 767)) << "a second scan of the entry makes nothing";
  ASSERT_EQ((std::vector<int32_t>{kRolePrepared}), own->Roles());
  ASSERT_EQ(kOk, own->GetStreamInfo(&stream));
  EXPECT_EQ(kChainStopped, stream.state);
  EXPECT_EQ(21, stream.streamId);
  EXPECT_NEAR(1.0, stream.totalTime, 0.1);
  int32_t id = 0;
  ASSERT_EQ(kOk, own->GetInt(W(u"CurrentChainId"), &id));
  EXPECT_EQ(own->ChainIds(), std::vector<int32_t>{id});

  // The record of the entry, from what the chain learned (the ID3 filter's tags).
  PlaylistItemInfo record = owner.item;
  ASSERT_EQ(kOk, own->UpdateItemInfo(&record));
  EXPECT_EQ("Dusk", Narrow(record.title));
  EXPECT_EQ("Nils", Narrow(record.artist));
  ASSERT_EQ(1, record.tokens.Count());
  EXPECT_EQ("genre", Narrow(record.tokens[0].name));
  EXPECT_EQ("Jazz", Narrow(record.tokens[0].value));
  EXPECT_TRUE(record.Has(kItemHasDuration | kItemHasDurationType | kItemHasScanState));
  EXPECT_NEAR(1.0, record.duration, 0.1);
  // A verified duration stays; a record of another entry is refused.
  PlaylistItemInfo verified = owner.item;
  verified.SetDuration(99.0f);
  verified.SetDurationType(DurationType::kVerified);
  ASSERT_EQ(kOk, own->UpdateItemInfo(&verified));
  EXPECT_EQ(99.0f, verified.duration);
  PlaylistItemInfo other = Record(22, mp3);
  EXPECT_EQ(kErrUnknown, own->UpdateItemInfo(&other));
  // The chain's own record.
  IAudioChain* chain = nullptr;
  ASSERT_EQ(kOk, own->Open(owner.item, NextChainId(), &chain, kOpenScan, 767));
  chain->SetState(kStatePrebuffering);
  chain->Scan(1);
  PlaylistItemInfo fromChain;
  ASSERT_EQ(kOk, own->ItemInfoFromChain(&fromChain, chain));
  EXPECT_EQ(21u, fromChain.uid);
  EXPECT_EQ("file://" + mp3, Narrow(fromChain.url));
  EXPECT_EQ("Dusk", Narrow(fromChain.title));
  EXPECT_FALSE(fromChain.Has(kItemHasScanState));
  chain->SetState(kStateStopped);
  chain->Release();
  // Property writes reach every chain; with none listed nothing fails.
  EXPECT_LE(0, own->SendFilterMessage(W(u"EqualizerReloadSettings"), 0));
  ASSERT_EQ(kOk, own->DropPrepared());
  EXPECT_TRUE(own->Roles().empty());
  EXPECT_LE(0, own->SetInt(W(u"repeat"), 1));
}

TEST_F(MediaChainTest, PlaybackMethodsAndTheirTimes) {
  struct {
    int32_t method;
    double seconds;
    int expected;
    int32_t method_out;
    double seconds_out;
  } cases[] = {
      {kPlaybackCrossfade, -1, kOk, kPlaybackCrossfade, 5.0},  // the initial crossfade time
      {kPlaybackCrossfade, 2.5, kOk, kPlaybackCrossfade, 2.5},
      {kPlaybackSeamless, 0.25, kOk, kPlaybackSeamless, 0.25},
      {kPlaybackNormal, 3, kOk, kPlaybackNormal, 0.0},
      {kPlaybackCrossfade, -1, kOk, kPlaybackCrossfade, 2.5},  // kept from before
      {7, 1, kErrInvalidParameter, kPlaybackCrossfade, 2.5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, own->SetPlaybackMethod(c.method, c.seconds)) << c.method;
    int32_t method = -1;
    double seconds = -1;
    ASSERT_EQ(kOk, own->GetPlaybackMethod(&method, &seconds));
    EXPECT_EQ(c.method_out, method) << c.method;
    EXPECT_EQ(c.seconds_out, seconds) << c.method;
  }
}

TEST_F(MediaChainTest, AFlushOfASeekFromBeforeAQueuedPositionLeavesItShowing) {
  // A seek queued behind another: the earlier seek's flush arrives after the
  // later position was asked for, whose own seek is still to come.
  ICallbackSink* sink = static_cast<ICallbackSink*>(own);
  EXPECT_EQ(1, own->SetPendingPosition(15));
  EXPECT_EQ(kOk, sink->Notify(nullptr, kNotifyFlushed, NextChainId(), 0));
  EXPECT_EQ(0, owner.pendingClears.load());
  EXPECT_EQ(0, own->SetPendingPosition(kNoPendingPosition));
}

TEST_F(MediaChainTest, ReadErrorsAndRefusedFormatsStopAndTellTheOwner) {
  // The media chain's sink, as its chains call it.
  ICallbackSink* sink = static_cast<ICallbackSink*>(own);
  const int readFailed = MediaSystemError(kMsDeviceFailed);
  struct {
    int32_t code;
    int32_t value;
    std::string told;
  } cases[] = {
      {kNotifyReadFailed, readFailed,
       "OnChainFailed(decoding error - " + std::string(MediaSystemErrorText(kMsDeviceFailed)) + ")"},
      {kNotifyReadFailed, 0, "OnChainFailed(decoding error)"},
      {kNotifyReadFailed, -123456, "OnChainFailed(decoding error - unknown error)"},
      {kNotifyFormatRefused, 0, "OnChainFailed(audio format unacceptable)"},
  };
  for (const auto& c : cases) {
    owner.calls.clear();
    EXPECT_EQ(kOk, sink->Notify(nullptr, c.code, NextChainId(), c.value));
    EXPECT_EQ(std::vector<std::string>{c.told}, owner.calls);
    EXPECT_EQ(kChainStopped, own->GetState());
  }
}

// Sources beside files: a CD track and a network station, from a playlist ------

TEST_F(ChainPlaybackTest, ACdTrackEntryPlaysThroughThePlayer) {
  const testsupport::CdImageFixture image = testsupport::CdImageFixture::Make(dir.dir, {0.5, 1.5, 0.5});
  ASSERT_FALSE(image.cue.empty()) << "sox made no image";
  testsupport::ScopedEnv cd("ZB2_CD_IMAGE", image.cue.c_str());
  testsupport::ScopedEnv faults("ZB2_CD_FAULTS", nullptr);
  MakePlayer();
  PlaylistUIDList added;
  ASSERT_EQ(kOk, playlist->AddItems(playlisttest::Items({playlisttest::Item("cdaudio://2")}), kAfterLast, &added));
  Associate();
  ASSERT_EQ(kOk, player->Play(PlayerCall::kWait));
  WaitForStopping(20);
  EXPECT_EQ((std::vector<std::string>{"SongStarted", "Playing", "Stopping"}), Only({"SongStarted", "Playing", "Stopping"}));
  // Track 2, then only silence: nothing of track 3.
  const Bytes played = Played();
  const std::vector<uint8_t>& track = image.tracks[1];
  ASSERT_GE(played.size(), track.size());
  EXPECT_EQ(0, std::memcmp(played.data(), track.data(), track.size()));
  for (size_t i = track.size(); i < played.size(); ++i) ASSERT_EQ(0, played[i]) << i;
  PlaylistItemInfo info;
  ASSERT_EQ(kOk, playlist->GetUIDInfo(added[0], &info));
  EXPECT_NEAR(1.5, info.duration, 0.05);
}

TEST_F(ChainPlaybackTest, AnIcecastStationEntryPlaysThroughThePlayer) {
  const std::string wav = Path("station.wav"), mp3 = Path("station.mp3");
  ASSERT_EQ(0, Run("sox -n -r 44100 -c 2 -b 16 " + wav + " synth 8 sine 440 vol 0.5"));
  ASSERT_EQ(0, Run("lame --quiet -b 128 " + wav + " " + mp3));
  testsupport::Station station;
  testsupport::IcecastServer icecast;
  ASSERT_TRUE(icecast.Start(mp3, station)) << icecast.Failure();
  MakePlayer();
  PlaylistUIDList added;
  ASSERT_EQ(kOk, playlist->AddItems(playlisttest::Items({playlisttest::Item(icecast.StreamUrl())}), kAfterLast, &added));
  Associate();
  ASSERT_EQ(kOk, player->Play(PlayerCall::kWait));
  ASSERT_TRUE(log->WaitUntilSeen("SongStarted"));
  // Two seconds heard.
  const size_t wanted = 2 * 44100 * kFrame;
  for (int i = 0; i < 2000 && Played().size() < wanted; ++i) platform::SleepMs(10);
  const Bytes played = Played();
  ASSERT_GE(played.size(), wanted);
  TString<unsigned short> genre;
  ASSERT_EQ(kOk, player->GetString(W(u"genre"), &genre));
  EXPECT_EQ(station.genre, Narrow(genre));
  TString<unsigned short> stationUrl;
  ASSERT_EQ(kOk, player->GetString(W(u"streamurl"), &stationUrl));
  EXPECT_EQ(station.url, Narrow(stationUrl));
  PlayerStatus status;
  ASSERT_EQ(kOk, player->GetInfo(&status));
  EXPECT_EQ(kChainPlaying, status.state);
  EXPECT_EQ(added[0], status.uid);
  // The tone: 440 Hz crosses zero 880 times a second (left channel, past the
  // encoder's start).
  int crossings = 0;
  for (size_t f = 44100 / 2; f < 44100 / 2 + 44100; ++f)
    crossings += (SampleAt(played, (f - 1) * kFrame) < 0) != (SampleAt(played, f * kFrame) < 0);
  EXPECT_NEAR(880, crossings, 20);
  ASSERT_EQ(kOk, player->Stop(PlayerCall::kWait));
  EXPECT_TRUE(media->Roles().empty());
}

TEST_F(ChainPlaybackTest, AMethodChangeDuringACrossfadeTakesEffectAfterTheTransition) {
  // A fades into B from 2 s on and ends at 4 s, when the change applies; B's
  // own crossfade would start 2 s before its end at 8 s: it is a Normal swap.
  const std::string a = Wav("x1", 4.0), b = Wav("x2", 6.0), c = Wav("x3", 2.0);
  SetUpPlaylist({a, b, c});
  ASSERT_EQ(kOk, player->SetPlaybackMethod(kPlaybackCrossfade, 2.0));
  ASSERT_EQ(kOk, player->Play(PlayerCall::kWait));
  ASSERT_TRUE(log->WaitUntilSeen("SongStarted", 2)) << testing::PrintToString(log->Events());  // the crossfade begun
  ASSERT_EQ(kOk, player->SetPlaybackMethod(kPlaybackNormal, 0));
  int32_t method = -1;
  double seconds = -1;
  ASSERT_EQ(kOk, player->GetPlaybackMethod(&method, &seconds));
  EXPECT_EQ(kPlaybackNormal, method) << "the pending method is answered";
  WaitForStopping(30);
  EXPECT_EQ(3u, Only({"SongStarted"}).size());
  // The second transition was a Normal swap: its trace, which a crossfade
  // never writes.
  const std::vector<std::string> lines = ReadLines(trace);
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "Stopping old chain."))
      << testing::PrintToString(lines) << testing::PrintToString(log->Events());
}

// A crossfade shorter than the output's buffer: the successor still takes
// over (announced, heard) and the playlist goes on to its end.
TEST_F(ChainPlaybackTest, AShortCrossfadeStillMovesOn) {
  const std::string a = Wav("short1", 3.0), b = Wav("short2", 2.0);
  SetUpPlaylist({a, b});
  ASSERT_EQ(kOk, player->SetPlaybackMethod(kPlaybackCrossfade, 0.5));
  ASSERT_EQ(kOk, player->Play(PlayerCall::kWait));
  WaitForStopping(20);
  EXPECT_EQ((std::vector<std::string>{"SongStarted", "Playing", "SongStarted", "Stopping"}),
            Only({"SongStarted", "Playing", "Stopping"}))
      << testing::PrintToString(log->Events()) << testing::PrintToString(ReadLines(trace));
  EXPECT_TRUE(media->Roles().empty());
}

// Writing instead of playing: the player's WaveWrite opens its chains with the
// wave writer as the endpoint, which names its file through the player that
// owns the chain (the tags the chain read) and writes the entry's samples into
// the folder of the player's writer settings; nothing is heard.
TEST_F(ChainPlaybackTest, WaveWriteWritesTheEntryToAFileInsteadOfPlayingIt) {
  const std::string mp3 = Mp3("written", 2.0, "--add-id3v2 --tt Written --ta Tester");
  testsupport::ScopedTempDir out;
  MakePlayer();
  player->SetName(Wide("default"));
  // The writer's settings below the player's own section.
  IPrefs* section = nullptr;
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, reinterpret_cast<void**>(&section), nullptr));
  ASSERT_EQ(kOk, section->OpenSection(W(u"zimbrel/gui/player/default/WaveWriterOutput"), true));
  section->SetStringW(W(u"destpath"), Wide(out.dir));
  section->SetBool(W(u"writeintosourcedir"), false);
  ASSERT_EQ(kOk, section->CloseSection());
  ASSERT_EQ(kOk, section->OpenSection(W(u"zimbrel/gui/player"), true));
  ASSERT_EQ(kOk, player->LoadSettings(section));
  section->Release();
  ASSERT_EQ(kOk, playlist->AddItems(playlisttest::Items({playlisttest::Item("file://" + mp3)}), kAfterLast, nullptr));
  Associate();
  ASSERT_EQ(kOk, player->WaveWrite(WaveWriteMode::kFileOnly, PlayerCall::kWait));
  WaitForStopping(20);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(out.dir)) files.push_back(entry.path().string());
  ASSERT_EQ((std::vector<std::string>{out.dir + "/Tester - Written.wav"}), files);
  const Bytes written = ReadAll(files[0]), samples = Mp3Decode(mp3);
  ASSERT_EQ(44 + samples.size(), written.size());
  int worst = 0;
  for (size_t k = 0; k + 1 < samples.size(); k += 2)
    worst = std::max(worst, std::abs(SampleAt(written, 44 + k) - SampleAt(samples, k)));
  EXPECT_LE(worst, 2) << "the samples against libmpg123";
  EXPECT_TRUE(Played().empty()) << "nothing was heard";
}
