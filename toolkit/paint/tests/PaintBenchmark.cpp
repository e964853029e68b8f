// An incremental paint pass beside a full repaint of the same window, in the same run: a 640 x 480
// plain window under a private X server with an opaque background and 200 overlapping elements (one
// in four transparent) that fill themselves with a colour. Each round on the window's own thread:
// three elements are invalidated and the pass paints what that made dirty (ours: incremental_us),
// then the whole window is painted again (the reference: full_us). ratio is full / incremental
// (above 1: the incremental pass is that many times faster). The screen copy is not part of either.
//
// The program runs as one test of the window suites' test bed (the private server, the framework,
// the GUI loop on the main thread), which runs the benchmarks while the window is open.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "testsupport/toolkit/PaintingKind.h"
#include "toolkit/element/Element.h"
#include "toolkit/paint/tests/PaintTestBed.h"
#include "toolkit/paint/WindowPainter.h"
#include "toolkit/window/tests/WindowTestBed.h"

namespace {

using painttest::Attach;
using painttest::NewPainting;
using testsupport::PaintingKind;

constexpr int kElements = 200;
constexpr int kColumns = 20;
constexpr int kCellWidth = 32, kCellHeight = 48;
constexpr int kWidth = 640, kHeight = 480;
constexpr int kDirty[] = {17, 93, 150};

windowtest::TopWindow* g_window = nullptr;
std::vector<PaintingKind*> g_elements;

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}



void BM_IncrementalPassBesideFullRepaint(benchmark::State& state) {
  Window* window = g_window->Impl();
  WindowPainter& painter = window->OwnPainter();
  double incremental = 0, full = 0;
  // On the window's thread, between its passes: nothing else paints meanwhile.
  windowtest::OnWindowThread(g_window->Face(), [&] {
    Region update(RegionLocking::None);
    uint32_t now = window->LastPassTime();
    for (auto _ : state) {
      auto began = std::chrono::steady_clock::now();
      for (int i : kDirty) painter.Invalidate(Element::From(g_elements[i]), nullptr, 0, 0);
      benchmark::DoNotOptimize(painter.Paint(++now, false, &update));
      incremental += Seconds(began);
      update.Clear();
      began = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(painter.Paint(++now, true, &update));
      full += Seconds(began);
    }
  });
  const double n = static_cast<double>(state.iterations());
  state.counters["incremental_us"] = incremental / n * 1e6;
  state.counters["full_us"] = full / n * 1e6;
  state.counters["ratio"] = full / incremental;
}
BENCHMARK(BM_IncrementalPassBesideFullRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

TEST(PaintBenchmark, IncrementalPassAndFullRepaint) {
  windowtest::WithGuiLoop([&] {
    windowtest::TopWindow window(false, true, nullptr, nullptr, TRect{0, 0, kWidth, kHeight});
    ASSERT_TRUE(window.Attached());
    PaintingKind* background = NewPainting(0xFF202020);
    ASSERT_TRUE(Attach(background, window.Root(), TRect{0, 0, kWidth, kHeight}, 0));
    for (int i = 0; i < kElements; ++i) {
      const int x = (i % kColumns) * kCellWidth, y = (i / kColumns) * kCellHeight;
      const bool glass = i % 4 == 3;
      PaintingKind* e = NewPainting(glass ? 0x80FFFFFF : 0xFF000000u | (0x010305u * static_cast<uint32_t>(i)));
      // Each overlaps its right and lower neighbours by 8 pixels.
      ASSERT_TRUE(Attach(e, background, TRect{x, y, x + kCellWidth + 8, y + kCellHeight + 8},
                         glass ? static_cast<uint32_t>(kFlagTransparent) : 0));
      g_elements.push_back(e);
    }
    windowtest::OnWindowThread(window.Face(), [] {});
    ASSERT_NE(0u, window.Handle());
    g_window = &window;
    benchmark::RunSpecifiedBenchmarks();
    g_window = nullptr;
    window.Close();
    for (PaintingKind* e : g_elements) e->Release();
    g_elements.clear();
    background->Release();
  });
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  benchmark::Initialize(&argc, argv);
  return RUN_ALL_TESTS();
}
