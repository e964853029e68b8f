// The rotated bilinear copy in Mpixel/s: a 320 x 240 source turned by 30 degrees and magnified
// 3.3 times onto 640 x 480 pixels, every destination pixel sampling inside the source, span by
// span as the transformed copy draws it (each pixel its own row pair): the generated routine, the
// portable kernel and pixman (a rotation and scaling transform with the bilinear filter), all three
// by turns within every iteration; as it is (SRC) and by the source's alpha (OVER). Ratios above 1
// are faster.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "surface/generated/GeneratedSpans.h"
#include "surface/kernels/BlendKernels.h"
#include "surface/kernels/SpanKernels.h"

using namespace blend;

namespace {

constexpr int kWidth = 640, kHeight = 480, kSourceWidth = 320, kSourceHeight = 240;
constexpr uint32_t kSse = 0xC000000;

// One destination pixel to the right moves the source coordinates by (c, n), one row down by
// (-n, c); the destination's centre samples the source's.
struct Rotation {
  int64_t c, n, u0, v0;
  Rotation() {
    const double k = 0.3 * 65536, angle = M_PI / 6;
    c = static_cast<int64_t>(k * std::cos(angle));
    n = static_cast<int64_t>(k * std::sin(angle));
    u0 = (int64_t{kSourceWidth / 2} << 16) - c * (kWidth / 2) + n * (kHeight / 2);
    v0 = (int64_t{kSourceHeight / 2} << 16) - n * (kWidth / 2) - c * (kHeight / 2);
  }
};

struct Images {
  std::vector<uint32_t> source, dest;
  Images() : source(kSourceWidth * kSourceHeight), dest(kWidth * kHeight) {
    std::mt19937 rng(7);
    for (uint32_t& s : source) s = rng();
    for (uint32_t& d : dest) d = rng();
  }
};

Images& TheImages() {
  static Images images;
  return images;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

double OursOnce(uint32_t pf, bool generated) {
  Images& im = TheImages();
  const Rotation r;
  const uint32_t af = kSampleBilinear | (generated ? kSse : 0);
  KernelState state{};
  SetupKernelConstants(pf, af, 255, &state.constants);
  span::SampledArgs a{0, 0, r.c, r.n, 0, 0, nullptr, im.source.data(), kSourceWidth, kSourceWidth, kSourceHeight};
  const Clock::time_point start = Clock::now();
  for (int y = 0; y < kHeight; ++y) {
    a.u = r.u0 - r.n * y;
    a.v = r.v0 + r.c * y;
    const span::SpanHead head{pf, af, &im.dest[static_cast<size_t>(y) * kWidth], 255, nullptr, 0, &state};
    if (!generated || !DrawSampledSpan(head, a, kWidth)) span::SampledSpan(head, a, kWidth);
  }
  return Seconds(start);
}

double PixmanOnce(pixman_op_t op) {
  Images& im = TheImages();
  const Rotation r;
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, im.dest.data(), kWidth * 4);
  pixman_image_t* s =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kSourceWidth, kSourceHeight, im.source.data(), kSourceWidth * 4);
  const pixman_fixed_t c = static_cast<pixman_fixed_t>(r.c), n = static_cast<pixman_fixed_t>(r.n);
  pixman_transform_t rotation = {{{c, -n, static_cast<pixman_fixed_t>(r.u0)},
                                  {n, c, static_cast<pixman_fixed_t>(r.v0)},
                                  {0, 0, pixman_fixed_1}}};
  pixman_image_set_transform(s, &rotation);
  pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  const Clock::time_point start = Clock::now();
  pixman_image_composite32(op, s, nullptr, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
  const double t = Seconds(start);
  pixman_image_unref(s);
  pixman_image_unref(d);
  return t;
}

void Run(benchmark::State& state, uint32_t pf, pixman_op_t op) {
  static const bool made = [] {
    CreateDrawingRoutineCaches();
    return true;
  }();
  (void)made;
  double generated = 0, portable = 0, pixman = 0;
  for (auto _ : state) {
    generated += OursOnce(pf, true);
    portable += OursOnce(pf, false);
    pixman += PixmanOnce(op);
  }
  const double mp = static_cast<double>(kWidth) * kHeight * static_cast<double>(state.iterations()) / 1e6;
  state.counters["generated_Mpps"] = mp / generated;
  state.counters["portable_Mpps"] = mp / portable;
  state.counters["pixman_Mpps"] = mp / pixman;
  state.counters["gen_vs_pixman"] = pixman / generated;
  state.counters["gen_vs_portable"] = portable / generated;
}

void BM_RotatedBilinearCopy(benchmark::State& s) { Run(s, kOpCopy | 0xF, PIXMAN_OP_SRC); }
void BM_RotatedBilinearSrcAlpha(benchmark::State& s) { Run(s, kOpCopy | 0xF | kSrcAlpha, PIXMAN_OP_OVER); }

BENCHMARK(BM_RotatedBilinearCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotatedBilinearSrcAlpha)->Unit(benchmark::kMillisecond);

}  // namespace
