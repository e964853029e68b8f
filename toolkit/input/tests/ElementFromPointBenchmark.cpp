// Hit testing speed beside plain C++ in the same run: ElementFromPoint of a window with 500 elements
// (25 x 20 children of 24 x 22 pixels over a root, each answering its own hit test) for a pointer
// moving over it, beside a plain loop over the same 500 rectangles from the top that finds the
// first one holding the point. Each figure is the mean per move, in nanoseconds; ratio is the
// reference's time / ours (above 1 is faster). The window runs under a private X server, its GUI
// loop on the main thread, the benchmarks on a worker.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "framework/foundation/QorClient.h"
#include "framework/foundation/BasicErrors.h"
#include "testsupport/Bounded.h"
#include "testsupport/TestSupport.h"
#include "testsupport/x11/XvfbServer.h"
#include "toolkit/IElement.h"
#include "toolkit/IWindow.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/TovrinFactory.h"
#include "toolkit/loop/Toolkit.h"
#include "zb_test_paths.h"

namespace {

constexpr int kColumns = 25, kRows = 20, kCell = 24, kCellHeight = 22;
constexpr int kWidth = kColumns * kCell, kHeight = kRows * kCellHeight;
constexpr int kMoves = 1000;

IElement* NewElement() {
  static const ComponentClass kRow{CLSID_Tovrin, "tovrin", nullptr, &CreateTovrinObject};
  void* out = nullptr;
  return CreateTovrinObject(kRow, IID_Element, &out, nullptr) == kOk ? static_cast<IElement*>(out) : nullptr;
}

bool Attach(IElement* e, IElement* parent, TRect rect) {
  ElementEvent record{};
  record.parent = parent;
  record.rect = rect;
  record.flags = kFlagVisible;
  record.attachFlags = parent ? 5 : 0;  // each child above those before it
  return e->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0);
}

struct Scene {
  IElement* root = nullptr;
  std::vector<IElement*> children;
  std::vector<TRect> rects;
  IWindow* window = nullptr;
  std::vector<TPoint> moves;
} g_scene;

void BM_ElementFromPoint(benchmark::State& state) {
  Scene& s = g_scene;
  double ours = 0, theirs = 0;
  int64_t found = 0, n = 0;
  for (auto _ : state) {
    auto from = std::chrono::steady_clock::now();
    for (const TPoint& p : s.moves) {
      TPoint local{0, 0};
      uint32_t hit = 0;
      if (IElement* e = s.window->ElementFromPoint(&p, nullptr, false, &local, 0, &hit, false, 0)) {
        ++found;
        e->Release();
      }
    }
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    from = std::chrono::steady_clock::now();
    for (const TPoint& p : s.moves) {
      for (size_t i = s.rects.size(); i-- > 0;) {
        const TRect& r = s.rects[i];
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
          benchmark::DoNotOptimize(i);
          break;
        }
      }
    }
    theirs += std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    n += static_cast<int64_t>(s.moves.size());
  }
  state.counters["ours_ns"] = ours / static_cast<double>(n) * 1e9;
  state.counters["rect_loop_ns"] = theirs / static_cast<double>(n) * 1e9;
  state.counters["ratio"] = theirs / ours;
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(n);
}
BENCHMARK(BM_ElementFromPoint);

bool BuildScene() {
  Scene& s = g_scene;
  s.root = NewElement();
  if (!s.root || !Attach(s.root, nullptr, TRect{0, 0, kWidth, kHeight})) return false;
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column) {
      const TRect rect{column * kCell, row * kCellHeight, (column + 1) * kCell, (row + 1) * kCellHeight};
      IElement* e = NewElement();
      if (!e || !Attach(e, s.root, rect)) return false;
      s.children.push_back(e);
      s.rects.push_back(rect);
    }
  s.window = reinterpret_cast<IWindow*>(s.root->QueryInfo(kInfoWindow, nullptr, 0));
  if (!s.window) return false;
  // A diagonal sweep and back, as a pointer crossing the window.
  for (int i = 0; i < kMoves; ++i) {
    const int t = i < kMoves / 2 ? i : kMoves - 1 - i;
    s.moves.push_back(TPoint{t * (kWidth - 1) / (kMoves / 2), (t * 7) % kHeight});
  }
  // Ready once the last child is found where it lies.
  const TPoint last{kWidth - 2, kHeight - 2};
  return testsupport::WaitUntil([&] {
    IElement* e = s.window->ElementFromPoint(&last, nullptr, false, nullptr, 0, nullptr, false, 0);
    if (e) e->Release();
    return e == s.children.back();
  });
}

void TearDownScene() {
  Scene& s = g_scene;
  s.root->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0);
  if (s.window) {
    s.window->WaitForThread();
    s.window->Release();
  }
  for (IElement* e : s.children) e->Release();
  s.root->Release();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (testsupport::StartProgramServer(kWidth + 40, kHeight + 40).empty()) return 1;
  setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
  setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
  if (!QorClient::Attach(nullptr, nullptr)) return 1;
  Toolkit& loop = ToolkitContext::Instance().Loop();
  if (loop.Init(0) != kOk) return 1;
  constexpr int kDone = -0x5EED;
  int status = 0;
  std::thread worker([&] {
    if (BuildScene())
      benchmark::RunSpecifiedBenchmarks();
    else
      status = 1;
    TearDownScene();
    testsupport::WaitUntil([] { return ToolkitContext::Instance().Windows().Count() == 0; });
    loop.Quit(kDone);
  });
  while (loop.Run() != kDone) {
  }
  worker.join();
  benchmark::Shutdown();
  QorClient::Detach();
  return status;
}
