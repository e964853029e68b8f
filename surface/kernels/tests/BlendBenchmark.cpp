// BlendSpan of the portable kernels over 640 x 480 pixels, in Mpixel/s, beside pixman compositing
// the same pixels with the matching operator in the same run (ratio: ours / pixman's speed; above
// 1 is faster). COLORIZE and DISSOLVE have no pixman operator and print ours alone. 32-bit and 8-bit
// destinations, with and without a mask.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <random>
#include <vector>

#include "surface/kernels/BlendKernels.h"

using namespace blend;

namespace {

// Rows are packed without padding, so one width serves as the pixel pitch of the 32-bit images and
// as the byte stride of the 8-bit ones and the mask. pixman needs strides that are multiples of 4
// bytes: 640 qualifies, and a new width must too.
constexpr int kWidth = 640, kHeight = 480, kPixels = kWidth * kHeight;

struct Images {
  std::vector<uint32_t> source, dest;
  std::vector<uint8_t> source8, dest8, mask;
  // The fixed seed gives every run of the program the same starting pixels.
  Images() : source(kPixels), dest(kPixels), source8(kPixels), dest8(kPixels), mask(kPixels) {
    std::mt19937 rng(7);
    for (int i = 0; i < kPixels; ++i) {
      source[static_cast<size_t>(i)] = rng();
      dest[static_cast<size_t>(i)] = rng();
      source8[static_cast<size_t>(i)] = static_cast<uint8_t>(rng());
      dest8[static_cast<size_t>(i)] = static_cast<uint8_t>(rng());
      mask[static_cast<size_t>(i)] = static_cast<uint8_t>(rng());
    }
  }
};

// Built on the first call, which both timed functions make before they start the clock. The
// destinations are not refilled afterwards, so each pass blends onto what earlier passes and cases
// left there.
Images& TheImages() {
  static Images images;
  return images;
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

struct Kind {
  uint32_t pf, af;
  int pixmanOp;  // -1: none
};

// Only the row loop is timed; the flags and constants are prepared before the clock starts. The
// constants must be set up from the same flag words that the spans are then given.
double OursOnce(const Kind& k, bool eight, bool masked) {
  Images& im = TheImages();
  uint32_t af = k.af | (eight ? kDestination8 : 0) | (masked ? kMaskPlane : 0);
  KernelState state{};
  SetupKernelConstants(k.pf, af, 200, &state.constants);
  auto start = std::chrono::steady_clock::now();
  for (int y = 0; y < kHeight; ++y) {
    size_t row = static_cast<size_t>(y) * kWidth;
    // Each row starts 1024 counter values after the one above (row 2 at 2048), whatever the
    // previous row consumed.
    state.dissolve = static_cast<uint32_t>(1024 * y);
    void* dest = eight ? static_cast<void*>(&im.dest8[row]) : static_cast<void*>(&im.dest[row]);
    BlendSpan(k.pf, af, dest, &im.source[row], 200, masked ? &im.mask[row] : nullptr, 1, &state, nullptr,
              &im.source8[row], kWidth);
  }
  return Seconds(start);
}

double PixmanOnce(int op, bool eight, bool masked) {
  Images& im = TheImages();
  pixman_format_code_t format = eight ? PIXMAN_a8 : PIXMAN_a8r8g8b8;
  // In bytes: 640 for a8, 2560 for a8r8g8b8.
  int stride = eight ? kWidth : kWidth * 4;
  void* src = eight ? static_cast<void*>(im.source8.data()) : static_cast<void*>(im.source.data());
  void* dst = eight ? static_cast<void*>(im.dest8.data()) : static_cast<void*>(im.dest.data());
  // pixman takes the bits of any format as uint32_t*, hence the casts. It wraps the vectors'
  // memory without copying or owning it, so the unrefs below leave the pixels alone.
  pixman_image_t* s = pixman_image_create_bits(format, kWidth, kHeight, static_cast<uint32_t*>(src), stride);
  pixman_image_t* d = pixman_image_create_bits(format, kWidth, kHeight, static_cast<uint32_t*>(dst), stride);
  pixman_image_t* m =
      masked ? pixman_image_create_bits(PIXMAN_a8, kWidth, kHeight, reinterpret_cast<uint32_t*>(im.mask.data()), kWidth)
             : nullptr;
  auto start = std::chrono::steady_clock::now();
  pixman_image_composite32(static_cast<pixman_op_t>(op), s, m, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
  double t = Seconds(start);
  pixman_image_unref(s);
  pixman_image_unref(d);
  if (m) pixman_image_unref(m);
  return t;
}

// The library's own time spans both blends and their setup, so the speeds come from the separately
// summed seconds instead.
void Run(benchmark::State& state, Kind k) {
  const bool eight = state.range(0) != 0, masked = state.range(1) != 0;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    ours += OursOnce(k, eight, masked);
    if (k.pixmanOp >= 0) theirs += PixmanOnce(k.pixmanOp, eight, masked);
  }
  double mp = static_cast<double>(kPixels) * static_cast<double>(state.iterations()) / 1e6;
  state.counters["ours_Mpps"] = mp / ours;
  if (k.pixmanOp >= 0) {
    state.counters["pixman_Mpps"] = mp / theirs;
    // The pixel counts cancel: 2 ms for ours against 3 ms for pixman gives 1.5.
    state.counters["ratio"] = theirs / ours;
  }
}

// All four channel bits: 1 + 2 + 4 + 8.
constexpr uint32_t kAll = 0xF;

// The braces fill pf, af and pixmanOp in that order; the destination and mask flags are left out
// because OursOnce adds them for each case.
void BM_Copy(benchmark::State& s) { Run(s, {kOpCopy | kAll, kOpacity, PIXMAN_OP_SRC}); }
void BM_InterpSrcAlpha(benchmark::State& s) { Run(s, {kOpCopy | kAll | kSrcAlpha, kBlendInterp, PIXMAN_OP_OVER}); }
void BM_Ps(benchmark::State& s) { Run(s, {kOpCopy | kAll | kSrcAlpha, kBlendPs, PIXMAN_OP_OVER}); }
void BM_SatAdd(benchmark::State& s) { Run(s, {kOpCopy | kAll, kBlendSatAdd | kOpacity, PIXMAN_OP_ADD}); }
void BM_Multiply(benchmark::State& s) { Run(s, {kOpMultiply | kAll | kSrcAlpha, 0, PIXMAN_OP_MULTIPLY}); }
void BM_Screen(benchmark::State& s) { Run(s, {kOpScreen | kAll | kSrcAlpha, 0, PIXMAN_OP_SCREEN}); }
void BM_Overlay(benchmark::State& s) { Run(s, {kOpOverlay | kAll | kSrcAlpha, 0, PIXMAN_OP_OVERLAY}); }
void BM_Colorize(benchmark::State& s) { Run(s, {kOpColorize | kAll | kSrcAlpha, 0, -1}); }
void BM_Dissolve(benchmark::State& s) { Run(s, {kOpCopy | kAll | kSrcAlpha, kBlendDissolve, -1}); }

// Arguments: 8-bit destination, mask.
#define ZB_BLEND_CASES(name) BENCHMARK(name)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)
// Each registration yields four runs, from 0/0 (32-bit, no mask) to 1/1 (8-bit, masked). A
// benchmark function not listed here does not run.
ZB_BLEND_CASES(BM_Copy);
ZB_BLEND_CASES(BM_InterpSrcAlpha);
ZB_BLEND_CASES(BM_Ps);
ZB_BLEND_CASES(BM_SatAdd);
ZB_BLEND_CASES(BM_Multiply);
ZB_BLEND_CASES(BM_Screen);
ZB_BLEND_CASES(BM_Overlay);
ZB_BLEND_CASES(BM_Colorize);
ZB_BLEND_CASES(BM_Dissolve);

}  // namespace
