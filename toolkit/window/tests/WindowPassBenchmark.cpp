// The window thread beside plain C++ in the same run, under a private X server:
//   BM_AnimatedPass: one pass over 100 elements, each moving and growing through a linear
//     interpolation callback (a pixel or two a pass, so that every pass changes every element's
//     geometry, its region and its notifications with it): the requests' part of each pass as the thread logs it (stepping,
//     applying the deltas, the final steps, the notifications; ours_ns, the manual time), beside the
//     same 100 interpolations and geometry updates in a plain loop over structs (loop_ns); pass_ns
//     is the whole pass, with its GUI request; ratio is loop_ns / ours_ns.
//   BM_Pacing: passes paced at 60 frames a second for 3 s: their mean period (period_ms) beside the
//     rate's (rate_ms), what GetFrameRate reads then (fps), and the processor time the idle thread
//     uses over the next 2 s (idle_cpu_ns).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "platform/Event.h"
#include "platform/MilliClock.h"
#include "testsupport/TestSupport.h"
#include "testsupport/toolkit/Interpolation.h"
#include "testsupport/toolkit/PassLog.h"
#include "testsupport/x11/XvfbServer.h"
#include "toolkit/IElement.h"
#include "toolkit/IWindow.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/TovrinFactory.h"
#include "toolkit/window/Window.h"
#include "zb_test_paths.h"

namespace {

constexpr int kElements = 100;
constexpr int kLoopRuns = 1000;
constexpr int kLoopEnded = -0x5EED;
// Long enough for the timed passes (120 at 60 a second), short enough that every pass moves each
// element by a pixel or two: a pass that changes no geometry would skip the work measured.
constexpr int32_t kChangeMs = 5000;

// The process's toolkit: a private X server, the framework bound to the benchmark's configuration,
// the GUI loop on a thread of its own until the program ends.
class Gui {
 public:
  static Gui& Get() {
    static Gui gui;
    return gui;
  }
  bool Ready() const { return m_ready; }
  ~Gui() {
    if (m_thread.joinable()) {
      ToolkitContext::Instance().Loop().Quit(kLoopEnded);
      m_thread.join();
    }
    ToolkitContext::Instance().Windows().ClearGlobalProperties();
    if (m_bound) QorClient::Detach();
  }

 private:
  Gui() {
    if (testsupport::StartProgramServer(640, 480, 24).empty()) return;
    setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    if (!(m_bound = QorClient::Attach(nullptr, nullptr))) return;
    platform::Event started{platform::EventReset::Manual};
    bool initialised = false;
    m_thread = std::thread([&] {
      Toolkit& loop = ToolkitContext::Instance().Loop();
      initialised = loop.Init(0) == kOk;
      started.Set();
      if (!initialised) return;
      // A last window's end ends a run of the loop too.
      while (loop.Run() != kLoopEnded) {
      }
    });
    started.Wait(platform::kInfinite);
    m_ready = initialised;
  }
  std::thread m_thread;
  bool m_bound = false;
  bool m_ready = false;
};

IElement* NewElement() {
  static const ComponentClass kRow{CLSID_Tovrin, "tovrin", nullptr, &CreateTovrinObject};
  void* out = nullptr;
  CreateTovrinObject(kRow, IID_Element, &out, nullptr);
  return static_cast<IElement*>(out);
}

// A call run on the window's thread and waited for: everything asked before it was worked on.
class Barrier final : public IPostedCall {
 public:
  int QueryInterface(const Guid&, void** out, bool, void*) override {
    if (out) *out = nullptr;
    return kErrUnknownType;
  }
  int AddRef() override { return ++m_refs; }
  int Release() override { return --m_refs; }
  void RunPosted(intptr_t) override { m_done.Set(); }
  static bool Pass(IWindow* window) {
    Barrier b;
    if (window->PostCall(&b, 0, 0, 0) != 1) return false;
    const bool ran = b.m_done.Wait(10000);
    // The window lets go of the call after it ran (this one lives on the stack).
    while (b.m_refs.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ran;
  }

 private:
  std::atomic<int> m_refs{0};
  platform::Event m_done{platform::EventReset::Manual};
};

// A hidden top-level window of a root and its children.
struct Tree {
  explicit Tree(int children) {
    ElementEvent record{};
    record.rect = TRect{0, 0, 800, 600};
    if (!root->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0)) return;
    window = reinterpret_cast<IWindow*>(root->QueryInfo(kInfoWindow, nullptr, 0));
    impl = Window::Resolve(window);
    if (impl) impl->Release();  // the face's reference keeps it
    for (int i = 0; i < children; ++i) {
      IElement* child = NewElement();
      record = ElementEvent{};
      record.parent = root;
      record.flags = kFlagVisible;
      record.rect = TRect{(i % 10) * 40, (i / 10) * 40, (i % 10) * 40 + 10, (i / 10) * 40 + 10};
      child->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0);
      this->children.push_back(child);
    }
    Barrier::Pass(window);
  }
  ~Tree() {
    if (window) {
      root->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0);
      window->WaitForThread();
      window->Release();
    }
    for (IElement* child : children) child->Release();
    root->Release();
  }
  IElement* root = NewElement();
  IWindow* window = nullptr;
  Window* impl = nullptr;
  std::vector<IElement*> children;
};

// Element i's change: 600 px right, 300 down, from 10 x 10 to 60 x 60.
ElementChange ChangeOf(int i, int32_t x, int32_t y) {
  ElementChange change{};
  change.start.x = x;
  change.start.y = y;
  change.start.width = change.start.height = 10;
  change.target.x = x + 600;
  change.target.y = y + 300;
  change.target.width = change.target.height = 60;
  change.callback = &testsupport::LinearCallback;
  change.userData = i;
  return change;
}

// The reference: the same interpolation and geometry update over plain structs.
struct Plain {
  ElementGeometry current;
  ElementChange change;
};
void StepPlain(std::vector<Plain>& items, double t) {
  for (Plain& p : items) {
    const ElementChange& c = p.change;
    int32_t start[12] = {c.start.x, c.start.y, c.start.width, c.start.height, 0, 0, 0, 0, 0, 0, 0, 0};
    int32_t target[12] = {c.target.x, c.target.y, c.target.width, c.target.height, 0, 0, 0, 0, 0, 0, 0, 0};
    int32_t out[12];
    c.callback(out, start, target, 12, t, c.userData);
    ElementGeometry& g = p.current;
    const int32_t dx = out[0] - g.x, dy = out[1] - g.y, dw = out[2] - g.width, dh = out[3] - g.height;
    g.x += dx;
    g.y += dy;
    g.edges.left += dx;
    g.edges.right += dx + dw;
    g.edges.top += dy;
    g.edges.bottom += dy + dh;
    g.width += dw;
    g.height += dh;
  }
}

void BM_AnimatedPass(benchmark::State& state) {
  if (!Gui::Get().Ready()) return state.SkipWithError("no X server or toolkit");
  testsupport::PassLogFile log;
  Tree tree(kElements);
  if (!tree.impl) return state.SkipWithError("the window did not open");
  std::vector<Plain> plain(kElements);
  for (int i = 0; i < kElements; ++i) {
    const int32_t x = (i % 10) * 40, y = (i / 10) * 40;
    ElementChange change = ChangeOf(i, x, y);
    plain[i] = Plain{ElementGeometry{x, y, 0, 0, 10, 10, 10, 10, TRect{x, y, x + 10, y + 10}, {0, 0, 0, 0}}, change};
    tree.children[i]->HandleEvent(kChangePosition | kChangeSize, 0, kChangeMs, &change, nullptr, 0, 0);
  }
  const uint32_t thread = tree.impl->ThreadId();
  // The passes from the second on (the first takes the requests up).
  size_t next = log.Passes(thread).size() + 1;
  double ours = 0, whole = 0;
  for (auto _ : state) {
    std::vector<testsupport::LoggedPass> passes;
    while ((passes = log.Passes(thread)).size() <= next) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const testsupport::LoggedPass& pass = passes[next++];
    state.SetIterationTime(static_cast<double>(pass.requestsNs) * 1e-9);
    ours += static_cast<double>(pass.requestsNs);
    whole += static_cast<double>(pass.tookNs);
  }
  auto start = std::chrono::steady_clock::now();
  for (int run = 0; run < kLoopRuns; ++run) StepPlain(plain, (run + 1) / (kLoopRuns + 1.0));
  const double loop = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                      kLoopRuns;
  benchmark::DoNotOptimize(plain.data());
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ns"] = ours / n;
  state.counters["pass_ns"] = whole / n;
  state.counters["loop_ns"] = loop;
  state.counters["ratio"] = loop / (ours / n);
}
BENCHMARK(BM_AnimatedPass)->UseManualTime()->Iterations(120)->Unit(benchmark::kMicrosecond);

void BM_Pacing(benchmark::State& state) {
  if (!Gui::Get().Ready()) return state.SkipWithError("no X server or toolkit");
  testsupport::PassLogFile log;
  Tree tree(0);
  if (!tree.impl) return state.SkipWithError("the window did not open");
  tree.window->SetDesiredFrameRate(60);
  const uint32_t thread = tree.impl->ThreadId();
  double period = 0, fps = 0, idle = 0;
  for (auto _ : state) {
    // An endless timer keeps the thread passing.
    const uint32_t from = platform::MilliClockNow();
    tree.root->HandleEvent(kEventTimer, 0, -1, nullptr, nullptr, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    fps = tree.window->GetFrameRate();
    const uint32_t to = platform::MilliClockNow();
    tree.root->CancelEvent(kEventTimer, 0, -1, nullptr, kCancelAll, nullptr, 0);
    Barrier::Pass(tree.window);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<uint32_t> times;
    for (const testsupport::LoggedPass& p : log.Passes(thread))
      if (static_cast<int32_t>(p.at - from) >= 0 && static_cast<int32_t>(to - p.at) >= 0) times.push_back(p.at);
    if (times.size() < 2) return state.SkipWithError("the thread did not pass");
    period = static_cast<double>(times.back() - times.front()) / static_cast<double>(times.size() - 1);
    const int64_t cpu = tree.impl->ThreadCpuTimeNs();
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    idle = static_cast<double>(tree.impl->ThreadCpuTimeNs() - cpu);
  }
  state.counters["period_ms"] = period;
  state.counters["rate_ms"] = 1000.0 / 60;
  state.counters["fps"] = fps;
  state.counters["idle_cpu_ns"] = idle;
}
BENCHMARK(BM_Pacing)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
