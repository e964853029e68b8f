/*
 * Draws a grid of tiles, each painted by a small function that runs one group of surface
 * operations with fixed numbers. Draw lays a checkered ground over the sheet, then walks the table
 * from Tiles, narrows the clip to one tile at a time and calls its function with the sheet and a
 * shared helper surface. Inside a tile, drawing coordinates start at (0, 0) and are laid out for
 * 64 by 64 pixels. The helper keeps whatever size, format and pixels the last tile gave it, so a
 * tile that copies from it must refill it first.
 */
#include "surface/tests/TestSheet.h"

#include <cmath>

#include "framework/foundation/QorClient.h"
#include "surface/ISurfaceEffects.h"
#include "surface/kernels/BlendKernels.h"

namespace sheet {

namespace {

using namespace blend;

constexpr uint32_t kAll = 0xF;
constexpr double kPi = 3.14159265358979323846;

// Returns a surface that has no size until CreateSized, or null if the factory refuses. The caller
// owns the reference and must release it.
ISurface* NewSurface() {
  void* out = nullptr;
  return QorClient::CreateInstance(CLSID_SurfaceModule, IID_Surface, &out, nullptr) == 0 ? static_cast<ISurface*>(out)
                                                                                         : nullptr;
}

// Every pixel of a surface set by a function of its position (through its lock).
template <class F>
void Paint(ISurface* s, F f) {
  SurfaceLockInfo info;
  // A failed lock leaves the surface as it was. Lock hands out the clip area, so f gets positions
  // counted from that area's corner.
  if (!s->Lock(&info, kSurfaceWrite)) return;
  for (int32_t y = 0; y < info.height; ++y)
    for (int32_t x = 0; x < info.width; ++x) {
      // In an 8-bit surface only the low byte of f's result is stored.
      if (info.bitsPerPixel == 8)
        static_cast<uint8_t*>(info.pixels)[y * info.pitch + x] = static_cast<uint8_t>(f(x, y));
      else
        static_cast<uint32_t*>(info.pixels)[y * info.pitch + x] = f(x, y);
    }
  s->Unlock(&info, kSurfaceWrite);
}

// The helper picture of the copies: 32 x 32, colours running across, alpha down.
void Picture(ISurface* h) {
  // Also brings the helper back to 32 bits after Grey has made it 8-bit.
  h->CreateSized(32, 32, false);
  Paint(h, [](int x, int y) {
    // Alpha falls from 255 in row 0 to 7 in row 31, so no row is fully transparent. The green byte
    // alternates in 8 pixel checks. Pixel (8, 0), for example, is 0xFF40C000.
    return static_cast<uint32_t>((255 - y * 8) << 24 | (x * 8) << 16 | ((x ^ y) & 8 ? 0xC0 : 0x40) << 8 | (y * 8));
  });
}

void Grey(ISurface* h) {
  h->CreateSized(32, 32, true);
  // The largest value is (31 + 31) * 4 = 248, so the ramp fits a byte without wrapping.
  Paint(h, [](int x, int y) { return static_cast<uint32_t>((x + y) * 4); });
}

TRectF F(double l, double t, double r, double b) { return TRectF{l, t, r, b}; }

void Fills(ISurface* s, ISurface*) {
  // The first rectangle has whole edges, the other two fractional ones drawn with the flag set, so
  // that partly covered border pixels show. The second overlaps the first from (20.5, 20.25) to
  // (30, 30).
  TRectF a = F(4, 4, 30, 30), b = F(20.5, 20.25, 58.75, 40.5), c = F(6.3, 44.6, 58.1, 60.9);
  s->FillRect(&a, 0xFFD04020, kAll, 0, 256, false, nullptr);
  // In this file an opacity below 256 comes with kOpacity in the method flags; calls at 256 leave
  // the flag out.
  s->FillRect(&b, 0xFF2060E0, kAll, kOpacity, 160, true, nullptr);
  s->FillRect(&c, 0xFF30C030, kAll | kOpMultiply, kBlendSatAdd | kOpacity, 200, true, nullptr);
}

void Blends(ISurface* s, ISurface*) {
  const uint32_t ops[] = {kOpCopy,    kOpAdd,      kOpDifference, kOpScreen,
                          kOpOverlay, kOpColorize, kOpSoftLight,  kOpExclusion};
  const uint32_t methods[] = {kBlendInterp, kBlendPs, kBlendSatAdd, kBlendDissolve};
  for (int i = 0; i < 8; ++i)
    for (int m = 0; m < 4; ++m) {
      // Operations run across and methods down, in array order, in cells of 8 by 16 that fill the
      // tile. With i = 5 and m = 2, kOpColorize with kBlendSatAdd lands at (40, 32) to (48, 48).
      TRectF r = F(i * 8, m * 16, i * 8 + 8, m * 16 + 16);
      s->FillRect(&r, 0xC0E08040, kAll | ops[i] | kSrcAlpha, methods[m] | kOpacity, 220, false, nullptr);
    }
}

void Pixels(ISurface* s, ISurface*) {
  for (int i = 0; i < 30; ++i) {
    // The steps of 0.7 and 0.9 and the offset of 0.37 give the points changing fractions, so both
    // the plain and the flagged call meet positions between pixels. The last pair, (60, 24.3) and
    // (60.37, 56.1), is still inside the tile.
    TPointF p{2 + i * 2.0, 4 + i * 0.7}, q{2 + i * 2.0 + 0.37, 30 + i * 0.9};
    s->DrawPixel(&p, 0xFFFFFF00, kAll, 0, 256, false);
    s->DrawPixel(&q, 0xFFFFFFFF, kAll, 0, 256, true);
  }
}

void Lines(ISurface* s, ISurface*) {
  for (int i = 0; i < 12; ++i) {
    // Twelve angles 15 degrees apart, each with its opposite, make 24 spokes and so cover every
    // direction quadrant. At i = 6 the lines run from the centre to (32, 62) and (32, 2).
    const double a = i * kPi / 12;
    TPointF from{32, 32}, to{32 + 30 * std::cos(a), 32 + 30 * std::sin(a)},
        back{32 - 30 * std::cos(a), 32 - 30 * std::sin(a)};
    s->DrawLine(&from, &to, 0xFFFFFFFF, kAll, 0, 1, 256, false);
    s->DrawLine(&from, &back, 0xFF40FF40, kAll, kBlendDissolve | kOpacity, 1, 128, false);
  }
}

void AaLines(ISurface* s, ISurface*) {
  const double widths[] = {0.5, 1, 1.5, 2, 3, 4, 6};
  for (int i = 0; i < 7; ++i) {
    // The slope grows along with the width: the first line drops 4 pixels over its length, the
    // last one 7.
    TPointF from{4, 4.0 + i * 8}, to{60, 8.0 + i * 8 + i * 0.5};
    s->DrawLine(&from, &to, 0xFFFFFFFF, kAll, 0, widths[i], 256, true);
  }
  TPointF a{10, 60}, b{50, 2};
  // Drawn last and partly transparent, so it blends over the lines it crosses.
  s->DrawLine(&a, &b, 0xFFFF4040, kAll, kOpacity, 2.5, 180, true);
}

void Rings(ISurface* s, ISurface*) {
  struct R {
    TPointF c, r;
    double w;
  };
  // Each entry is centre, radii and line width. The cases are two concentric circles, an ellipse,
  // a ring only 1.5 in radius, and a line of 7 against a horizontal radius of 9.
  const R rings[] = {{{16, 16}, {12, 12}, 1},
                     {{16, 16}, {6, 6}, 3},
                     {{46, 18}, {14, 8}, 2},
                     {{20, 46}, {1.5, 1.5}, 1},
                     {{44, 46}, {9, 14}, 7}};
  for (const R& r : rings) s->DrawEllipse(&r.c, &r.r, 0xFFFFE080, kAll, 0, 256, r.w, false, true);
}

void Discs(ISurface* s, ISurface*) {
  TPointF c1{20, 20}, r1{16, 16}, c2{40, 44}, r2{20, 10}, c3{50, 14}, r3{8, 12};
  s->DrawEllipse(&c1, &r1, 0xFF3080FF, kAll, 0, 256, 1, true, true);
  // The colour's own alpha of 0xC0 takes part here through kSrcAlpha; the other two discs have
  // opaque colours.
  s->DrawEllipse(&c2, &r2, 0xC0FF4020, kAll | kSrcAlpha, 0, 256, 2, true, true);
  s->DrawEllipse(&c3, &r3, 0xFF20FF80, kAll, kOpacity, 160, 4, true, true);
}

void Copies(ISurface* s, ISurface* h) {
  Picture(h);
  s->Blit(0, 0, 32, 32, h, 0, 0, kAll, 0, 256, nullptr, nullptr, nullptr);
  s->Blit(32, 0, 32, 32, h, 0, 0, kAll | kSrcAlpha, kBlendInterp, 256, nullptr, nullptr, nullptr);
  s->Blit(0, 32, 32, 32, h, 0, 0, kAll | kSrcAlpha, kBlendPs, 256, nullptr, nullptr, nullptr);
  // This copy would reach (72, 72) and asks for source pixels up to 36 of a 32 pixel picture. The
  // tile's clip leaves 24 by 24 pixels of it, which lie within the source.
  s->Blit(40, 40, 32, 32, h, 4, 4, kAll | kOpLighten | kSrcAlpha, kOpacity, 200, nullptr, nullptr, nullptr);
}

void GreyCopies(ISurface* s, ISurface* h) {
  Grey(h);
  s->Blit(0, 0, 32, 32, h, 0, 0, kAll, 0, 256, nullptr, nullptr, nullptr);
  ISurface* mask = NewSurface();
  // Without a mask the rest of this tile is left out, and the sheet goes on with the next one.
  if (!mask) return;
  mask->CreateSized(32, 32, true);
  // Checks of 4 pixels alternate between 64 and 255: (0, 0) gets 64 and (4, 0) gets 255. Neither
  // is zero, so the mask has a partial and a full level.
  Paint(mask, [](int x, int y) { return static_cast<uint32_t>(((x / 4 + y / 4) & 1) ? 255 : 64); });
  s->Blit(32, 0, 32, 32, h, 0, 0, kAll, kMaskPlane, 256, nullptr, mask, nullptr);
  TRectF r = F(4, 36, 36, 60);
  s->FillRect(&r, 0xFFFF8000, kAll, kMaskPlane | kMaskInvert, 256, false, mask);
  s->Blit(36, 32, 28, 32, h, 2, 0, kAll, kOpacity, 128, nullptr, nullptr, nullptr);
  mask->Release();
}

void StretchedNearest(ISurface* s, ISurface* h) {
  Picture(h);
  // The whole picture grows by 2 across and 1.25 down. The small one goes from 16 by 16 to 16 by
  // 16, which takes the stretching call through a scale of exactly 1.
  TRect to{0, 0, 64, 40}, from{0, 0, 32, 32}, small{8, 44, 24, 60}, part{8, 8, 24, 24};
  s->BlitStretched(&to, &from, h, kAll, 0, 256, nullptr, nullptr, nullptr);
  s->BlitStretched(&small, &part, h, kAll | kSrcAlpha, 0, 256, nullptr, nullptr, nullptr);
}

void StretchedBilinear(ISurface* s, ISurface* h) {
  Picture(h);
  // The part is 8 by 8 and becomes 48 by 16, so the factors are 6 and 2 and the interpolated steps
  // are easy to see.
  TRect to{0, 0, 64, 40}, from{0, 0, 32, 32}, small{8, 44, 56, 60}, part{4, 4, 12, 12};
  s->BlitStretched(&to, &from, h, kAll, kSampleBilinear, 256, nullptr, nullptr, nullptr);
  s->BlitStretched(&small, &part, h, kAll | kSrcAlpha, kSampleBilinear, 256, nullptr, nullptr, nullptr);
}

void Rotated(ISurface* s, ISurface* h) {
  Picture(h);
  TRect to{0, 0, 64, 64}, from{0, 0, 32, 32};
  // The two points are the middles of the target and of the picture, so the turn is about both
  // centres.
  TPointF centre{32, 32}, sourceCentre{16, 16}, scale{1.4, 0.6};
  s->BlitTransformed(&to, &from, h, &centre, &sourceCentre, 0.5, &scale, kAll | kSrcAlpha, kSampleBilinear, 256,
                     nullptr, nullptr, nullptr);
}

void Tiled(ISurface* s, ISurface* h) {
  Picture(h);
  TRect left{0, 0, 32, 64}, right{32, 0, 64, 64}, from{0, 0, 32, 32};
  // The target halves are 32 by 64, taller than the square picture, which leaves room for repeats
  // on the left.
  TPointF centre{16, 32}, sourceCentre{16, 16}, scale{0.5, 0.3};
  s->BlitTransformed(&left, &from, h, &centre, &sourceCentre, -0.3, &scale, kAll, kSampleWrap, 256, nullptr, nullptr,
                     nullptr);
  TPointF c2{16, 32}, one{1.3, 0};
  s->BlitTransformed(&right, &from, h, &c2, &sourceCentre, 1.0, &one, kAll, kSampleRoundClip | kSampleClearOutside, 256,
                     nullptr, nullptr, nullptr);
}

void Frames(ISurface* s, ISurface*) {
  TRectF a = F(2, 2, 30, 30), b = F(34.5, 2.5, 61.5, 29.5), c = F(4, 36, 60, 60);
  // Unequal thicknesses show whether the two directions are mixed up.
  s->DrawRectFrame(&a, 2, 3, 0xFFFFFFFF, kAll, 0, 256, false);
  s->DrawRectFrame(&b, 2, 2, 0xFFFFC040, kAll, 0, 256, true);
  // At half opacity, a corner pixel painted by two sides would stand out from the rest of the
  // frame.
  s->DrawRectFrame(&c, 1, 1, 0xFF40C0FF, kAll, kOpacity, 128, false);
}

void RoundRects(ISurface* s, ISurface*) {
  TRectF a = F(3, 3, 61, 29), b = F(3, 34, 61, 61);
  s->FillRoundRect(&a, 8, 6, 0xFFE04080, kAll, 0, 256, true);
  s->DrawRoundRectFrame(&b, 10, 10, 2, 0xFFFFFFFF, kAll, 0, 256, true);
}

// A star of 2n vertices about (32, 32).
std::vector<TPointF> Star(int n, double outer, double inner, double turn) {
  std::vector<TPointF> v;
  for (int i = 0; i < 2 * n; ++i) {
    // Even vertices lie on the outer radius and odd ones on the inner, pi / n apart. With n = 5,
    // outer = 30 and turn = -pi / 2, the first vertex is (32, 2), the top, since y grows
    // downwards.
    const double a = turn + i * kPi / n, r = i % 2 ? inner : outer;
    v.push_back(TPointF{32 + r * std::cos(a), 32 + r * std::sin(a)});
  }
  return v;
}

void PolygonsAntialiased(ISurface* s, ISurface*) {
  const std::vector<TPointF> star = Star(7, 30, 12, 0.1);
  s->FillPolygon(star.data(), static_cast<int32_t>(star.size()), 0xFFFFD020, kAll, 0, 256, true);
  const std::vector<TPointF> tri = {{4, 60}, {20, 40}, {30, 62}};
  s->FillPolygon(tri.data(), 3, 0x8020A0FF, kAll | kSrcAlpha, kOpacity, 200, true);
}

void PolygonsPlain(ISurface* s, ISurface*) {
  const std::vector<TPointF> star = Star(5, 30, 14, -kPi / 2);
  s->FillPolygon(star.data(), static_cast<int32_t>(star.size()), 0xFF20FFD0, kAll, 0, 256, false);
}

void Strokes(ISurface* s, ISurface*) {
  // The outer radius is 26 rather than the 30 of the filled star, which leaves room for the stroke
  // outside the path.
  const std::vector<TPointF> star = Star(5, 26, 12, -kPi / 2);
  s->StrokePolygon(star.data(), static_cast<int32_t>(star.size()), 2.5, 0xFFFFFFFF, kAll, 0, 256, true);
  const std::vector<TPointF> box = {{6, 6}, {58, 6}, {58, 58}, {6, 58}};
  s->StrokePolygon(box.data(), 4, 1, 0xFFFF4040, kAll, 0, 256, false);
}

void XorAndFade(ISurface* s, ISurface* h) {
  Picture(h);
  // The effects below change pixels already on the sheet, so the two copies must come first. The
  // lower half has only the checkered ground to work on.
  s->Blit(0, 0, 32, 32, h, 0, 0, kAll, 0, 256, nullptr, nullptr, nullptr);
  s->Blit(32, 0, 32, 32, h, 0, 0, kAll, 0, 256, nullptr, nullptr, nullptr);
  TRect a{0, 0, 32, 32}, b{32, 0, 64, 32}, c{0, 32, 64, 64};
  // The value's top byte is zero, so an exclusive or with it keeps alpha and inverts the colour:
  // 0xFF40C000 becomes 0xFFBF3FFF.
  s->ApplyEffect(&a, nullptr, kEffectXor, EffectValue(0x00FFFFFF), 0, nullptr);
  s->ApplyEffect(&b, nullptr, kEffectFade, EffectValue(2), 0, nullptr);
  s->ApplyEffect(&c, nullptr, kEffectAlphaColorize, nullptr, 0, nullptr);
}

void Blurs(ISurface* s, ISurface*) {
  TRectF r = F(8, 8, 28, 28), d = F(40, 8, 56, 56);
  // The blocks keep a margin inside their halves, so the blur has ground to spread into.
  s->FillRect(&r, 0xFFFFFFFF, kAll, 0, 256, false, nullptr);
  s->FillRect(&d, 0xFFFF2020, kAll, 0, 256, false, nullptr);
  TRect a{0, 0, 32, 64}, b{32, 0, 64, 64};
  s->ApplyEffect(&a, nullptr, kEffectBoxBlur, EffectValue(3), 0, nullptr);
  s->ApplyEffect(&b, nullptr, kEffectBoxBlur, EffectValue(9), 0, nullptr);
}

void RadialFills(ISurface* s, ISurface*) {
  TRect a{0, 0, 32, 64}, b{32, 0, 64, 64};
  RadialFillParams window{{kAll, 0, 256, nullptr}, 16, 32, 0x2000, 0xE000, 1};
  s->ApplyEffect(&a, nullptr, kEffectRadialFill, &window, 0, nullptr);
  // The range here starts above its end, unlike the first one, so it covers the case that wraps
  // round. Its centre, 48, is the middle of the right half in tile coordinates.
  RadialFillParams wraps{{kAll | kSrcAlpha, kOpacity, 200, nullptr}, 48, 32, 0xC000, 0x4000, 0};
  s->ApplyEffect(&b, nullptr, kEffectRadialFill, &wraps, 0, nullptr);
}

void CircularFills(ISurface* s, ISurface*) {
  TRect a{0, 0, 64, 64};
  CircularFillParams c{{kAll, kBlendSatAdd | kOpacity, 180, nullptr}, 30, 34, 28};
  s->ApplyEffect(&a, nullptr, kEffectCircularFill, &c, 0, nullptr);
}

void GradientFills(ISurface* s, ISurface*) {
  TRect a{0, 0, 64, 32}, b{0, 32, 64, 64};
  const uint32_t corners[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  EffectFill plain{kAll, 0, 256, nullptr};
  // The corner colours travel as an integer, so the compiler checks neither their type nor their
  // count. The array must outlive the call.
  s->ApplyEffect(&a, nullptr, kEffectGradientFill, &plain, reinterpret_cast<intptr_t>(corners), 0);
  GradientRotationParams g{{kAll, 0, 256, nullptr}, 0x2000, 65536};
  s->ApplyEffect(&b, nullptr, kEffectRotatedGradient, &g, 0, nullptr);
}

void Lighting(ISurface* s, ISurface* h) {
  Picture(h);
  ISurface* height = NewSurface();
  if (!height) return;
  height->CreateSized(64, 64, true);
  Paint(height, [](int x, int y) {
    const double d = std::hypot(x - 32.0, y - 32.0);
    // Inside a radius of 24 a dome rises from 120 at the rim to 220 at the centre. Outside it, 8
    // pixel checks alternate between 40 and 70. All of this fits the 8-bit surface.
    return static_cast<uint32_t>(d < 24 ? 120 + 100 * std::cos(d / 24 * kPi / 2) : 40 + ((x / 8 + y / 8) & 1) * 30);
  });
  ISurface* colour = NewSurface();
  if (colour) {
    colour->CreateSized(64, 64, false);
    Paint(colour, [](int x, int y) { return static_cast<uint32_t>(0xFF000000u | (x * 3) << 16 | 0x6000 | (y * 3)); });
    TRect all{0, 0, 64, 64};
    BumpLightParams q{{kAll, 0, 256, nullptr}, 20, 14, 400, 0, -300, 64, 1, 128, colour, height, 0, 0};
    // The parameters hold plain pointers to both surfaces, so these are released only after the
    // effect has run.
    s->ApplyEffect(&all, nullptr, kEffectBumpLight, &q, 0, nullptr);
    colour->Release();
  }
  height->Release();
}

void Motion(ISurface* s, ISurface* h) {
  Picture(h);
  // The strips start at source columns 0, 8, 16 and 24, so neighbours repeat half their content.
  // The last asks for columns up to 40 of a 32 pixel picture.
  for (int i = 0; i < 4; ++i) s->Blit(i * 16, 0, 16, 32, h, i * 8, 0, kAll, 0, 256, nullptr, nullptr, nullptr);
  s->Blit(0, 32, 32, 32, h, 0, 0, kAll, 0, 256, nullptr, nullptr, nullptr);
  s->Blit(32, 32, 32, 32, h, 0, 0, kAll, 0, 256, nullptr, nullptr, nullptr);
  TRect z{0, 0, 32, 32}, r{32, 0, 64, 32}, f{0, 32, 32, 64}, so{32, 32, 64, 64};
  ZoomParams zoom{96};
  s->ApplyEffect(&z, nullptr, kEffectZoom, &zoom, 0, nullptr);
  s->ApplyEffect(&r, nullptr, kEffectRise, nullptr, 0, nullptr);
  s->ApplyEffect(&f, nullptr, kEffectFall, nullptr, 0, nullptr);
  s->ApplyEffect(&so, nullptr, kEffectSoften, nullptr, 0, nullptr);
}

void Dithers(ISurface* s, ISurface* h) {
  Picture(h);
  TRect to{0, 0, 64, 64}, from{0, 0, 32, 32};
  // The enlarged picture has the slow colour changes on which dithering shows.
  s->BlitStretched(&to, &from, h, kAll, kSampleBilinear, 256, nullptr, nullptr, nullptr);
  TRect a{0, 0, 32, 64}, b{32, 0, 64, 64};
  s->ApplyEffect(&a, nullptr, kEffectDither, EffectValue(0x030303), 0, nullptr);
  s->ApplyEffect(&b, nullptr, kEffectDither, EffectValue(0x050605), 1, nullptr);
}

void Clears(ISurface* s, ISurface*) {
  TRect part{16, 16, 48, 48};
  s->PushClipRect(&part, kRegionIntersect, true);
  s->Clear(0x80402010);
  // Takes back the one pushed rectangle; without it the subtraction below would start from the
  // middle square instead of the whole tile.
  s->PopClip(1);
  TRect hole{28, 28, 36, 36};
  // The hole removes 8 by 8 pixels from the clip, so the fill from 8 to 56 leaves that square as
  // it was.
  s->PushClipRect(&hole, kRegionSubtract, true);
  TRectF r = F(8, 8, 56, 56);
  s->FillRect(&r, 0xFFFFFFFF, kAll | kOpXor, 0, 256, false, nullptr);
  s->PopClip(1);
}

// The checkered ground of every tile: blends and alpha show against it.
void Ground(ISurface* s) {
  for (int32_t y = 0; y < kHeight; y += 8)
    for (int32_t x = 0; x < kWidth; x += 8) {
      TRectF r = F(x, y, x + 8, y + 8);
      // The colours alternate in both directions: (0, 0) is 0xFF505050, (8, 0) and (0, 8) are
      // 0xFF303030.
      s->FillRect(&r, ((x + y) / 8) % 2 ? 0xFF303030 : 0xFF505050, kAll, 0, 256, false, nullptr);
    }
}

}  // namespace

const std::vector<Tile>& Tiles() {
  // Built on the first call and then kept. The position in this list decides the place on the
  // sheet, so an entry put in the middle moves all those after it.
  static const std::vector<Tile> tiles = {
      {"fills", &Fills},
      {"blends", &Blends},
      {"pixels", &Pixels},
      {"lines", &Lines},
      {"antialiased lines", &AaLines},
      {"rings", &Rings},
      {"discs", &Discs},
      {"copies", &Copies},
      {"8-bit copies and masks", &GreyCopies},
      {"stretched, nearest", &StretchedNearest},
      {"stretched, bilinear", &StretchedBilinear},
      {"rotated", &Rotated},
      {"tiled and round-clipped", &Tiled},
      {"rectangle frames", &Frames},
      {"rounded rectangles", &RoundRects},
      {"polygons, antialiased", &PolygonsAntialiased},
      {"polygons, plain", &PolygonsPlain},
      {"strokes", &Strokes},
      {"xor, fade, colourise", &XorAndFade},
      {"box blurs", &Blurs},
      {"radial fills", &RadialFills},
      {"circular fill", &CircularFills},
      {"gradient fills", &GradientFills},
      {"bump lighting", &Lighting},
      {"zoom, rise, fall, soften", &Motion},
      {"dither", &Dithers},
      {"clear and clip regions", &Clears},
  };
  return tiles;
}

bool Draw(ISurface* s) {
  ISurface* helper = NewSurface();
  // The only failure reported, before the sheet is touched. A tile that cannot make its own extra
  // surface still lets Draw return true.
  if (!helper) return false;
  const TRect all{0, 0, kWidth, kHeight};
  s->SetClip(&all);
  TPoint zero{0, 0};
  // The origin shifts drawing coordinates against the clip, so a leftover one would displace the
  // ground and every tile.
  s->SetOrigin(&zero);
  Ground(s);
  const std::vector<Tile>& tiles = Tiles();
  for (size_t i = 0; i < tiles.size(); ++i) {
    // Fills row by row: with 5 columns, for instance, index 7 would be column 2 of row 1.
    const int32_t x = static_cast<int32_t>(i % kColumns) * kTile, y = static_cast<int32_t>(i / kColumns) * kTile;
    const TRect tile{x, y, x + kTile, y + kTile};
    s->SetClip(&tile);  // the tile's own area, its drawing coordinates from (0, 0)
    tiles[i].draw(s, helper);
  }
  // Lock hands out only the clip area, so without this the caller would write the last tile
  // instead of the sheet.
  s->SetClip(&all);
  helper->Release();
  return true;
}

}  // namespace sheet
