// The processor time the player takes while it plays an MP3 with its main window open, beside the
// same playback without any window, in the same run.
//   PlaybackCpu: zimbrel2 started from an installation of its own on a private X server with a
//     128 kbit/s MP3 (made by lame at the start) whose name is longer than the skin's title display,
//     so the title scrolls the whole time; once "main" is mapped and the sink plays, the program's
//     user and system time (/proc/<pid>/stat) over kMeasureSeconds of wall time. The reference is
//     the same media core the program runs (its "default" player and playlist, created through the
//     framework from the same libraries) playing the same file into a file sink in this process,
//     with no toolkit, script engine or window loaded, measured the same way (/proc/self/stat).
//     Counters: ours_pct and reference_pct (100 = one core), window_pct (ours above the reference).
//     The goal: ours below 2 % of a core.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/managers/IPlayerManager.h"
#include "core/managers/IPlaylistManager.h"
#include "core/mediacore/IMediaCore.h"
#include "core/player/IPlayer.h"
#include "core/playlist/IPlaylist.h"
#include "framework/foundation/QorClient.h"
#include "gui/tests/BenchmarkStage.h"
#include "testsupport/Bounded.h"
#include "testsupport/TestSupport.h"
#include "testsupport/x11/ChildProcess.h"
#include "testsupport/x11/ServerView.h"
#include "zb_test_paths.h"

namespace {

constexpr uint32_t kBoundMs = 60000;
constexpr double kMeasureSeconds = 8;
constexpr int kMediaSeconds = 40;

// User and system time of a process in seconds; negative when its stat file cannot be read.
double ProcessSeconds(const std::string& pid) {
  const std::string stat = testsupport::ReadFileBytes("/proc/" + pid + "/stat");
  const size_t name = stat.rfind(')');
  if (name == std::string::npos) return -1;
  // After the name: state (field 3) ... utime (14) and stime (15).
  unsigned long long user = 0, system = 0;
  if (std::sscanf(stat.c_str() + name + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                  &system) != 2)
    return -1;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The process's share of one core over the measuring time, in percent.
double CpuPercent(const std::string& pid) {
  const double before = ProcessSeconds(pid);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(kMeasureSeconds));
  const double after = ProcessSeconds(pid);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return before < 0 || after < 0 ? -1 : 100.0 * (after - before) / wall;
}

bool SinkPlays(const std::string& sinkFile) {
  const size_t first = testsupport::ReadFileBytes(sinkFile).size();
  return testsupport::WaitUntil([&] { return testsupport::ReadFileBytes(sinkFile).size() > first + 44100 * 4; },
                                kBoundMs);
}

// zimbrel2 playing the file with its main window open; -1 when it did not get there.
double WithTheWindow(BenchmarkStage& stage, const std::string& mp3) {
  testsupport::ScopedEnv display{"DISPLAY", stage.server.DisplayName().c_str()};
  testsupport::ServerView view(stage.server.DisplayName());
  std::remove(stage.sinkFile.c_str());
  testsupport::ChildProcess child;
  if (!child.Start({stage.app + "/zimbrel2", mp3})) return -1;
  unsigned long main = 0;
  testsupport::WaitUntil(
      [&] {
        for (unsigned long window : view.TopWindows())
          if (view.Facts(window).viewable && view.TextProperty(window, "WM_CLASS").rfind("tovrin", 0) == 0 &&
              view.TextProperty(window, "WM_NAME").find("[playing]") != std::string::npos)
            main = window;
        return main != 0;
      },
      kBoundMs);
  double percent = -1;
  if (main && SinkPlays(stage.sinkFile)) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    percent = CpuPercent(std::to_string(child.Pid()));
  }
  if (main) view.AskToClose(main);
  if (child.Wait(kBoundMs) != 0) child.Stop();
  return percent;
}

// The media core alone, in this process, playing the file; -1 when it could not.
double WithoutAWindow(BenchmarkStage& stage, const std::string& mp3) {
  std::remove(stage.sinkFile.c_str());
  // The framework this process binds: the build's, as the program's launcher finds it beside itself.
  testsupport::ScopedEnv framework{"QOR_SHARED_PATH", ZB_QOR_SO};
  if (!QorClient::Attach(nullptr, nullptr)) return -1;
  double percent = -1;
  QorPtr<IMediaCore> core;
  if (QorClient::CreateInstance(CLSID_MediaCore, IID_MediaCore, core.Out(), nullptr) == 0 && core) {
    const TString<unsigned short> name = testsupport::Wide("default");
    core->GetPlaylistManager()->Manipulate(name, true);
    core->GetPlayerManager()->Manipulate(name, true);
    IPlayer* player = nullptr;
    IPlaylist* playlist = nullptr;
    core->GetPlayerManager()->Find(name, &player);
    core->GetPlaylistManager()->Find(name, &playlist);
    if (player && playlist) {
      PlaylistItemInfoList items;
      PlaylistItemInfo entry;
      entry.SetUrl(testsupport::Wide("file://" + mp3));
      items.Append(entry);
      playlist->AddItems(items, kAfterLast, nullptr);
      player->SetAssociatedPlaylist(playlist);
      if (player->Play(PlayerCall::kWait) >= 0 && SinkPlays(stage.sinkFile)) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        percent = CpuPercent("self");
      }
      player->Stop(PlayerCall::kWait);
    }
    if (player) player->Release();
    if (playlist) playlist->Release();
    core->Shutdown();
  }
  core.Reset();
  QorClient::Detach();
  return percent;
}

void PlaybackCpu(benchmark::State& state) {
  static BenchmarkStage stage;
  if (!stage.ok) return state.SkipWithError("no X server");
  const std::string wav = stage.home.dir + "/tone.wav";
  const std::string mp3 = stage.home.dir + "/A title far longer than the display of the main window shows.mp3";
  if (std::system(("sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth " + std::to_string(kMediaSeconds) +
                   " sine 300-900 sine 440 vol 0.5 && lame --quiet -b 128 '" + wav + "' '" + mp3 + "'")
                      .c_str()) != 0)
    return state.SkipWithError("sox or lame failed");
  double ours = -1, reference = -1;
  for (auto _ : state) {
    ours = WithTheWindow(stage, mp3);
    reference = WithoutAWindow(stage, mp3);
  }
  if (ours < 0) return state.SkipWithError("zimbrel2 did not play the file with its window open");
  if (reference < 0) return state.SkipWithError("the media core did not play the file");
  state.counters["ours_pct"] = ours;
  state.counters["reference_pct"] = reference;
  state.counters["window_pct"] = ours - reference;
  std::printf("CPU while playing a 128 kbit/s MP3: %.2f %% of a core with the main window open and the title "
              "scrolling; %.2f %% for the same core playing it without a window (%.2f above)\n",
              ours, reference, ours - reference);
}

BENCHMARK(PlaybackCpu)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
