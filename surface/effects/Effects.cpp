// The numbered effects of ApplyEffect (see surface/ISurfaceEffects.h), run by the effect kernel on
// each visible piece. The plain ones are pixel arithmetic written here; the fills and the lighting
// prepare their flags once per piece and run a span kernel per row.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "surface/ISurface.h"
#include "surface/ISurfaceEffects.h"
#include "surface/draw/DrawKernels.h"
#include "surface/draw/Geometry.h"
#include "surface/generated/GeneratedLines.h"
#include "surface/generated/GeneratedShapes.h"
#include "surface/generated/GeneratedSpans.h"
#include "surface/kernels/SpanKernels.h"

namespace effects {

using namespace blend;
using draw::Blend;
using draw::DestAt;
using draw::MaskAt;
using draw::MaskTriple;

namespace {

constexpr uint32_t kM3 = 0x3F3F3F3F, kM7 = 0x7F7F7F7F;
inline uint32_t Quarter(uint32_t v) { return (v >> 2) & kM3; }
inline uint32_t Half(uint32_t v) { return (v >> 1) & kM7; }

int32_t Width(const DrawOpRecord& r) { return geometry::Width(r.piece); }
int32_t Height(const DrawOpRecord& r) { return geometry::Height(r.piece); }
uint32_t* Row32(const DrawOpRecord& r, int64_t row) { return reinterpret_cast<uint32_t*>(DestAt(r, 0, row)); }

// Soften, rise, fall and zoom work on the whole area only.
bool WhollyVisible(const DrawOpRecord& r) {
  return r.pieceOffset.left == 0 && r.pieceOffset.top == 0 && Width(r) == geometry::Width(r.destRect) &&
         Height(r) == geometry::Height(r.destRect);
}

// ---- the plain effects ----

int32_t AlphaColorize(DrawOpRecord* r) {
  // The alpha channel alone, COLORIZE of opaque black: alpha becomes the pixel's luminance.
  return draw::FillPiece(r, draw::FillParams{0x1 | kOpColorize, 0, 0xFF000000u, 0, {}});
}

int32_t Xor(DrawOpRecord* r, uint32_t value) {
  for (int32_t y = 0; y < Height(*r); ++y) {
    uint8_t* row = DestAt(*r, 0, y);
    if (draw::IsDest8(*r)) {
      for (int32_t x = 0; x < Width(*r); ++x) row[x] ^= static_cast<uint8_t>(value);
    } else {
      uint32_t* p = reinterpret_cast<uint32_t*>(row);
      for (int32_t x = 0; x < Width(*r); ++x) p[x] ^= value;
    }
  }
  return 1;
}

// Each byte b becomes b - floor(b / 2^k): p - ((p >> k) & m_k), where m_k keeps the bits that stay
// within their byte.
int32_t Fade(DrawOpRecord* r, uint32_t k) {
  static constexpr uint32_t kMasks[8] = {0,          0x7F7F7F7F, 0x3F3F3F3F, 0x1F1F1F1F,
                                         0x0F0F0F0F, 0x07070707, 0x03030303, 0x01010101};
  if (k < 1 || k > 7) return 1;  // no change
  for (int32_t y = 0; y < Height(*r); ++y) {
    uint32_t* p = Row32(*r, y);
    for (int32_t x = 0; x < Width(*r); ++x) p[x] -= (p[x] >> k) & kMasks[k];
  }
  return 1;
}

// The sums of every channel over the window [x - f/2, x - f/2 + f) of each row, cut to the piece:
// prefix sums make each window one subtraction, whatever f.
void RowWindowSums(const DrawOpRecord& r, int64_t f, int channels, std::vector<uint32_t>* out) {
  const int32_t w = Width(r), h = Height(r);
  std::vector<uint64_t> prefix(static_cast<size_t>(w + 1));
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = DestAt(r, 0, y);
    for (int c = 0; c < channels; ++c) {
      prefix[0] = 0;
      for (int32_t x = 0; x < w; ++x) {
        uint32_t v = channels == 1 ? row[x] : (reinterpret_cast<const uint32_t*>(row)[x] >> (8 * c)) & 0xFF;
        prefix[static_cast<size_t>(x) + 1] = prefix[static_cast<size_t>(x)] + v;
      }
      for (int32_t x = 0; x < w; ++x) {
        const int64_t lo = std::max<int64_t>(0, x - f / 2), hi = std::min<int64_t>(w, x - f / 2 + f);
        (*out)[(static_cast<size_t>(y) * w + x) * channels + c] =
            hi > lo ? static_cast<uint32_t>(prefix[static_cast<size_t>(hi)] - prefix[static_cast<size_t>(lo)]) : 0;
      }
    }
  }
}

// Every channel the sum over the f x f window around the pixel, divided by f * f always (window
// pixels outside the piece count as nothing, so the rim darkens); the results go back after the
// whole pass.
int32_t BoxBlur(DrawOpRecord* r, int64_t f) {
  if (f < 1) return kDrawRefused;
  const int32_t w = Width(*r), h = Height(*r);
  const int channels = draw::IsDest8(*r) ? 1 : 4;
  std::vector<uint32_t> rows(static_cast<size_t>(w) * h * channels);
  RowWindowSums(*r, f, channels, &rows);
  const uint64_t area = static_cast<uint64_t>(f) * static_cast<uint64_t>(f);
  std::vector<uint64_t> prefix(static_cast<size_t>(h + 1));
  std::vector<uint32_t> out(static_cast<size_t>(w) * h, 0);
  for (int32_t x = 0; x < w; ++x) {
    for (int c = 0; c < channels; ++c) {
      prefix[0] = 0;
      for (int32_t y = 0; y < h; ++y)
        prefix[static_cast<size_t>(y) + 1] =
            prefix[static_cast<size_t>(y)] + rows[(static_cast<size_t>(y) * w + x) * channels + c];
      for (int32_t y = 0; y < h; ++y) {
        const int64_t lo = std::max<int64_t>(0, y - f / 2), hi = std::min<int64_t>(h, y - f / 2 + f);
        const uint64_t sum = hi > lo ? prefix[static_cast<size_t>(hi)] - prefix[static_cast<size_t>(lo)] : 0;
        out[static_cast<size_t>(y) * w + x] |= static_cast<uint32_t>(sum / area) << (8 * c);
      }
    }
  }
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = DestAt(*r, 0, y);
    for (int32_t x = 0; x < w; ++x) {
      if (channels == 1)
        row[x] = static_cast<uint8_t>(out[static_cast<size_t>(y) * w + x]);
      else
        reinterpret_cast<uint32_t*>(row)[x] = out[static_cast<size_t>(y) * w + x];
    }
  }
  return 1;
}

// The frame becomes 0; each inner pixel becomes half itself plus an eighth of its four neighbours
// (as they stand at that moment), the inner rows taken in groups of four: first and third left to
// right, second and fourth right to left.
int32_t Soften(DrawOpRecord* r) {
  if (!WhollyVisible(*r)) return 0;
  const int32_t w = Width(*r), h = Height(*r);
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* p = Row32(*r, y);
    if (y == 0 || y == h - 1) {
      std::fill(p, p + w, 0u);
    } else {
      p[0] = 0;
      p[w - 1] = 0;
    }
  }
  auto pass = [&](int32_t y, bool leftToRight) {
    if (y >= h - 1) return;
    uint32_t *above = Row32(*r, y - 1), *p = Row32(*r, y), *below = Row32(*r, y + 1);
    for (int32_t i = 1; i < w - 1; ++i) {
      const int32_t x = leftToRight ? i : w - 1 - i;
      const uint32_t around = Quarter(p[x - 1]) + Quarter(below[x]) + Quarter(p[x + 1]) + Quarter(above[x]);
      p[x] = ((around >> 1) & kM7) + Half(p[x]);
    }
  };
  for (int32_t g = 1; g < h - 1; g += 4) {
    pass(g, true);
    pass(g + 2, true);
    pass(g + 1, false);
    pass(g + 3, false);
  }
  return 1;
}

// Rise (rows from the top, each from the row below) and fall (rows from the bottom, each from the
// row above): every pixel but the first and last of a row becomes a quarter of itself and of the
// three pixels next to it on the neighbouring row, taken right to left; the first and last are
// halved (rise) or quartered (fall). The neighbouring row of the last row taken lies outside the
// area and counts as 0: the effect never reads beyond its area.
int32_t RiseOrFall(DrawOpRecord* r, bool rise) {
  if (!WhollyVisible(*r)) return 0;
  const int32_t w = Width(*r), h = Height(*r);
  if (w < 3 || h < 1) return 0;
  for (int32_t k = 0; k < h; ++k) {
    const int32_t y = rise ? k : h - 1 - k;
    const int32_t ny = rise ? y + 1 : y - 1;
    uint32_t* p = Row32(*r, y);
    const uint32_t* next = (ny >= 0 && ny < h) ? Row32(*r, ny) : nullptr;
    p[0] = rise ? Half(p[0]) : Quarter(p[0]);
    p[w - 1] = rise ? Half(p[w - 1]) : Quarter(p[w - 1]);
    for (int32_t x = w - 2; x >= 1; --x) {
      const uint32_t around = next ? Quarter(next[x - 1]) + Quarter(next[x]) + Quarter(next[x + 1]) : 0;
      p[x] = around + Quarter(p[x]);
    }
  }
  return 1;
}

// Two channels at a time: (a (256 - w) + b w) >> 8 of each.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t lo = (((a & 0x00FF00FF) * (256 - w) + (b & 0x00FF00FF) * w) >> 8) & 0x00FF00FF;
  const uint32_t hi = ((((a >> 8) & 0x00FF00FF) * (256 - w) + ((b >> 8) & 0x00FF00FF) * w) >> 8) & 0x00FF00FF;
  return lo | (hi << 8);
}

// The pixel at offset d from the centre takes the bilinear sample at d - d v / 2^18 (18 fraction
// bits, 8-bit weights from the bits below the integer part); a sample outside the area is 0. The
// samples are read from a copy of the area, so the order of writing does not matter.
int32_t Zoom(DrawOpRecord* r, const ZoomParams* q) {
  if (!q || !std::isfinite(q->scale)) return kDrawRefused;
  if (!WhollyVisible(*r)) return 0;
  const int64_t v = static_cast<int64_t>(std::clamp(q->scale * 1024, -1e9, 1e9));
  const int32_t w = Width(*r), h = Height(*r);
  std::vector<uint32_t> copy(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y)
    std::copy(Row32(*r, y), Row32(*r, y) + w, copy.begin() + static_cast<ptrdiff_t>(y) * w);
  const int64_t cx = w / 2, cy = h / 2, one = int64_t{1} << 18;
  auto at = [&](int64_t x, int64_t y) { return copy[static_cast<size_t>(y * w + x)]; };
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* p = Row32(*r, y);
    const int64_t dy = y - cy, sy = cy * one + dy * one - dy * v;
    const int64_t iy = geometry::FloorDiv(sy, one);
    const uint32_t wy = static_cast<uint32_t>((sy >> 10) & 0xFF);
    for (int32_t x = 0; x < w; ++x) {
      const int64_t dx = x - cx, sx = cx * one + dx * one - dx * v;
      const int64_t ix = geometry::FloorDiv(sx, one);
      if (ix < 0 || ix >= w || iy < 0 || iy >= h) {
        p[x] = 0;
        continue;
      }
      const uint32_t wx = static_cast<uint32_t>((sx >> 10) & 0xFF);
      const int64_t ix1 = std::min<int64_t>(ix + 1, w - 1), iy1 = std::min<int64_t>(iy + 1, h - 1);
      p[x] = Mix(Mix(at(ix, iy), at(ix1, iy), wx), Mix(at(ix, iy1), at(ix1, iy1), wx), wy);
    }
  }
  return 1;
}

// A 2 x 2 ordered dither: channel offsets k eighths of one step of its depth, the pattern fixed to
// the picture (drawing coordinates); optionally weighted by the pixel's alpha.
int32_t Dither(DrawOpRecord* r, uint32_t depths, bool byAlpha) {
  static constexpr uint32_t kPattern[3][4] = {{2, 4, 0, 6}, {2, 6, 4, 0}, {6, 0, 4, 2}};  // blue, green, red
  uint32_t offsets[3][4];
  for (int c = 0; c < 3; ++c) {
    const uint32_t depth = std::min<uint32_t>((depths >> (8 * c)) & 0xFF, 8);
    for (int k = 0; k < 4; ++k) offsets[c][k] = (kPattern[c][k] << (8 - depth)) >> 3;
  }
  for (int32_t y = 0; y < Height(*r); ++y) {
    uint32_t* p = Row32(*r, y);
    const int64_t dy = draw::DrawY(*r) + y;
    for (int32_t x = 0; x < Width(*r); ++x) {
      const int64_t dx = draw::DrawX(*r) + x;
      const int k = static_cast<int>((dx & 1) | ((dy & 1) << 1));
      const uint32_t a = p[x] >> 24, weight = a + (a >> 7);
      uint32_t out = p[x] & 0xFF000000u;
      for (int c = 0; c < 3; ++c) {
        const uint32_t o = byAlpha ? (offsets[c][k] * weight) >> 8 : offsets[c][k];
        out |= std::min<uint32_t>(((p[x] >> (8 * c)) & 0xFF) + o, 255) << (8 * c);
      }
      p[x] = out;
    }
  }
  return 1;
}

// ---- the fills and the lighting ----

// The flags of a fill effect, its mask locked for the piece. Answers 1, or the effect's answer.
struct FillSetup {
  Blend blend;
  MaskTriple mask;
  std::unique_ptr<draw::ReadHold> maskHold;
};

int32_t PrepareFill(const DrawOpRecord& r, const EffectFill& f, uint32_t extra, FillSetup* out) {
  int32_t maskStep = 0;
  if (f.alphaFlags & kMaskPlane) {
    out->maskHold = std::make_unique<draw::ReadHold>(f.mask);
    if (!out->maskHold->Covers(geometry::Width(r.destRect), geometry::Height(r.destRect))) return kDrawRefused;
    out->mask = out->maskHold->Mask();
    maskStep = out->mask.step;
  }
  return draw::PrepareBlend(
      {f.pixelFlags, f.alphaFlags, f.opacity, draw::BlendUse::kDrawing, draw::IsDest8(r), false, maskStep, extra},
      &out->blend);
}

span::SpanHead Head(const DrawOpRecord& r, FillSetup& s, int64_t x, int64_t row) {
  return span::SpanHead{s.blend.pixelFlags,        s.blend.alphaFlags, DestAt(r, x, row), s.blend.opacity,
                        MaskAt(r, s.mask, x, row), s.mask.step,        &s.blend.state};
}

const uint32_t* RampOr(intptr_t table) { return table ? reinterpret_cast<const uint32_t*>(table) : draw::GreyRamp(); }

// The conical fill (code 5): the value of a pixel is its angle around the centre.
int32_t RadialFill(DrawOpRecord* r, const RadialFillParams* q, intptr_t ramp) {
  if (!q) return kDrawRefused;
  const int64_t first = q->firstAngle, second = q->secondAngle;
  const bool wraps = second <= first;
  FillSetup s;
  const uint32_t extra = (wraps ? kCircularOutside : 0) | (q->gradient ? kCircularSpread : 0);
  if (int32_t ready = PrepareFill(*r, q->fill, extra, &s); ready != 1) return ready;
  // A window that wraps is drawn outside (second - 1, first + 1), counted on from first + 1.
  const int64_t range = std::max<int64_t>(wraps ? second + 0xFFFF - first : second - first, 1);
  span::CircularArgs a{};
  a.lower = wraps ? second - 1 : first;
  a.upper = wraps ? first + 1 : second;
  a.a0 = wraps ? first + 1 : first;
  a.k = q->gradient ? 0xFFFFFFF / range : 0;
  a.table = RampOr(ramp);
  a.arctangent = Tables().arctangent;
  a.x = draw::DrawX(*r) - q->centreX;
  std::vector<int32_t> reciprocals(static_cast<size_t>(Width(*r)));
  for (int32_t i = 0; i < Width(*r); ++i) {
    const int64_t x = a.x + i;
    reciprocals[static_cast<size_t>(i)] = x ? static_cast<int32_t>(0x1000000 / x) : 0;
  }
  a.reciprocals = reciprocals.data();
  const RoutineUse routine =
      ShapeRoutineFor(RoutineKind::kRadialFill, s.blend.pixelFlags, s.blend.alphaFlags, s.blend.opacity, s.mask.step);
  for (int32_t row = 0; row < Height(*r); ++row) {
    a.dy = draw::DrawY(*r) + row - q->centreY;
    a.ry = a.dy ? 0x1000000 / a.dy : 0;
    s.blend.state.dissolve = draw::DissolveSeed(*r, 0, row);
    const span::SpanHead head = Head(*r, s, 0, row);
    if (!DrawAngleFill(routine, head, a, Width(*r))) span::CircularSpan(head, a, Width(*r));
  }
  return 1;
}

// sqrt(x^2 + y^2) from the estimate (max 362 - (max - min) 106) >> 8 and two Newton steps.
int64_t Distance(int64_t x, int64_t y) {
  x = x < 0 ? -x : x, y = y < 0 ? -y : y;
  const int64_t hi = std::max(x, y), lo = std::min(x, y), t = x * x + y * y;
  int64_t u = (hi * 362 - (hi - lo) * 106) >> 8;
  if (u <= 0) return t > 0 ? 1 : 0;
  u = (t / u + u) >> 1;
  if (u <= 0) return 1;
  return (u + t / u) >> 1;
}

// The radial fill (code 6): the value of a pixel is its distance from the centre, to the radius.
int32_t CircularFill(DrawOpRecord* r, const CircularFillParams* q, intptr_t ramp) {
  if (!q || q->radius < 1) return kDrawRefused;
  FillSetup s;
  if (int32_t ready = PrepareFill(*r, q->fill, 0, &s); ready != 1) return ready;
  const int64_t dx = std::clamp<int64_t>(draw::DrawX(*r) - q->centreX, -geometry::kReach, geometry::kReach);
  // The row through the centre has a routine of its own (distances along it need no root).
  const uint32_t pf = s.blend.pixelFlags, af = s.blend.alphaFlags;
  const RoutineUse rows = ShapeRoutineFor(RoutineKind::kCircularFill, pf, af, s.blend.opacity, s.mask.step);
  RoutineUse centre;
  for (int32_t row = 0; row < Height(*r); ++row) {
    const int64_t dy = std::clamp<int64_t>(draw::DrawY(*r) + row - q->centreY, -geometry::kReach, geometry::kReach);
    span::RadialArgs a{dx,          dy != 0, dx * dx, dy * dy, 2 * Distance(dx, dy), q->radius, 0xFFFF / q->radius,
                       RampOr(ramp)};
    s.blend.state.dissolve = draw::DissolveSeed(*r, 0, row);
    if (dy == 0)
      centre = ShapeRoutineFor(RoutineKind::kCircularFill, pf, af | kDistanceCentreRow, s.blend.opacity, s.mask.step);
    const span::SpanHead head = Head(*r, s, 0, row);
    if (!DrawDistanceFill(dy != 0 ? rows : centre, head, a, Width(*r))) span::RadialSpan(head, a, Width(*r));
  }
  return 1;
}

// A channel of an edge of the gradient fill: 16.16 from the top corner, stepping per row by
// (bottom - top) / height rounded away from zero.
struct EdgeChannel {
  int64_t start, step;
  EdgeChannel(uint32_t top, uint32_t bottom, int64_t height) {
    const int64_t delta = (int64_t{bottom} - int64_t{top}) * 65536;
    start = int64_t{top} * 65536;
    step = delta >= 0 ? (delta + height - 1) / height : -((-delta + height - 1) / height);
  }
  uint32_t At(int64_t row) const {
    return static_cast<uint32_t>(std::clamp<int64_t>((start + row * step) >> 16, 0, 255));
  }
};

uint32_t EdgeColour(const EdgeChannel (&edge)[4], int64_t row) {
  uint32_t c = 0;
  for (int k = 0; k < 4; ++k) c |= edge[k].At(row) << (8 * k);
  return c;
}

// The colour at column x of a row from its two edge colours (x of width - 1 is the right edge).
uint32_t Between(uint32_t left, uint32_t right, int64_t x, int64_t width) {
  if (width <= 1) return left;
  uint32_t c = 0;
  for (int k = 0; k < 4; ++k) {
    const int64_t l = (left >> (8 * k)) & 0xFF, rr = (right >> (8 * k)) & 0xFF;
    c |= static_cast<uint32_t>(l + (rr - l) * x / (width - 1)) << (8 * k);
  }
  return c;
}

// The gradient fill (code 8) between four corner colours: each row runs between its two edge
// colours, a row whose edges agree is one colour.
int32_t GradientFill(DrawOpRecord* r, const EffectFill* q, intptr_t corners) {
  if (!q || !corners) return kDrawRefused;
  const uint32_t* c = reinterpret_cast<const uint32_t*>(corners);  // top-left, top-right, bottom-left, bottom-right
  FillSetup s;
  // Rows longer than the 8.8 steps can follow to within one level take the 16.16 steps.
  const uint32_t precision = Width(*r) > 256 ? kGradientPrecise : 0;
  // The record's 8-bit-source flag: the corner colours are indices into the table.
  const uint32_t paletteBit = q->alphaFlags & kSourceThroughTable;
  if (int32_t ready = PrepareFill(*r, *q, precision | paletteBit, &s); ready != 1) return ready;
  const int64_t height = std::max<int64_t>(geometry::Height(r->destRect), 1), width = geometry::Width(r->destRect);
  const EdgeChannel left[4] = {{c[0] & 0xFF, c[2] & 0xFF, height},
                               {(c[0] >> 8) & 0xFF, (c[2] >> 8) & 0xFF, height},
                               {(c[0] >> 16) & 0xFF, (c[2] >> 16) & 0xFF, height},
                               {c[0] >> 24, c[2] >> 24, height}};
  const EdgeChannel right[4] = {{c[1] & 0xFF, c[3] & 0xFF, height},
                                {(c[1] >> 8) & 0xFF, (c[3] >> 8) & 0xFF, height},
                                {(c[1] >> 16) & 0xFF, (c[3] >> 16) & 0xFF, height},
                                {c[1] >> 24, c[3] >> 24, height}};
  const uint32_t* table = draw::GreyRamp();
  const bool paletted = (s.blend.alphaFlags & kSourceThroughTable) != 0;
  for (int32_t row = 0; row < Height(*r); ++row) {
    const int64_t at = r->pieceOffset.top + row;
    const uint32_t l = EdgeColour(left, at), rr = EdgeColour(right, at);
    s.blend.state.dissolve = draw::DissolveSeed(*r, 0, row);
    span::SpanHead head = Head(*r, s, 0, row);
    if (l == rr) {
      const uint32_t colour = paletted ? table[l & 0xFF] : l;
      const uint32_t cell[4] = {colour, colour, colour, colour};
      DrawSpan(RoutineKind::kBlitPixelsEffects, head.pixelFlags, head.alphaFlags | kConstantSource, head.dest, cell,
               head.opacity, head.mask, head.maskStep, head.state, nullptr, reinterpret_cast<const uint8_t*>(cell),
               Width(*r));
      continue;
    }
    const uint32_t c0 = Between(l, rr, r->pieceOffset.left, width);
    const uint32_t c1 = Between(l, rr, r->pieceOffset.left + Width(*r) - 1, width);
    DrawGradientSpan(head, c0, c1, Width(*r), table);
  }
  return 1;
}

// The light's brightness on one pixel of the height map, from its normal (h_left - h_right,
// h_up - h_down, 8) and the vector to the light.
struct Lighting {
  const BumpLightParams& q;
  int32_t Brightness(int64_t nx, int64_t ny, int64_t lx, int64_t ly, int64_t lz, int64_t* attenuation) const {
    const int64_t d2 = lx * lx + ly * ly + lz * lz;
    const int64_t factor = std::clamp<int64_t>(q.attenuation, -(1 << 24), 1 << 24);
    const int64_t scaled = d2 * factor;
    *attenuation = scaled < 0x1001000 ? 256 : 0x100000 / std::max<int64_t>(scaled >> 12, 1);
    const int64_t length = d2 <= 0xFFFFFFFFll ? IntSqrt(static_cast<uint32_t>(d2))
                                              : static_cast<int64_t>(std::sqrt(static_cast<double>(d2)));
    // The normal's length taken exactly: looked up by eighths of the differences it would change in
    // steps as large as the light's own variation over a gentle slope, and band the picture.
    const int64_t normal = IntSqrt(static_cast<uint32_t>(nx * nx + ny * ny + 64));
    if (length == 0 || normal == 0) return 0;
    return static_cast<int32_t>((nx * lx + ny * ly + 8 * lz) * *attenuation / (length * normal));
  }
};

// Bump lighting (code 9): the colour surface lit by the light over the height surface, blended
// into the area. Neighbouring heights are taken within the area's part of the height surface (its
// edge repeats), so nothing outside it is read.
int32_t BumpLight(DrawOpRecord* r, const BumpLightParams* q) {
  if (!q) return kDrawRefused;
  draw::ReadHold colour(q->colour), height(q->height);
  if (!colour.Held() || !height.Held()) return kDrawRefused;
  const SurfaceLockInfo &ci = colour.Info(), &hi = height.Info();
  const int64_t aw = geometry::Width(r->destRect), ah = geometry::Height(r->destRect);
  if (ci.bitsPerPixel != 32 || ci.width < aw || ci.height < ah) return kDrawRefused;
  if (q->heightX < 0 || q->heightY < 0 || hi.width - aw < q->heightX || hi.height - ah < q->heightY) return kDrawRefused;
  FillSetup s;
  if (int32_t ready = PrepareFill(*r, q->fill, 0, &s); ready != 1) return ready;
  const int hb = hi.bitsPerPixel == 8 ? 1 : 4;
  auto heightAt = [&](int64_t x, int64_t y) -> int64_t {
    x = std::clamp<int64_t>(x, 0, aw - 1), y = std::clamp<int64_t>(y, 0, ah - 1);
    return static_cast<const uint8_t*>(hi.pixels)[((q->heightY + y) * hi.pitch + q->heightX + x) * hb];
  };
  const Lighting light{*q};
  const int64_t ambient = std::clamp(q->ambient, -65536, 65536), intensity = std::clamp(q->intensity, -65536, 65536),
                highlight = std::clamp(q->highlight, -65536, 65536);
  const uint32_t channelMask = static_cast<uint32_t>(s.blend.state.constants.channelMask);
  for (int32_t row = 0; row < Height(*r); ++row) {
    const int64_t oy = r->pieceOffset.top + row;
    const uint32_t* from = static_cast<const uint32_t*>(ci.pixels) + oy * ci.pitch;
    uint32_t* to = Row32(*r, row);
    s.blend.state.dissolve = draw::DissolveSeed(*r, 0, row);
    for (int32_t i = 0; i < Width(*r); ++i) {
      const int64_t ox = r->pieceOffset.left + i;
      const uint32_t c = from[ox];
      if (q->alphaOnly && (c >> 24) == 0) continue;
      const int64_t h = heightAt(ox, oy);
      const int64_t lx = std::clamp<int64_t>(q->lightX - (draw::DrawX(*r) + i), -65536, 65536);
      const int64_t ly = std::clamp<int64_t>(q->lightY - (draw::DrawY(*r) + row), -65536, 65536);
      const int64_t lz = std::clamp<int64_t>(q->lightHeight - h, -65536, 65536);
      int64_t attenuation = 0;
      const int64_t b = light.Brightness(heightAt(ox - 1, oy) - heightAt(ox + 1, oy),
                                         heightAt(ox, oy - 1) - heightAt(ox, oy + 1), lx, ly, lz, &attenuation);
      const int64_t extra = ((b * intensity) >> 8) * highlight >> 8;
      uint32_t lit = c & 0xFF000000u;
      for (int k = 0; k < 3; ++k) {
        const int64_t v = extra + (((b + ambient + attenuation) * ((c >> (8 * k)) & 0xFF)) >> 8);
        lit |= static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255)) << (8 * k);
      }
      to[i] = BlendPixel32(s.blend.pixelFlags, s.blend.alphaFlags, lit, to[i], channelMask, s.blend.opacity,
                           MaskAt(*r, s.mask, i, row), &s.blend.state.dissolve);
    }
  }
  return 1;
}

int32_t RunEffect(DrawOpRecord* r) {
  const draw::EffectParams& p = *static_cast<const draw::EffectParams*>(r->parameters);
  if (!geometry::HasArea(r->piece)) return 0;
  const bool dest8 = draw::IsDest8(*r);
  const uint32_t value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p.param1));
  switch (p.code) {
    case kEffectXor:
      return Xor(r, value);
    case kEffectBoxBlur:
      return BoxBlur(r, static_cast<int64_t>(static_cast<int32_t>(value)));
    case kEffectRadialFill:
      return RadialFill(r, static_cast<const RadialFillParams*>(p.param1), p.param2);
    case kEffectCircularFill:
      return CircularFill(r, static_cast<const CircularFillParams*>(p.param1), p.param2);
    case kEffectGradientFill:
      return GradientFill(r, static_cast<const EffectFill*>(p.param1), p.param2);
    default:
      break;
  }
  if (dest8) return kDrawRefused;  // the rest work on 32-bit pixels only
  switch (p.code) {
    case kEffectAlphaColorize:
      return AlphaColorize(r);
    case kEffectFade:
      return Fade(r, value);
    case kEffectBumpLight:
      return BumpLight(r, static_cast<const BumpLightParams*>(p.param1));
    case kEffectZoom:
      return Zoom(r, static_cast<const ZoomParams*>(p.param1));
    case kEffectSoften:
      return Soften(r);
    case kEffectRise:
      return RiseOrFall(r, true);
    case kEffectFall:
      return RiseOrFall(r, false);
    case kEffectDither:
      return Dither(r, value, p.param2 != 0);
    default:
      return kDrawRefused;
  }
}

}  // namespace

}  // namespace effects

namespace draw {
const DrawOpKernel kEffectKernel{&effects::RunEffect};
}  // namespace draw
