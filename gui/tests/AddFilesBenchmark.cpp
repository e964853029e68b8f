// Adding 10,000 dropped paths through the GUI object's add-files queue (the worker fills a
// temporary playlist through the loader manager and copies it into playlist "default" once), beside
// adding the same 10,000 entries straight to the playlist engine in one AddItems call, in the same
// iteration. Printed as milliseconds per run and as a ratio, reference / ours (above 1 is faster
// than the reference). The reference checks no path and resolves nothing: it is the floor of the
// work.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "gui/tests/GuiObjectFixture.h"
#include "testsupport/BoundSuite.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPaths = 10000;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

struct Setup {
  testsupport::ScopedTempDir dir;
  StringArrayW paths;
  PlaylistItemInfoList records;
  std::unique_ptr<guitest::GuiObjectFixture> app;

  Setup() {
    setenv("XDG_CONFIG_HOME", (dir.dir + "/config").c_str(), 1);
    if (!testsupport::BindTestConfiguration()) std::abort();
    fs::create_directories(dir.dir + "/drop");
    for (int i = 0; i < kPaths; ++i) {
      const std::string path = dir.dir + "/drop/" + std::to_string(i) + ".wav";
      testsupport::WriteFileBytes(path, "RIFF");
      paths.Append(testsupport::Wide(path));
      records.AppendNew()->SetUrl(testsupport::Wide("file://" + path));
    }
    app = std::make_unique<guitest::GuiObjectFixture>(dir.dir);
    if (!app->started) std::abort();
  }
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

void BM_DroppedPaths(benchmark::State& state) {
  Setup& setup = Shared();
  QorPtr<IPlaylist> target = setup.app->Playlist();
  setup.app->services.player->Core()->GetPlaylistManager()->Manipulate(testsupport::Wide("reference"), true);
  QorPtr<IPlaylist> reference = setup.app->Playlist("reference");
  double ours = 0, floor = 0;
  for (auto _ : state) {
    target->RemoveAll();
    reference->RemoveAll();
    Clock::time_point start = Clock::now();
    setup.app->Gui().QueueFiles(W(u"default"), setup.paths, kAddFilesAppend, false);
    while (target->GetCount() < kPaths) std::this_thread::yield();
    ours += Seconds(start);
    start = Clock::now();
    reference->AddItems(setup.records, kNoUID, nullptr);
    while (reference->GetCount() < kPaths) std::this_thread::yield();
    floor += Seconds(start);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1000 * ours / runs;
  state.counters["reference_ms"] = 1000 * floor / runs;
  state.counters["ratio"] = floor / ours;
}

BENCHMARK(BM_DroppedPaths)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace


