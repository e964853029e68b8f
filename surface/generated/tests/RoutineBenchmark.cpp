// Fills and copies of 640 x 480 pixels, span by span, in Mpixel/s: the generated routines, the
// portable kernels and pixman compositing the same pixels with the matching operator, all three by
// turns within every iteration (gen_vs_pixman and gen_vs_portable: speed ratios, above 1 is faster).
// COPY is SRC, INTERP by the source's alpha and PS are OVER, the saturating add with opacity is ADD
// (through a constant mask), MULTIPLY, SCREEN and OVERLAY by the source's alpha their separable
// operators; and the bilinear stretch of a 320 x 240 copy to 640 x 480 (pixman: a scaling transform
// with the bilinear filter), as it is (SRC) and by the source's alpha (OVER).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <random>
#include <vector>

#include "surface/generated/GeneratedSpans.h"
#include "surface/kernels/BlendKernels.h"
#include "surface/kernels/SpanKernels.h"

using namespace blend;

namespace {

constexpr int kWidth = 640, kHeight = 480, kPixels = kWidth * kHeight;
constexpr uint32_t kAll = 0xF, kSse = 0xC000000, kOpacityValue = 200;

constexpr int kHalfWidth = kWidth / 2, kHalfHeight = kHeight / 2;

struct Images {
  std::vector<uint32_t> source, dest, half;
  Images() : source(kPixels), dest(kPixels), half(kPixels / 4) {
    std::mt19937 rng(7);
    for (uint32_t& s : source) s = rng();
    for (uint32_t& d : dest) d = rng();
    for (uint32_t& h : half) h = rng();
  }
};

Images& TheImages() {
  static Images images;
  return images;
}

struct Case {
  uint32_t pf, af;
  pixman_op_t op;
  bool pixmanOpacityMask;  // pixman takes the opacity as a solid mask
};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Every row as one span, as the drawing draws a piece: through one SpanDrawer (its routine fetched
// once, generated when the mode bits are set) or BlendSpan.
double OursOnce(const Case& c, bool fill, bool generated) {
  Images& im = TheImages();
  const uint32_t af = c.af | (fill ? kConstantSource : 0) | (generated ? kSse : 0);
  KernelState state{};
  SetupKernelConstants(c.pf, af, kOpacityValue, &state.constants);
  const Clock::time_point start = Clock::now();
  const SpanDrawer spans(RoutineKind::kBlitPixelsDrawing, c.pf, af, kOpacityValue, 0);
  for (int y = 0; y < kHeight; ++y) {
    const size_t row = static_cast<size_t>(y) * kWidth;
    const uint32_t* source = fill ? &im.source[kPixels / 2] : &im.source[row];
    state.dissolve = static_cast<uint32_t>(1024 * y);
    if (generated) {
      spans.Draw(&im.dest[row], source, nullptr, &state, nullptr, nullptr, kWidth);
    } else {
      BlendSpan(c.pf, af, &im.dest[row], source, kOpacityValue, nullptr, 0, &state, nullptr, nullptr, kWidth);
    }
  }
  return Seconds(start);
}

double PixmanOnce(const Case& c, bool fill) {
  Images& im = TheImages();
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, im.dest.data(), kWidth * 4);
  pixman_image_t* s = nullptr;
  if (fill) {
    const uint32_t p = im.source[kPixels / 2];
    const pixman_color_t colour{static_cast<uint16_t>(((p >> 16) & 0xFF) * 257),
                                static_cast<uint16_t>(((p >> 8) & 0xFF) * 257), static_cast<uint16_t>((p & 0xFF) * 257),
                                static_cast<uint16_t>((p >> 24) * 257)};
    s = pixman_image_create_solid_fill(&colour);
  } else {
    s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, im.source.data(), kWidth * 4);
  }
  pixman_image_t* m = nullptr;
  if (c.pixmanOpacityMask) {
    const pixman_color_t opacity{0, 0, 0, static_cast<uint16_t>(kOpacityValue * 257)};
    m = pixman_image_create_solid_fill(&opacity);
  }
  const Clock::time_point start = Clock::now();
  pixman_image_composite32(c.op, s, m, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
  const double t = Seconds(start);
  pixman_image_unref(s);
  pixman_image_unref(d);
  if (m) pixman_image_unref(m);
  return t;
}

// The rows of the stretch as the scaled copy draws them: one sampled span per row, v the same along it.
double StretchOnce(const Case& c, bool generated) {
  Images& im = TheImages();
  const uint32_t af = c.af | kSampleBilinear | (generated ? kSse : 0);
  KernelState state{};
  SetupKernelConstants(c.pf, af, kOpacityValue, &state.constants);
  const int64_t du = (int64_t{kHalfWidth - 1} << 16) / kWidth, dv = (int64_t{kHalfHeight - 1} << 16) / kHeight;
  span::SampledArgs a{0, 0, du, 0, 0, 0, nullptr, im.half.data(), kHalfWidth, kHalfWidth, kHalfHeight};
  const Clock::time_point start = Clock::now();
  for (int y = 0; y < kHeight; ++y) {
    a.v = dv * y;
    const span::SpanHead head{c.pf, af, &im.dest[static_cast<size_t>(y) * kWidth], kOpacityValue, nullptr, 0, &state};
    if (!generated || !DrawSampledSpan(head, a, kWidth)) span::SampledSpan(head, a, kWidth);
  }
  return Seconds(start);
}

double PixmanStretchOnce(const Case& c) {
  Images& im = TheImages();
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, im.dest.data(), kWidth * 4);
  pixman_image_t* s =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kHalfWidth, kHalfHeight, im.half.data(), kHalfWidth * 4);
  pixman_transform_t scale;
  pixman_transform_init_scale(&scale, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
  pixman_image_set_transform(s, &scale);
  pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  const Clock::time_point start = Clock::now();
  pixman_image_composite32(c.op, s, nullptr, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
  const double t = Seconds(start);
  pixman_image_unref(s);
  pixman_image_unref(d);
  return t;
}

// Argument: 2 the stretch, 1 a fill (one constant source pixel), 0 a copy.
void Run(benchmark::State& state, const Case& c) {
  static const bool made = [] {
    CreateDrawingRoutineCaches();
    return true;
  }();
  (void)made;
  const int64_t kind = state.range(0);
  double generated = 0, portable = 0, pixman = 0;
  for (auto _ : state) {
    generated += kind == 2 ? StretchOnce(c, true) : OursOnce(c, kind == 1, true);
    portable += kind == 2 ? StretchOnce(c, false) : OursOnce(c, kind == 1, false);
    pixman += kind == 2 ? PixmanStretchOnce(c) : PixmanOnce(c, kind == 1);
  }
  const double mp = static_cast<double>(kPixels) * static_cast<double>(state.iterations()) / 1e6;
  state.counters["generated_Mpps"] = mp / generated;
  state.counters["portable_Mpps"] = mp / portable;
  state.counters["pixman_Mpps"] = mp / pixman;
  state.counters["gen_vs_pixman"] = pixman / generated;
  state.counters["gen_vs_portable"] = portable / generated;
}

void BM_Copy(benchmark::State& s) { Run(s, {kOpCopy | kAll, 0, PIXMAN_OP_SRC, false}); }
void BM_InterpSrcAlpha(benchmark::State& s) {
  Run(s, {kOpCopy | kAll | kSrcAlpha, kBlendInterp, PIXMAN_OP_OVER, false});
}
void BM_Ps(benchmark::State& s) { Run(s, {kOpCopy | kAll | kSrcAlpha, kBlendPs, PIXMAN_OP_OVER, false}); }
void BM_SatAdd(benchmark::State& s) { Run(s, {kOpCopy | kAll, kBlendSatAdd | kOpacity, PIXMAN_OP_ADD, true}); }
void BM_Multiply(benchmark::State& s) { Run(s, {kOpMultiply | kAll | kSrcAlpha, 0, PIXMAN_OP_MULTIPLY, false}); }
void BM_Screen(benchmark::State& s) { Run(s, {kOpScreen | kAll | kSrcAlpha, 0, PIXMAN_OP_SCREEN, false}); }
void BM_Overlay(benchmark::State& s) { Run(s, {kOpOverlay | kAll | kSrcAlpha, 0, PIXMAN_OP_OVERLAY, false}); }

#define ZB_ROUTINE_CASES(name) BENCHMARK(name)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Copy)->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpSrcAlpha)->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
ZB_ROUTINE_CASES(BM_Ps);
ZB_ROUTINE_CASES(BM_SatAdd);
ZB_ROUTINE_CASES(BM_Multiply);
ZB_ROUTINE_CASES(BM_Screen);
ZB_ROUTINE_CASES(BM_Overlay);

}  // namespace
