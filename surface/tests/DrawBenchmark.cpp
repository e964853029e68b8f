// The drawing operations on 640 x 480 pixels, in Mpixel/s of the destination, beside pixman doing
// the same work in the same run, by turns within every iteration (ratio: ours / pixman's speed;
// above 1 is faster): a fill (SRC of a solid), a copy blended by source alpha (OVER), stretched
// copies nearest and bilinear (a scaling transform and filter), a rotated bilinear copy, box blurs
// of 3 and 9 (a box convolution filter) and an anti-aliased 200-vertex star (a fan of triangles
// through an a8 mask, OVER).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "framework/foundation/QorClient.h"
#include "surface/ISurfaceEffects.h"
#include "surface/Surface.h"
#include "surface/generated/PixelRoutineCache.h"
#include "surface/kernels/BlendKernels.h"
#include "testsupport/ByTurns.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

using namespace blend;

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr double kPixels = static_cast<double>(kWidth) * kHeight;
constexpr double kPi = 3.14159265358979323846;

// Our surfaces and pixman's images over the same kind of pixels.
struct World {
  Surface* dest = new Surface;
  Surface* source = new Surface;
  Surface* half = new Surface;  // 320 x 240, for the stretched copies
  std::vector<uint32_t> pixDest, pixSource, pixHalf;
  pixman_image_t *pDest = nullptr, *pSource = nullptr, *pHalf = nullptr;

  World() {
    setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    QorClient::Attach(nullptr, nullptr);
    // As the library's first attach: the drawings run the routines generated for their flag words.
    CreateDrawingRoutineCaches();
    CreateEffectRoutineCaches();
    for (Surface* s : {dest, source, half}) s->AddRef();
    dest->CreateSized(kWidth, kHeight, false);
    source->CreateSized(kWidth, kHeight, false);
    half->CreateSized(kWidth / 2, kHeight / 2, false);
    std::mt19937 rng(7);
    Randomise(source, rng);
    Randomise(half, rng);
    pixDest.assign(static_cast<size_t>(kPixels), 0);
    pixSource = Copy(source);
    pixHalf = Copy(half);
    pDest = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, pixDest.data(), kWidth * 4);
    pSource = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, pixSource.data(), kWidth * 4);
    pHalf = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth / 2, kHeight / 2, pixHalf.data(), kWidth * 2);
  }
  static void Randomise(Surface* s, std::mt19937& rng) {
    SurfaceLockInfo info;
    s->Lock(&info, kSurfaceWrite);
    for (int32_t y = 0; y < info.height; ++y)
      for (int32_t x = 0; x < info.width; ++x) static_cast<uint32_t*>(info.pixels)[y * info.pitch + x] = rng();
    s->Unlock(&info, kSurfaceWrite);
  }
  static std::vector<uint32_t> Copy(Surface* s) {
    SurfaceLockInfo info;
    s->Lock(&info, kSurfaceRead);
    std::vector<uint32_t> out(static_cast<size_t>(info.width) * info.height);
    for (int32_t y = 0; y < info.height; ++y)
      for (int32_t x = 0; x < info.width; ++x)
        out[static_cast<size_t>(y) * info.width + x] = static_cast<uint32_t*>(info.pixels)[y * info.pitch + x];
    s->Unlock(&info, kSurfaceRead);
    return out;
  }
};

World& TheWorld() {
  static World world;
  return world;
}

// Runs ours and theirs by turns in every iteration and prints both speeds and their ratio.
template <class Ours, class Theirs>
void Pair(benchmark::State& state, Ours ours, Theirs theirs) {
  const testsupport::TurnSeconds t = testsupport::TimeByTurns(state, ours, theirs);
  const double mp = kPixels * static_cast<double>(state.iterations()) / 1e6;
  state.counters["ours_Mpps"] = mp / t.ours;
  state.counters["pixman_Mpps"] = mp / t.theirs;
  state.counters["ratio"] = t.theirs / t.ours;
}

void Transform(pixman_image_t* image, double scale, double angle, double cx, double cy) {
  // Destination to source: about the centre, turned by -angle and scaled by 1 / scale.
  pixman_f_transform f;
  pixman_f_transform_init_translate(&f, -cx, -cy);
  pixman_f_transform_rotate(&f, nullptr, std::cos(-angle), std::sin(-angle));
  pixman_f_transform_scale(&f, nullptr, 1 / scale, 1 / scale);
  pixman_f_transform_translate(&f, nullptr, cx, cy);
  pixman_transform t;
  pixman_transform_from_pixman_f_transform(&t, &f);
  pixman_image_set_transform(image, &t);
}

void BM_FillRectCopy(benchmark::State& state) {
  World& w = TheWorld();
  pixman_color_t colour{0x4000, 0x8000, 0xC000, 0xFFFF};
  pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
  const TRectF all{0, 0, kWidth, kHeight};
  Pair(
      state, [&] { w.dest->FillRect(&all, 0xFFC08040, 0xF, 0, 256, false, nullptr); },
      [&] { pixman_image_composite32(PIXMAN_OP_SRC, solid, nullptr, w.pDest, 0, 0, 0, 0, 0, 0, kWidth, kHeight); });
  pixman_image_unref(solid);
}

void BM_BlitInterpSrcAlpha(benchmark::State& state) {
  World& w = TheWorld();
  Pair(
      state,
      [&] {
        w.dest->Blit(0, 0, kWidth, kHeight, w.source, 0, 0, 0xF | kSrcAlpha, kBlendInterp, 256, nullptr, nullptr,
                     nullptr);
      },
      [&] {
        pixman_image_composite32(PIXMAN_OP_OVER, w.pSource, nullptr, w.pDest, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
      });
}

void Stretched(benchmark::State& state, bool bilinear) {
  World& w = TheWorld();
  Transform(w.pHalf, 2.0, 0, 0, 0);
  pixman_image_set_filter(w.pHalf, bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
  const TRect to{0, 0, kWidth, kHeight}, from{0, 0, kWidth / 2, kHeight / 2};
  Pair(
      state,
      [&] {
        w.dest->BlitStretched(&to, &from, w.half, 0xF, bilinear ? kSampleBilinear : 0, 256, nullptr, nullptr, nullptr);
      },
      [&] { pixman_image_composite32(PIXMAN_OP_SRC, w.pHalf, nullptr, w.pDest, 0, 0, 0, 0, 0, 0, kWidth, kHeight); });
  pixman_image_set_transform(w.pHalf, nullptr);
}
void BM_BlitStretchedNearest(benchmark::State& state) { Stretched(state, false); }
void BM_BlitStretchedBilinear(benchmark::State& state) { Stretched(state, true); }

void BM_BlitTransformed(benchmark::State& state) {
  World& w = TheWorld();
  const double angle = 30 * kPi / 180, scale = 1.2;
  Transform(w.pSource, scale, angle, kWidth / 2.0, kHeight / 2.0);
  pixman_image_set_filter(w.pSource, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  const TRect all{0, 0, kWidth, kHeight};
  const TPointF centre{kWidth / 2.0, kHeight / 2.0}, factor{scale, 0};
  Pair(
      state,
      [&] {
        w.dest->BlitTransformed(&all, &all, w.source, &centre, &centre, angle, &factor, 0xF, kSampleBilinear, 256,
                                nullptr, nullptr, nullptr);
      },
      [&] { pixman_image_composite32(PIXMAN_OP_SRC, w.pSource, nullptr, w.pDest, 0, 0, 0, 0, 0, 0, kWidth, kHeight); });
  pixman_image_set_transform(w.pSource, nullptr);
  pixman_image_set_filter(w.pSource, PIXMAN_FILTER_NEAREST, nullptr, 0);
}

// The f x f box: our effect in place, pixman's convolution of the source into the destination.
void BoxBlur(benchmark::State& state, int f) {
  World& w = TheWorld();
  std::vector<pixman_fixed_t> params = {pixman_int_to_fixed(f), pixman_int_to_fixed(f)};
  for (int i = 0; i < f * f; ++i) params.push_back(pixman_double_to_fixed(1.0 / (f * f)));
  pixman_image_set_filter(w.pSource, PIXMAN_FILTER_CONVOLUTION, params.data(), static_cast<int>(params.size()));
  const TRect all{0, 0, kWidth, kHeight};
  Pair(
      state,
      [&] { w.dest->ApplyEffect(&all, nullptr, kEffectBoxBlur, EffectValue(static_cast<uint32_t>(f)), 0, nullptr); },
      [&] { pixman_image_composite32(PIXMAN_OP_SRC, w.pSource, nullptr, w.pDest, 0, 0, 0, 0, 0, 0, kWidth, kHeight); });
  pixman_image_set_filter(w.pSource, PIXMAN_FILTER_NEAREST, nullptr, 0);
}
void BM_BoxBlur3(benchmark::State& state) { BoxBlur(state, 3); }
void BM_BoxBlur9(benchmark::State& state) { BoxBlur(state, 9); }

// A star of 200 vertices over the whole surface, anti-aliased; pixman draws it as the fan of
// triangles from its centre (the star is star-shaped about it, so the fan is exactly the star).
void BM_StarPolygon(benchmark::State& state) {
  World& w = TheWorld();
  const double cx = kWidth / 2.0, cy = kHeight / 2.0;
  std::vector<TPointF> star;
  for (int i = 0; i < 200; ++i) {
    const double a = i * 2 * kPi / 200, r = (i % 2 ? 0.45 : 0.98) * cy;
    star.push_back(TPointF{cx + r * std::cos(a) * kWidth / kHeight, cy + r * std::sin(a)});
  }
  std::vector<pixman_triangle_t> fan;
  for (size_t i = 0; i < star.size(); ++i) {
    const TPointF &p = star[i], &q = star[(i + 1) % star.size()];
    fan.push_back(pixman_triangle_t{{pixman_double_to_fixed(cx), pixman_double_to_fixed(cy)},
                                    {pixman_double_to_fixed(p.x), pixman_double_to_fixed(p.y)},
                                    {pixman_double_to_fixed(q.x), pixman_double_to_fixed(q.y)}});
  }
  pixman_color_t colour{0xFFFF, 0xC000, 0x2000, 0xFFFF};
  pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
  Pair(
      state, [&] { w.dest->FillPolygon(star.data(), 200, 0xFFFFC020, 0xF, 0, 256, true); },
      [&] {
        pixman_composite_triangles(PIXMAN_OP_OVER, solid, w.pDest, PIXMAN_a8, 0, 0, 0, 0, static_cast<int>(fan.size()),
                                   fan.data());
      });
  pixman_image_unref(solid);
}

}  // namespace

BENCHMARK(BM_FillRectCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlitInterpSrcAlpha)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlitStretchedNearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlitStretchedBilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlitTransformed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxBlur3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxBlur9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StarPolygon)->Unit(benchmark::kMillisecond);
