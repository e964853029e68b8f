// Fills and copies of 640 x 480 pixels, as the drawing draws them (rows that lie end to end as one
// span; /3 and /4 the fill and the copy of a piece narrower than its surface, its rows 656 pixels
// apart, one call for its rows; /5 and /6 the same piece one pixel to the right, each row starting 4
// bytes past a 16-byte boundary), in Mpixel/s: the generated routines, the portable kernels and
// pixman compositing the same pixels with the matching operator, all three by turns within every
// iteration (gen_vs_pixman and gen_vs_portable: speed ratios, above 1 is faster).
// The plain fill and copy (BM_Copy), which the drawing hands to the C library's move and to a 32-bit
// fill of memset's kind instead of a routine, are also timed against what this machine can move at
// all, over the same pixels by turns: the C library's memset or memcpy (libc_Mpps, libc_GBps the
// bytes written and read per second; gen_vs_libc at 0.95 or more is the memory's rate) and the loop
// of sixteen-byte SSE2 moves, eight a turn, with single pixels up to the first 16-byte boundary and
// after the last group (sse2_loop_Mpps), the best a routine of SSE2 fragments can do (gen_vs_libc,
// gen_vs_sse2_loop: above 1 is faster). The compiler builds the
// portable fill and copy as loops of one sixteen-byte store a turn, which run at about a turn a cycle,
// or at half that in a build that lays the loop across a 64-byte line of code: their figure moves
// by 2x from one build to the next while the code that draws stays the same.
// Single pixels, one-pixel lines and gradient rows, which pixman does not draw alike, are measured
// against the portable kernels alone.
// COPY is SRC, INTERP by the source's alpha and PS are OVER (PS takes the destination's alpha in,
// dividing by the alpha it makes, which pixman's OVER of premultiplied pixels has no need to: its
// figure is the nearest pixman has), the saturating add with opacity is ADD
// (through a constant mask), MULTIPLY, SCREEN and OVERLAY by the source's alpha their separable
// operators; and the bilinear stretch of a 320 x 240 copy to 640 x 480 (pixman: a scaling transform
// with the bilinear filter), as it is (SRC) and by the source's alpha (OVER). Hard light, colour
// dodge and colour burn by the source's alpha are pixman's separable operators of those names too;
// soft light is not (pixman's takes a cubic of a destination below a quarter where ours takes the
// root) and pixman has no normalised colourise, so these two run against the portable kernel alone
// (no pixman figures).
#include <benchmark/benchmark.h>
#include <emmintrin.h>
#include <pixman.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "surface/generated/GeneratedLines.h"
#include "surface/generated/GeneratedShapes.h"
#include "surface/generated/GeneratedSpans.h"
#include "surface/generated/LineGenerators.h"
#include "surface/kernels/BlendKernels.h"
#include "surface/kernels/SpanKernels.h"

using namespace blend;

namespace {

constexpr int kWidth = 640, kHeight = 480, kPixels = kWidth * kHeight;
constexpr uint32_t kAll = 0xF, kSse = 0xC000000, kOpacityValue = 200;

constexpr int kHalfWidth = kWidth / 2, kHalfHeight = kHeight / 2;
// The surface a narrower piece lies in: 16 pixels wider than the piece.
constexpr int kWidePitch = kWidth + 16;

// Where a line's pixels lie: the rows' pitch and the piece's first column, in pixels.
struct Layout {
  int pitch, x;
};
constexpr Layout kEndToEnd{kWidth, 0};

struct Images {
  std::vector<uint32_t> source, dest, half;
  Images() : source(kWidePitch * kHeight), dest(kWidePitch * kHeight), half(kPixels / 4) {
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
  bool pixmanMatches = true;  // false: pixman has no operator like ours, and no figures
  bool ceilings = false;      // a plain fill or copy: timed against memset, memcpy and the SSE2 loop too
};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The image as the drawing draws a piece: its rows through one SpanDrawer (its routine fetched once,
// generated when the mode bits are set; without them the portable kernel draws), rows that lie end
// to end as one span (unless the blend dissolves).
double OursOnce(const Case& c, bool fill, bool generated, const Layout& at) {
  Images& im = TheImages();
  const uint32_t af = c.af | (fill ? kConstantSource : 0) | (generated ? kSse : 0);
  KernelState state{};
  SetupKernelConstants(c.pf, af, kOpacityValue, &state.constants);
  const Clock::time_point start = Clock::now();
  const SpanDrawer spans(RoutineKind::kBlitPixelsDrawing, c.pf, af, kOpacityValue, 0);
  const intptr_t pitch = intptr_t{at.pitch} * 4;
  const uint32_t* source = fill ? &im.source[kPixels / 2] : &im.source[static_cast<size_t>(at.x)];
  state.dissolve = static_cast<uint32_t>(at.x);
  spans.DrawRows(SpanRect{&im.dest[static_cast<size_t>(at.x)], source, nullptr, nullptr, nullptr, kWidth, kHeight,
                          pitch, fill ? 0 : pitch, 0},
                 &state);
  return Seconds(start);
}

double PixmanOnce(const Case& c, bool fill, const Layout& at) {
  Images& im = TheImages();
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, at.pitch, kHeight, im.dest.data(), at.pitch * 4);
  pixman_image_t* s = nullptr;
  if (fill) {
    const uint32_t p = im.source[kPixels / 2];
    const pixman_color_t colour{static_cast<uint16_t>(((p >> 16) & 0xFF) * 257),
                                static_cast<uint16_t>(((p >> 8) & 0xFF) * 257), static_cast<uint16_t>((p & 0xFF) * 257),
                                static_cast<uint16_t>((p >> 24) * 257)};
    s = pixman_image_create_solid_fill(&colour);
  } else {
    s = pixman_image_create_bits(PIXMAN_a8r8g8b8, at.pitch, kHeight, im.source.data(), at.pitch * 4);
  }
  pixman_image_t* m = nullptr;
  if (c.pixmanOpacityMask) {
    const pixman_color_t opacity{0, 0, 0, static_cast<uint16_t>(kOpacityValue * 257)};
    m = pixman_image_create_solid_fill(&opacity);
  }
  const Clock::time_point start = Clock::now();
  pixman_image_composite32(c.op, s, m, d, at.x, 0, 0, 0, at.x, 0, kWidth, kHeight);
  const double t = Seconds(start);
  pixman_image_unref(s);
  pixman_image_unref(d);
  if (m) pixman_image_unref(m);
  return t;
}

// ---- the ceilings of a plain fill and copy ----

// Eight sixteen-byte stores a turn (two a cycle is what the store ports take), after single pixels up
// to the first 16-byte boundary; the rest by sixteen bytes and single pixels.
void Sse2Fill(uint32_t* d, size_t n, uint32_t colour) {
  for (; n > 0 && (reinterpret_cast<uintptr_t>(d) & 15); --n) *d++ = colour;
  const __m128i v = _mm_set1_epi32(static_cast<int>(colour));
  if (size_t turns = n / 32) {
    asm volatile(
        "1:\n"
        "movdqa %[v], (%[d])\n movdqa %[v], 16(%[d])\n movdqa %[v], 32(%[d])\n movdqa %[v], 48(%[d])\n"
        "movdqa %[v], 64(%[d])\n movdqa %[v], 80(%[d])\n movdqa %[v], 96(%[d])\n movdqa %[v], 112(%[d])\n"
        "sub $-128, %[d]\n dec %[turns]\n jnz 1b\n"
        : [d] "+r"(d), [turns] "+r"(turns)
        : [v] "x"(v)
        : "memory");
  }
  for (n %= 32; n >= 4; n -= 4, d += 4) _mm_store_si128(reinterpret_cast<__m128i*>(d), v);
  for (; n > 0; --n) *d++ = colour;
}

// The same with eight sixteen-byte loads before the eight stores.
void Sse2Copy(uint32_t* d, const uint32_t* s, size_t n) {
  for (; n > 0 && (reinterpret_cast<uintptr_t>(d) & 15); --n) *d++ = *s++;
  if (size_t turns = n / 32) {
    asm volatile(
        "1:\n"
        "movdqu (%[s]), %%xmm0\n movdqu 16(%[s]), %%xmm1\n movdqu 32(%[s]), %%xmm2\n movdqu 48(%[s]), %%xmm3\n"
        "movdqu 64(%[s]), %%xmm4\n movdqu 80(%[s]), %%xmm5\n movdqu 96(%[s]), %%xmm6\n movdqu 112(%[s]), %%xmm7\n"
        "movdqa %%xmm0, (%[d])\n movdqa %%xmm1, 16(%[d])\n movdqa %%xmm2, 32(%[d])\n movdqa %%xmm3, 48(%[d])\n"
        "movdqa %%xmm4, 64(%[d])\n movdqa %%xmm5, 80(%[d])\n movdqa %%xmm6, 96(%[d])\n movdqa %%xmm7, 112(%[d])\n"
        "sub $-128, %[s]\n sub $-128, %[d]\n dec %[turns]\n jnz 1b\n"
        : [d] "+r"(d), [s] "+r"(s), [turns] "+r"(turns)
        :
        : "memory", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7");
  }
  for (n %= 32; n >= 4; n -= 4, d += 4, s += 4)
    _mm_store_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
  for (; n > 0; --n) *d++ = *s++;
}

// The piece's pixels filled (with the fill's colour in every byte for memset) or copied by the C
// library or the SSE2 loop: the whole piece in one call when its rows lie end to end, else row by row.
double CeilingOnce(bool fill, bool libc, const Layout& at) {
  Images& im = TheImages();
  const uint32_t colour = im.source[kPixels / 2];
  const bool whole = at.pitch == kWidth;
  const size_t rows = whole ? 1 : kHeight, count = whole ? size_t{kPixels} : size_t{kWidth};
  const Clock::time_point start = Clock::now();
  for (size_t y = 0; y < rows; ++y) {
    uint32_t* d = &im.dest[y * static_cast<size_t>(at.pitch) + static_cast<size_t>(at.x)];
    const uint32_t* from = &im.source[y * static_cast<size_t>(at.pitch) + static_cast<size_t>(at.x)];
    if (libc && fill) {
      std::memset(d, static_cast<int>(colour & 0xFF), count * 4);
    } else if (libc) {
      std::memcpy(d, from, count * 4);
    } else if (fill) {
      Sse2Fill(d, count, colour);
    } else {
      Sse2Copy(d, from, count);
    }
  }
  benchmark::ClobberMemory();
  return Seconds(start);
}

// The rows of the stretch as the scaled copy draws them: one sampled span per row, v the same along it,
// through one SampledSpanDrawer (its routine fetched at the first row).
double StretchOnce(const Case& c, bool generated) {
  Images& im = TheImages();
  const uint32_t af = c.af | kSampleBilinear | (generated ? kSse : 0);
  KernelState state{};
  SetupKernelConstants(c.pf, af, kOpacityValue, &state.constants);
  const int64_t du = (int64_t{kHalfWidth - 1} << 16) / kWidth, dv = (int64_t{kHalfHeight - 1} << 16) / kHeight;
  span::SampledArgs a{0, 0, du, 0, 0, 0, nullptr, im.half.data(), kHalfWidth, kHalfWidth, kHalfHeight};
  const Clock::time_point start = Clock::now();
  SampledSpanDrawer rows;
  for (int y = 0; y < kHeight; ++y) {
    a.v = dv * y;
    const span::SpanHead head{c.pf, af, &im.dest[static_cast<size_t>(y) * kWidth], kOpacityValue, nullptr, 0, &state};
    if (!generated || !rows.Draw(head, a, kWidth)) span::SampledSpan(head, a, kWidth);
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

// Argument: 2 the stretch, 1 a fill (one constant source pixel), 0 a copy; 3 and 4 the fill and the
// copy of the narrower piece, 5 and 6 of the narrower piece one pixel to the right.
void Run(benchmark::State& state, const Case& c) {
  static const bool made = [] {
    CreateDrawingRoutineCaches();
    return true;
  }();
  (void)made;
  const int64_t kind = state.range(0);
  double generated = 0, portable = 0, pixman = 0, libc = 0, sse2 = 0;
  const bool fill = kind == 1 || kind == 3 || kind == 5;
  const Layout at = kind >= 5 ? Layout{kWidePitch, 1} : kind >= 3 ? Layout{kWidePitch, 0} : kEndToEnd;
  for (auto _ : state) {
    generated += kind == 2 ? StretchOnce(c, true) : OursOnce(c, fill, true, at);
    portable += kind == 2 ? StretchOnce(c, false) : OursOnce(c, fill, false, at);
    if (c.pixmanMatches) pixman += kind == 2 ? PixmanStretchOnce(c) : PixmanOnce(c, fill, at);
    if (c.ceilings && kind != 2) {
      libc += CeilingOnce(fill, true, at);
      sse2 += CeilingOnce(fill, false, at);
    }
  }
  const double mp = static_cast<double>(kPixels) * static_cast<double>(state.iterations()) / 1e6;
  state.counters["generated_Mpps"] = mp / generated;
  state.counters["portable_Mpps"] = mp / portable;
  state.counters["gen_vs_portable"] = portable / generated;
  if (c.ceilings && kind != 2) {
    state.counters["libc_Mpps"] = mp / libc;
    state.counters["libc_GBps"] = mp * (fill ? 4 : 8) / 1e3 / libc;
    state.counters["sse2_loop_Mpps"] = mp / sse2;
    state.counters["gen_vs_libc"] = libc / generated;
    state.counters["gen_vs_sse2_loop"] = sse2 / generated;
  }
  if (!c.pixmanMatches) return;
  state.counters["pixman_Mpps"] = mp / pixman;
  state.counters["gen_vs_pixman"] = pixman / generated;
}

void BM_Copy(benchmark::State& s) { Run(s, {kOpCopy | kAll, 0, PIXMAN_OP_SRC, false, true, true}); }
void BM_InterpSrcAlpha(benchmark::State& s) {
  Run(s, {kOpCopy | kAll | kSrcAlpha, kBlendInterp, PIXMAN_OP_OVER, false});
}
void BM_Ps(benchmark::State& s) { Run(s, {kOpCopy | kAll | kSrcAlpha, kBlendPs, PIXMAN_OP_OVER, false}); }
void BM_SatAdd(benchmark::State& s) { Run(s, {kOpCopy | kAll, kBlendSatAdd | kOpacity, PIXMAN_OP_ADD, true}); }
void BM_Multiply(benchmark::State& s) { Run(s, {kOpMultiply | kAll | kSrcAlpha, 0, PIXMAN_OP_MULTIPLY, false}); }
void BM_Screen(benchmark::State& s) { Run(s, {kOpScreen | kAll | kSrcAlpha, 0, PIXMAN_OP_SCREEN, false}); }
void BM_Overlay(benchmark::State& s) { Run(s, {kOpOverlay | kAll | kSrcAlpha, 0, PIXMAN_OP_OVERLAY, false}); }
void BM_SoftLight(benchmark::State& s) {
  Run(s, {kOpSoftLight | kAll | kSrcAlpha, 0, PIXMAN_OP_SOFT_LIGHT, false, false});
}
void BM_HardLight(benchmark::State& s) { Run(s, {kOpHardLight | kAll | kSrcAlpha, 0, PIXMAN_OP_HARD_LIGHT, false}); }
void BM_ColorDodge(benchmark::State& s) { Run(s, {kOpColorDodge | kAll | kSrcAlpha, 0, PIXMAN_OP_COLOR_DODGE, false}); }
void BM_ColorBurn(benchmark::State& s) { Run(s, {kOpColorBurn | kAll | kSrcAlpha, 0, PIXMAN_OP_COLOR_BURN, false}); }
void BM_NormColorize(benchmark::State& s) {
  Run(s, {kOpNormColorize | kAll | kSrcAlpha, 0, PIXMAN_OP_SRC, false, false});
}

// ---- the fills, anti-aliased lines and rings: the generated routine against its portable kernel ----
// (pixman has no operator of these kinds). Each draws the 640 x 480 pixels as its drawing does, by
// the source's alpha, and the pixels drawn are counted.

// One pass of a shape over the image, drawn by the routine or (without one) by the portable kernel;
// answers the pixels drawn.
using ShapePass = std::function<int64_t(const RoutineUse& routine, KernelState* state)>;

void RunShape(benchmark::State& state, RoutineKind kind, uint32_t af, const ShapePass& pass) {
  static const bool made = [] {
    CreateDrawingRoutineCaches();
    CreateEffectRoutineCaches();
    return true;
  }();
  (void)made;
  const uint32_t pf = kAll | kSrcAlpha, afSse = af | kSse;
  KernelState ks{};
  SetupKernelConstants(pf, afSse, 255, &ks.constants);
  const RoutineUse routine = ShapeRoutineFor(kind, pf, afSse, 255, 0);
  if (!routine) state.SkipWithError("no routine");
  const RoutineUse none;
  double generated = 0, portable = 0;
  int64_t pixels = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    pixels += pass(routine, &ks);
    generated += Seconds(start);
    start = Clock::now();
    pass(none, &ks);
    portable += Seconds(start);
  }
  const double mp = static_cast<double>(pixels) / 1e6;
  state.counters["generated_Mpps"] = mp / generated;
  state.counters["portable_Mpps"] = mp / portable;
  state.counters["gen_vs_portable"] = portable / generated;
}

// The portable kernels ignore the mode bits: both sides take the same head.
span::SpanHead ShapeHead(uint32_t af, uint32_t* dest, KernelState* ks) {
  return span::SpanHead{kAll | kSrcAlpha, af | kSse, dest, 255, nullptr, 0, ks};
}

// The angle fill round the image's centre, the window spread over the ramp.
void BM_AngleFill(benchmark::State& state) {
  static std::vector<int32_t> reciprocals(kWidth);
  RunShape(state, RoutineKind::kRadialFill, kCircularSpread | kOpacity, [](const RoutineUse& routine, KernelState* ks) {
    Images& im = TheImages();
    span::CircularArgs a{};
    a.lower = 0x1000, a.upper = 0xF000, a.a0 = 0x1000, a.k = 0xFFFFFFF / 0xE000;
    a.table = im.source.data(), a.arctangent = Tables().arctangent, a.x = -kWidth / 2;
    for (int i = 0; i < kWidth; ++i) reciprocals[i] = a.x + i ? static_cast<int32_t>(0x1000000 / (a.x + i)) : 0;
    a.reciprocals = reciprocals.data();
    for (int y = 0; y < kHeight; ++y) {
      a.dy = y - kHeight / 2, a.ry = a.dy ? 0x1000000 / a.dy : 0;
      const span::SpanHead h = ShapeHead(kGradientMode | kOpacity, &im.dest[static_cast<size_t>(y) * kWidth], ks);
      if (!DrawAngleFill(routine, h, a, kWidth)) span::CircularSpan(h, a, kWidth);
    }
    return int64_t{kPixels};
  });
}

// The distance fill of a circle of radius 300 round the image's centre.
void BM_DistanceFill(benchmark::State& state) {
  RunShape(state, RoutineKind::kCircularFill, kOpacity, [](const RoutineUse& routine, KernelState* ks) {
    Images& im = TheImages();
    const int64_t c = -kWidth / 2;
    for (int y = 0; y < kHeight; ++y) {
      const int64_t dy = y - kHeight / 2;
      if (dy == 0) continue;  // the centre row has a routine of its own
      const span::RadialArgs a{c,
                               true,
                               c * c,
                               dy * dy,
                               2 * static_cast<int64_t>(std::sqrt(static_cast<double>(c * c + dy * dy))),
                               300,
                               0xFFFF / 300,
                               im.source.data()};
      const span::SpanHead h = ShapeHead(kOpacity, &im.dest[static_cast<size_t>(y) * kWidth], ks);
      if (!DrawDistanceFill(routine, h, a, kWidth)) span::RadialSpan(h, a, kWidth);
    }
    return int64_t{kPixels - kWidth};
  });
}

// Anti-aliased lines 3 pixels wide, one every 6 rows, gently sloped: runs of 6 pixels down each column.
void BM_AaLine(benchmark::State& state) {
  RunShape(state, RoutineKind::kAaLine, kOpacity, [](const RoutineUse& routine, KernelState* ks) {
    Images& im = TheImages();
    const uint32_t colour = 0xC080A0F0;
    int64_t pixels = 0;
    for (int line = 0; line + 8 < kHeight; line += 6) {
      for (int x = 0; x < kWidth; ++x) {
        const double centre = line + 3 + x * 0.002;
        span::AaLineArgs a{};
        a.first = static_cast<int64_t>(std::ceil(centre - 3)), a.last = a.first + 5;
        a.numerator = std::llround(centre * 2048), a.scale = 2048, a.halfWidth = 3072;
        a.pointerStep = kWidth, a.dissolveStep = 1024;
        const span::SpanHead h = ShapeHead(kOpacity, &im.dest[static_cast<size_t>(a.first) * kWidth + x], ks);
        if (!DrawAaLineRun(routine, h, &colour, a)) span::AaLineSpan(h, &colour, a);
        pixels += 6;
      }
    }
    return pixels;
  });
}

// The edges of circles of radius 100 (integer distances): runs of 16 pixels along each row.
void BM_RingEdge(benchmark::State& state) {
  RunShape(state, RoutineKind::kAaCircle, kOpacity, [](const RoutineUse& routine, KernelState* ks) {
    Images& im = TheImages();
    const uint32_t colour = 0xC080A0F0;
    int64_t pixels = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x + 16 <= kWidth; x += 16) {
        span::RingArgs a{};
        a.radius = 100 * 256, a.innerOffset = 0, a.c = (x % 160 - 80) * 256;
        const int64_t across = (y % 120 - 60) * 256;
        a.sq = (a.c * a.c + across * across) / 256;
        a.f = std::max<int64_t>(static_cast<int64_t>(std::sqrt(static_cast<double>(a.sq))), 1);
        a.pointerStep = 1, a.dissolveStep = 1;
        const span::SpanHead h = ShapeHead(kOpacity, &im.dest[static_cast<size_t>(y) * kWidth + x], ks);
        if (!DrawRingRun(routine, h, &colour, a, 16)) span::RingSpan(h, &colour, a, 16);
        pixels += 16;
      }
    }
    return pixels;
  });
}

#define ZB_ROUTINE_CASES(name) BENCHMARK(name)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Copy)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpSrcAlpha)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
ZB_ROUTINE_CASES(BM_Ps);
ZB_ROUTINE_CASES(BM_SatAdd);
ZB_ROUTINE_CASES(BM_Multiply);
ZB_ROUTINE_CASES(BM_Screen);
ZB_ROUTINE_CASES(BM_Overlay);
ZB_ROUTINE_CASES(BM_SoftLight);
ZB_ROUTINE_CASES(BM_HardLight);
ZB_ROUTINE_CASES(BM_ColorDodge);
ZB_ROUTINE_CASES(BM_ColorBurn);
ZB_ROUTINE_CASES(BM_NormColorize);

// ---- single pixels, lines and gradients: the generated routines against the portable kernels ----

// Times both forms by turns in every iteration: generated_Mpps, portable_Mpps and gen_vs_portable.
template <class Once>
void Compare(benchmark::State& state, double pixels, Once once) {
  static const bool made = [] {
    CreateDrawingRoutineCaches();
    CreateEffectRoutineCaches();
    return true;
  }();
  (void)made;
  double generated = 0, portable = 0;
  for (auto _ : state) {
    generated += once(true);
    portable += once(false);
  }
  const double mp = pixels * static_cast<double>(state.iterations()) / 1e6;
  state.counters["generated_Mpps"] = mp / generated;
  state.counters["portable_Mpps"] = mp / portable;
  state.counters["gen_vs_portable"] = portable / generated;
}

// Every pixel of the image by itself, blended by the source pixel's alpha: the routine fetched once
// (the drawing fetches it per pixel, through the cache).
void BM_SinglePixels(benchmark::State& st) {
  const uint32_t pf = kOpCopy | kAll | kSrcAlpha, af = kSse;
  Compare(st, kPixels, [&](bool generated) {
    Images& im = TheImages();
    KernelState state{};
    SetupKernelConstants(pf, af, 255, &state.constants);
    const RoutineUse routine = SinglePixelRoutineFor(pf, af, 255);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kPixels; ++i) {
      if (generated) {
        routine.As<SinglePixelRoutine>()(&im.dest[i], &im.source[i], 255, nullptr, 0, &state.constants, 0);
      } else {
        BlendSinglePixel(pf, af, &im.dest[i], &im.source[i], 255, &state);
      }
    }
    return Seconds(start);
  });
}

// 480 lines of 400 pixels by the colour's alpha: /0 flat (0.3125 rows a pixel), /1 steep (0.3125
// pixels a row, 400 rows of the 480), /2 straight runs along the rows.
void BM_Lines(benchmark::State& st) {
  constexpr int kLines = 480, kLength = 400;
  const int64_t kind = st.range(0);
  const uint32_t pf = kOpCopy | kAll | kSrcAlpha, colour = 0x80FF8040;
  const uint32_t af = kSse | (kind == 1 ? kLineSteep : kind == 2 ? kLineWholePixels : 0);
  Compare(st, double{kLines} * kLength, [&](bool generated) {
    Images& im = TheImages();
    KernelState state{};
    SetupKernelConstants(pf, af, 255, &state.constants);
    const span::LineArgs args{0, kind == 2 ? 1 : 0x5000, kWidth};
    const Clock::time_point start = Clock::now();
    for (int n = 0; n < kLines; ++n) {
      // Flat lines start down the first 350 rows, steep ones along the first 200 columns.
      const size_t at = kind == 1 ? static_cast<size_t>(n % 200) : static_cast<size_t>(n % 350) * kWidth;
      const span::SpanHead head{pf, af, &im.dest[at], 255, nullptr, 0, &state};
      if (generated) {
        DrawLineSpan(head, &colour, args, kLength);
      } else {
        span::LineSpan(head, &colour, args, kLength);
      }
    }
    return Seconds(start);
  });
}

// Every row a gradient between two colours: /0 copied in 8.8 steps, /1 in 16.16 steps, /2 by the
// colours' alpha.
void BM_Gradients(benchmark::State& st) {
  const int64_t kind = st.range(0);
  const uint32_t pf = kOpCopy | kAll | (kind == 2 ? kSrcAlpha : 0), af = kSse | (kind == 1 ? kGradientPrecise : 0);
  Compare(st, kPixels, [&](bool generated) {
    Images& im = TheImages();
    KernelState state{};
    SetupKernelConstants(pf, af, 255, &state.constants);
    const Clock::time_point start = Clock::now();
    for (int y = 0; y < kHeight; ++y) {
      const span::SpanHead head{pf, af, &im.dest[static_cast<size_t>(y) * kWidth], 255, nullptr, 0, &state};
      const uint32_t c0 = 0x20FF0000u + static_cast<uint32_t>(y), c1 = 0xF000FF80u - static_cast<uint32_t>(y);
      if (generated) {
        DrawGradientSpan(head, c0, c1, kWidth, nullptr);
      } else {
        span::GradientSpan(head, c0, c1, kWidth, nullptr);
      }
    }
    return Seconds(start);
  });
}

BENCHMARK(BM_SinglePixels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lines)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gradients)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AngleFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DistanceFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AaLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RingEdge)->Unit(benchmark::kMillisecond);

}  // namespace
