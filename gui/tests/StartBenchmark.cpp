// From process start to the first frame of the default skin's "main", beside the least a program
// does to show a window of the same size, by turns in the same run on the same private X server.
//   StartToFirstFrame: zimbrel2 started from an installation of its own (the program, the build's
//     libraries beside it, the installed data) until its "main" is mapped and its volume bar's
//     orange fill is on the screen; beside it gui_minimal_argb_window (one 440 x 150 ARGB window
//     filled with the same orange) until its pixel there shows the colour. Both are then asked to
//     close as a window manager asks and waited for, outside the times.
//     Counters: ours_ms and reference_ms per start, ratio (ours / reference in time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "gui/tests/BenchmarkStage.h"
#include "testsupport/Bounded.h"
#include "testsupport/TestSupport.h"
#include "testsupport/x11/ChildProcess.h"
#include "testsupport/x11/ServerView.h"
#include "zb_test_paths.h"

namespace {

constexpr uint32_t kBoundMs = 60000;
// A point of the volume bar's orange fill in "main", the last of the controls the skin draws over
// its panel: the first frame is whole once it is there.
constexpr int kProbeX = 400;
constexpr int kProbeY = 110;
// The size of "main" and of the reference's window: the launcher's splash, a window of the same
// class, is another size.
constexpr int kWidth = 440;
constexpr int kHeight = 150;

bool Orange(uint32_t argb) { return ((argb >> 16) & 0xFF) > 0xC0 && (argb & 0xFF) < 0x80; }

// Seconds from the program's start until its window of that class shows the probe's colour; the
// program is then closed and waited for. Negative when it never got there.
double StartToFrame(BenchmarkStage& stage, const std::vector<std::string>& argv, const std::string& windowClass) {
  testsupport::ScopedEnv display{"DISPLAY", stage.server.DisplayName().c_str()};
  testsupport::ServerView view(stage.server.DisplayName());
  testsupport::ChildProcess child;
  const auto start = std::chrono::steady_clock::now();
  if (!child.Start(argv)) return -1;
  unsigned long shown = 0;
  testsupport::WaitUntil(
      [&] {
        for (unsigned long window : view.TopWindows()) {
          const testsupport::WindowFacts facts = view.Facts(window);
          if (!facts.viewable || facts.width != kWidth || facts.height != kHeight ||
              view.TextProperty(window, "WM_CLASS").rfind(windowClass, 0) != 0)
            continue;
          const testsupport::ServerImage image = view.Image(window, {kProbeX, kProbeY, 1, 1});
          if (image.width == 1 && Orange(image.Argb(0, 0))) shown = window;
        }
        return shown != 0;
      },
      kBoundMs);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (shown) view.AskToClose(shown);
  if (child.Wait(kBoundMs) != 0) {
    child.Stop();
    return -1;
  }
  return shown ? seconds : -1;
}

void StartToFirstFrame(benchmark::State& state) {
  static BenchmarkStage stage;
  if (!stage.ok) return state.SkipWithError("no X server");
  const std::vector<std::string> ours{stage.app + "/zimbrel2"};
  const std::vector<std::string> reference{ZB_GUI_MINIMAL_ARGB_WINDOW_EXE, std::to_string(kWidth),
                                          std::to_string(kHeight)};
  // The first start writes the settings and the interface cache; what is timed is a start as a
  // user makes it every day.
  if (StartToFrame(stage, ours, "tovrin") < 0) return state.SkipWithError("zimbrel2 showed no frame");
  double oursSeconds = 0, referenceSeconds = 0;
  bool failed = false;
  for (auto _ : state) {
    const double a = StartToFrame(stage, ours, "tovrin");
    const double b = StartToFrame(stage, reference, "reference");
    failed |= a < 0 || b < 0;
    oursSeconds += a;
    referenceSeconds += b;
  }
  if (failed) return state.SkipWithError("a start showed no frame");
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1e3 * oursSeconds / n;
  state.counters["reference_ms"] = 1e3 * referenceSeconds / n;
  state.counters["ratio"] = referenceSeconds > 0 ? oursSeconds / referenceSeconds : 0;
}

BENCHMARK(StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
