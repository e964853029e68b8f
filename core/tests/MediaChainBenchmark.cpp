// The media chain in real time, into the paced file sink:
//
// - Gap: in Normal playback, the longest silence of the sink (its file stops
//   growing) between the old chain's last sample and the new one's first: the
//   new chain is opened and buffered at the old one's end. Beside it the
//   audio system alone: two chains built, buffered and played one after the
//   other by hand.
// - Open: the media chain's Open of a WAV, an MP3 and an Ogg entry (default
//   endpoint, filters, the extra modules looked for), per entry; beside it the
//   audio system's CreateChain, SetEndpoint and Build of the same files.
// - CPU: the process's CPU share (100 % = one core) while one 128 kbit/s MP3
//   plays through the whole core (player thread, media chain, reader, ID3
//   filter, decoder, generic output, device) into the sink; beside it the
//   device's own floor, a plain loop that keeps the platform device fed with
//   the same bytes rate. The goal: under 1 % of a core above the floor.
//
// Compare the ratios, not the absolute numbers: these machines are noisy.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/system/contract/IAudioSystem.h"
#include "audio/system/modulebase/MediaSystemErrors.h"
#include "core/player/MediaChain.h"
#include "core/player/MediaChainFactory.h"
#include "core/player/PlayerEngine.h"
#include "core/playlist/PlaylistEngine.h"
#include "framework/foundation/QorClient.h"
#include "platform/AudioOut.h"
#include "testsupport/TestSupport.h"
#include "testsupport/audio/RecordingListener.h"
#include "zb_test_paths.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double CpuPercentOver(double seconds) {
  const double cpu0 = ProcessCpuSeconds();
  const Clock::time_point wall0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  return 100.0 * (ProcessCpuSeconds() - cpu0) / Seconds(Clock::now() - wall0);
}

int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Raises a flag on a player event of one code, with its time.
struct EventClock final : QorObject<EventClock, IPlayerListener> {
  static constexpr Face kFaces[] = {Face::None()};
  int32_t code = kPlayerSongStarted;
  std::atomic<int> seen{0};
  std::vector<Clock::time_point> times;
  std::mutex lock;
  int OnEvent(IPlayer*, int32_t c, const TString<unsigned short>&) override {
    if (c != code) return 0;
    std::lock_guard<std::mutex> guard(lock);
    times.push_back(Clock::now());
    ++seen;
    return 0;
  }
};

class Session {
 public:
  Session() {
    sink_ = dir_.dir + "/played.raw";
    setenv("ZB2_AUDIO_SINK", ("file:" + sink_).c_str(), 1);
    setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    attached_ = QorClient::Attach(nullptr, nullptr);
    if (attached_) RegisterMediaSystemErrors()->Release();
  }
  ~Session() {
    if (attached_) QorClient::Detach();
    unsetenv("QOR_LIBRARY_PATH");
    unsetenv("ZB2_AUDIO_SINK");
  }
  bool Ok() const { return attached_; }
  const std::string& Sink() const { return sink_; }
  std::string Media(const std::string& name, double seconds, const std::string& encode) {
    const std::string wav = dir_.dir + "/" + name + ".wav";
    Run("sox -n -r 44100 -c 2 -b 16 " + wav + " synth " + std::to_string(seconds) + " sine 300-900 sine 440");
    if (encode.empty()) return wav;
    const std::string out = dir_.dir + "/" + name + encode.substr(0, encode.find(' '));
    Run(encode.substr(encode.find(' ') + 1) + " " + wav + " " + out);
    return out;
  }

 private:
  testsupport::ScopedHome home_;
  testsupport::ScopedTempDir dir_;
  std::string sink_;
  bool attached_ = false;
};

PlaylistItemInfo Entry(const std::string& path) {
  PlaylistItemInfo info;
  info.SetUrl(testsupport::Wide("file://" + path));
  info.uid = 1;
  return info;
}

// A player on a real media chain with a playlist of the paths.
struct PlayerRig {
  explicit PlayerRig(const std::vector<std::string>& paths) {
    IMediaChain* made = nullptr;
    CreateMediaChain(&made);
    media = static_cast<MediaChain*>(made);
    player = new PlayerEngine(nullptr, media);
    player->AddRef();
    playlist = new PlaylistEngine;
    playlist->AddRef();
    PlaylistItemInfoList items;
    for (const std::string& p : paths) items.Append(Entry(p));
    for (PlaylistItemInfo& i : items) i.uid = 0;
    playlist->AddItems(items, kAfterLast, nullptr);
    player->SetAssociatedPlaylist(playlist);
    player->SeekTo(kNoUID, kNoSeekTime, kSeekPlain, PlayerCall::kWait);
    clock = new EventClock;
    clock->AddRef();
    player->SetListener(clock, true);
  }
  ~PlayerRig() {
    player->SetListener(clock, false);
    player->Shutdown();
    player->Release();
    media->Release();
    playlist->Shutdown();
    playlist->Release();
    clock->Release();
  }
  MediaChain* media = nullptr;
  PlayerEngine* player = nullptr;
  PlaylistEngine* playlist = nullptr;
  EventClock* clock = nullptr;
};

// The longest pause in the growth of the sink's file while play runs: the
// paced sink writes what is heard as it is heard, so a pause is silence
// between the last sample of one chain and the first of the next.
double LongestPause(const std::string& sink, const std::function<void()>& play) {
  std::atomic<bool> watching{true};
  double longest = 0;
  std::thread watcher([&] {
    long long last = -1;
    Clock::time_point grew = Clock::now();
    while (watching) {
      struct stat st {};
      const long long size = stat(sink.c_str(), &st) == 0 ? (long long)st.st_size : 0;
      const Clock::time_point now = Clock::now();
      if (size != last) {
        if (last > 0) longest = std::max(longest, Seconds(now - grew));
        last = size;
        grew = now;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  play();
  watching = false;
  watcher.join();
  return longest;
}

void PrintGap(Session& s) {
  const std::string a = s.Media("gap_a", 1.5, ""), b = s.Media("gap_b", 1.5, "");
  std::remove(s.Sink().c_str());
  const double ours = LongestPause(s.Sink(), [&] {
    PlayerRig rig({a, b});
    rig.clock->code = kPlayerStopping;
    rig.player->Play(PlayerCall::kWait);
    for (int i = 0; i < 1000 && rig.clock->seen.load() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  // The audio system alone: the next chain built and played only after the
  // first one ended.
  std::remove(s.Sink().c_str());
  IAudioSystem* system = nullptr;
  if (QorClient::CreateInstance(CLSID_AudioSystem, IID_AudioSystem, reinterpret_cast<void**>(&system), nullptr) != 0)
    return;
  const double plain = LongestPause(s.Sink(), [&] {
    QorPtr<testsupport::RecordingListener> heard = testsupport::RecordingListener::Make();
    for (const std::string& path : {a, b}) {
      IAudioChain* chain = system->CreateChain(true);
      IAudioModule* endpoint = nullptr;
      system->CreateDefaultEndpoint(&endpoint);
      chain->SetEndpoint(endpoint);
      endpoint->Release();
      chain->Build(testsupport::Wide("file://" + path).Data(), 0x7FFFFFFF);
      chain->RegisterCallback(heard.Get(), 1);
      heard->Clear();
      chain->Play(0.75);
      heard->WaitFor(kNotifyEnded, std::chrono::seconds(10));
      chain->SetState(kStateStopped);
      chain->UnregisterCallback(heard.Get(), 1);
      chain->Release();
    }
  });
  system->Release();
  std::printf("Normal swap gap (longest silence in the sink between two entries): %.1f ms (player and media "
              "chain); reference %.1f ms (two chains of the audio system played one after the other by hand)\n",
              ours * 1000, plain * 1000);
}

void PrintOpen(Session& s) {
  const std::vector<std::string> paths = {s.Media("open", 2, ""), s.Media("open", 2, ".mp3 lame --quiet -b 128"),
                                          s.Media("open", 2, ".ogg oggenc -Q -o")};
  constexpr int kRounds = 10;
  IMediaChain* made = nullptr;
  CreateMediaChain(&made);
  double ours = 0;
  for (int r = 0; r < kRounds; ++r)
    for (const std::string& p : paths) {
      IAudioChain* chain = nullptr;
      const Clock::time_point t0 = Clock::now();
      made->Open(Entry(p), NextChainId(), &chain, kOpenPlay, kAnyScanCost);
      ours += Seconds(Clock::now() - t0);
      if (chain) {
        chain->SetState(kStateStopped);
        chain->Release();
      }
    }
  made->Release();
  IAudioSystem* system = nullptr;
  double plain = 0;
  if (QorClient::CreateInstance(CLSID_AudioSystem, IID_AudioSystem, reinterpret_cast<void**>(&system), nullptr) == 0) {
    for (int r = 0; r < kRounds; ++r)
      for (const std::string& p : paths) {
        const Clock::time_point t0 = Clock::now();
        IAudioChain* chain = system->CreateChain(true);
        IAudioModule* endpoint = nullptr;
        system->CreateDefaultEndpoint(&endpoint);
        chain->SetEndpoint(endpoint);
        endpoint->Release();
        chain->Build(testsupport::Wide("file://" + p).Data(), 0x7FFFFFFF);
        plain += Seconds(Clock::now() - t0);
        chain->Release();
      }
    system->Release();
  }
  const double n = kRounds * double(paths.size());
  std::printf("Open per entry (WAV, MP3, Ogg): %.2f ms (media chain); reference %.2f ms (audio system build)\n",
              ours / n * 1000, plain / n * 1000);
}

void PrintCpu(Session& s) {
  const std::string mp3 = s.Media("cpu", 12, ".mp3 lame --quiet -b 128");
  double ours = -1;
  {
    PlayerRig rig({mp3});
    rig.player->Play(PlayerCall::kWait);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ours = CpuPercentOver(4.0);
    rig.player->Stop(PlayerCall::kWait);
  }
  // The same file through a chain of the audio system alone (reader, tag
  // filter, decoder, generic output), without the player and media chain.
  double chainOnly = -1;
  IAudioSystem* system = nullptr;
  if (QorClient::CreateInstance(CLSID_AudioSystem, IID_AudioSystem, reinterpret_cast<void**>(&system), nullptr) == 0) {
    IAudioChain* chain = system->CreateChain(true);
    IAudioModule* endpoint = nullptr;
    system->CreateDefaultEndpoint(&endpoint);
    chain->SetEndpoint(endpoint);
    endpoint->Release();
    if (chain->Build(testsupport::Wide("file://" + mp3).Data(), 0x7FFFFFFF) == 0 && chain->Play(0.75) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      chainOnly = CpuPercentOver(4.0);
    }
    chain->SetState(kStateStopped);
    chain->Release();
    system->Release();
  }
  // The floor: the platform device fed 16 KiB blocks of the same byte rate.
  double floor = -1;
  {
    platform::PcmFormat format;
    platform::Event done(platform::EventReset::Auto);
    platform::BlockAudioDevice device;
    constexpr int kBlocks = 13;
    std::vector<platform::AudioBlock> blocks(kBlocks);
    std::vector<uint8_t> data(16384, 1);
    if (device.Open(0, format, &done) == platform::AudioOpenResult::Ok) {
      std::atomic<bool> running{true};
      for (auto& b : blocks) {
        b.data = data.data();
        b.length = data.size();
        device.Write(&b);
      }
      std::thread feeder([&] {
        int next = 0;
        while (running) {
          done.Wait(25);
          while (running && blocks[size_t(next)].done.load()) {
            device.Write(&blocks[size_t(next)]);
            next = (next + 1) % kBlocks;
          }
        }
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      floor = CpuPercentOver(4.0);
      running = false;
      feeder.join();
      device.Close();
    }
  }
  std::printf("CPU playing a 128 kbit/s MP3 through the core: %.2f %% of a core; device floor %.2f %% (%.2f above); "
              "the same chain without the core %.2f %%\n",
              ours, floor, ours - floor, chainOnly);
}

void BM_MediaChain(benchmark::State& state) {
  for (auto _ : state) {
    Session s;
    if (!s.Ok()) {
      state.SkipWithError("the framework did not bind");
      return;
    }
    PrintOpen(s);
    PrintGap(s);
    PrintCpu(s);
  }
}
BENCHMARK(BM_MediaChain)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
