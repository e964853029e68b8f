// Region speed beside pixman's regions on the same rectangles in the same run: union, subtraction
// and intersection of two regions of 10, 100 and 1000 spans (a grid of squares and the same grid
// moved by half a square), printed per operation for both and as a ratio (pixman's time / ours;
// above 1 is faster). Ours copies the first region before combining in place, pixman writes a new
// region. Also a 64-vertex polygon region, and the round trip of a call posted to the GUI thread
// beside a plain mutex and condition-variable hand-over between two threads.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "toolkit/ToolkitContext.h"
#include "toolkit/regions/Region.h"

namespace {

// n squares of 6 x 6 on a pitch of 8, ten to a row.
std::vector<TRect> Grid(int n, int shift) {
  std::vector<TRect> rects;
  for (int i = 0; i < n; ++i) {
    int x = (i % 10) * 8 + shift, y = (i / 10) * 8 + shift;
    rects.push_back(TRect{x, y, x + 6, y + 6});
  }
  return rects;
}

void Fill(Region& r, const std::vector<TRect>& rects) {
  for (const TRect& t : rects) r.CombineRect(&t, kRegionUnion);
}

void Fill(pixman_region32_t* r, const std::vector<TRect>& rects) {
  std::vector<pixman_box32_t> boxes;
  for (const TRect& t : rects) boxes.push_back(pixman_box32_t{t.left, t.top, t.right, t.bottom});
  pixman_region32_init_rects(r, boxes.data(), static_cast<int>(boxes.size()));
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

using PixmanOp = pixman_bool_t (*)(pixman_region32_t*, const pixman_region32_t*, const pixman_region32_t*);

void Combine(benchmark::State& state, int op, PixmanOp theirsOp) {
  const int spans = static_cast<int>(state.range(0));
  Region a(RegionLocking::Locked), b(RegionLocking::Locked), work(RegionLocking::Locked);
  Fill(a, Grid(spans, 0));
  Fill(b, Grid(spans, 3));
  pixman_region32_t pa, pb;
  Fill(&pa, Grid(spans, 0));
  Fill(&pb, Grid(spans, 3));
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    work.Assign(&a);
    benchmark::DoNotOptimize(work.Combine(&b, 0, 0, op));
    ours += Seconds(start);
    start = std::chrono::steady_clock::now();
    pixman_region32_t dst;
    pixman_region32_init(&dst);
    benchmark::DoNotOptimize(theirsOp(&dst, &pa, &pb));
    pixman_region32_fini(&dst);
    theirs += Seconds(start);
  }
  pixman_region32_fini(&pa);
  pixman_region32_fini(&pb);
  double n = static_cast<double>(state.iterations());
  state.counters["ours_us"] = ours / n * 1e6;
  state.counters["pixman_us"] = theirs / n * 1e6;
  state.counters["ratio"] = theirs / ours;
}

void BM_Union(benchmark::State& s) { Combine(s, kRegionUnion, &pixman_region32_union); }
void BM_Subtract(benchmark::State& s) { Combine(s, kRegionSubtract, &pixman_region32_subtract); }
void BM_Intersect(benchmark::State& s) { Combine(s, kRegionIntersect, &pixman_region32_intersect); }
BENCHMARK(BM_Union)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_Subtract)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_Intersect)->Arg(10)->Arg(100)->Arg(1000);

// A 64-pointed star of radius 40 to 100.
void BM_Polygon64(benchmark::State& state) {
  std::vector<TPointF> star;
  for (int i = 0; i < 64; ++i) {
    double a = i * 2 * M_PI / 64, r = i % 2 ? 40 : 100;
    star.push_back(TPointF{120 + r * std::cos(a), 120 + r * std::sin(a)});
  }
  Region r(RegionLocking::Locked);
  for (auto _ : state) benchmark::DoNotOptimize(r.SetPolygon(star.data(), 64));
  state.counters["spans"] = r.Count();
}
BENCHMARK(BM_Polygon64);

// The GUI loop on a thread of its own; each iteration runs an empty call there and waits for it.
void BM_PostedCallRoundTrip(benchmark::State& state) {
  Toolkit& toolkit = ToolkitContext::Instance().Loop();
  std::thread gui([&] {
    toolkit.Init(0);
    toolkit.Run();
  });
  while (!toolkit.IsInitialised()) std::this_thread::yield();
  double ours = 0, theirs = 0;
  std::mutex lock;
  std::condition_variable wake;
  int asked = 0, done = 0;
  bool stop = false;
  std::thread plain([&] {
    std::unique_lock<std::mutex> guard(lock);
    while (!stop) {
      wake.wait(guard, [&] { return stop || asked > done; });
      if (asked > done) ++done, wake.notify_all();
    }
  });
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    toolkit.RunOnGuiThread([] {}, 10000);
    ours += Seconds(start);
    start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> guard(lock);
    ++asked;
    wake.notify_all();
    wake.wait(guard, [&] { return done == asked; });
    theirs += Seconds(start);
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    stop = true;
  }
  wake.notify_all();
  plain.join();
  toolkit.Quit(0);
  gui.join();
  double n = static_cast<double>(state.iterations());
  state.counters["ours_us"] = ours / n * 1e6;
  state.counters["condvar_us"] = theirs / n * 1e6;
  state.counters["ratio"] = theirs / ours;
}
BENCHMARK(BM_PostedCallRoundTrip)->Iterations(20000);

}  // namespace
