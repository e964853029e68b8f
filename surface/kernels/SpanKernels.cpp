#include "surface/kernels/SpanKernels.h"

#include <algorithm>
#include <cmath>

namespace span {

using namespace blend;

namespace {

inline uint32_t Channel(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

// Blends one value onto the pixel at dest: a byte through BlendPixel8 on an 8-bit destination, a
// colour through BlendPixel32 otherwise.
inline void Put8(const SpanHead& h, uint8_t* d, uint32_t value, uint32_t opacity, const uint8_t* mask) {
  *d = BlendPixel8(h.pixelFlags, h.alphaFlags, value, *d, opacity, mask, &h.state->dissolve);
}
inline void Put32(const SpanHead& h, uint32_t* d, uint32_t colour, uint32_t opacity, const uint8_t* mask) {
  *d = BlendPixel32(h.pixelFlags, h.alphaFlags, colour, *d, static_cast<uint32_t>(h.state->constants.channelMask),
                    opacity, mask, &h.state->dissolve);
}

// The mask walks with the pixels only while the mask plane is on.
inline int32_t MaskStepOf(const SpanHead& h) { return (h.alphaFlags & kMaskPlane) ? h.maskStep : 0; }

// ---- sampling ----

inline int64_t Wrap(int64_t v, int64_t length) {
  if (v >= length) return v - length;
  if (v < 0) return v + length;
  return v;
}

// Bilinear weights of the fractions fx, fy (16 bits): w11 = fx fy, w10 = fx - w11, w01 = fy - w11,
// w00 = 1 - fy - w10, all of 0x10000.
struct Weights {
  uint32_t w00, w10, w01, w11;
  Weights(uint32_t fx, uint32_t fy) {
    w11 = (fx * fy) >> 16;
    w10 = fx - w11;
    w01 = fy - w11;
    w00 = 0x10000 - fy - w10;
  }
};

// The four neighbours of (x, y) in the sampled area; those past its last column or row repeat the
// last one (their weight is then 0 or the area is one pixel wide).
struct Neighbours {
  int64_t x0, y0, x1, y1;
  Neighbours(const SampledArgs& a, int64_t x, int64_t y)
      : x0(x),
        y0(y),
        x1(std::min<int64_t>(x + 1, a.sourceWidth - 1)),
        y1(std::min<int64_t>(y + 1, a.sourceHeight - 1)) {}
};

uint32_t Bilinear8(const SampledArgs& a, int64_t u, int64_t v) {
  const uint8_t* s = static_cast<const uint8_t*>(a.source);
  Neighbours n(a, u >> 16, v >> 16);
  Weights w(static_cast<uint32_t>(u & 0xFFFF), static_cast<uint32_t>(v & 0xFFFF));
  auto at = [&](int64_t x, int64_t y) -> uint32_t { return s[y * a.sourcePitch + x]; };
  // Each term truncated on its own.
  return ((at(n.x1, n.y0) * (w.w10 >> 8)) >> 8) + (at(n.x1, n.y1) * (w.w11 >> 8)) / 256 +
         ((at(n.x0, n.y0) * (w.w00 >> 8)) >> 8) + ((at(n.x0, n.y1) * (w.w01 >> 8)) >> 8);
}

uint32_t Bilinear32(const SampledArgs& a, int64_t u, int64_t v) {
  const uint32_t* s = static_cast<const uint32_t*>(a.source);
  Neighbours n(a, u >> 16, v >> 16);
  const uint32_t fx = static_cast<uint32_t>(u & 0xFFFF), fy = static_cast<uint32_t>(v & 0xFFFF);
  Weights w(fx, fy);
  // The weights rounded to 8 bits; their sum never passes 256, so no channel passes 255.
  const uint32_t k00 = (0x10000 + 63 - fy - w.w10) >> 8, k10 = (w.w10 + 63) >> 8, k01 = (w.w01 + 63) >> 8,
                 k11 = (w.w11 + 63) >> 8;
  const uint32_t p00 = s[n.y0 * a.sourcePitch + n.x0], p10 = s[n.y0 * a.sourcePitch + n.x1],
                 p01 = s[n.y1 * a.sourcePitch + n.x0], p11 = s[n.y1 * a.sourcePitch + n.x1];
  // Two channels at a time in the 0x00FF00FF lanes: a lane's sum is at most 255 x 256, so no carry
  // reaches the next lane and each channel is (sum of weight x channel) >> 8.
  constexpr uint32_t kLanes = 0x00FF00FF;
  const uint32_t lo =
      (((p00 & kLanes) * k00 + (p10 & kLanes) * k10 + (p01 & kLanes) * k01 + (p11 & kLanes) * k11) >> 8) & kLanes;
  const uint32_t hi = (((p00 >> 8) & kLanes) * k00 + ((p10 >> 8) & kLanes) * k10 + ((p01 >> 8) & kLanes) * k01 +
                       ((p11 >> 8) & kLanes) * k11) &
                      ~kLanes;
  return lo | hi;
}

uint32_t Nearest(const SampledArgs& a, int64_t u, int64_t v, bool eight) {
  const int64_t at = (v >> 16) * a.sourcePitch + (u >> 16);
  return eight ? static_cast<const uint8_t*>(a.source)[at] : static_cast<const uint32_t*>(a.source)[at];
}

// The sample at (u, v) as the blend takes it: a byte for an 8-bit destination, else a colour.
uint32_t Sample(const SpanHead& h, const SampledArgs& a, int64_t u, int64_t v) {
  const bool dest8 = (h.alphaFlags & kDestination8) != 0, table = (h.alphaFlags & kSourceThroughTable) != 0;
  if (h.alphaFlags & kGradientMode) {
    if (dest8) return static_cast<uint32_t>(u >> 16) & 0xFF;
    uint32_t index = static_cast<uint32_t>(u >> 8);
    return table ? a.table[index & 0xFF] : index;
  }
  const bool source8 = dest8 || table;
  const bool bilinear = (h.alphaFlags & kSampleBilinear) != 0;
  uint32_t s = bilinear ? (source8 ? Bilinear8(a, u, v) : Bilinear32(a, u, v)) : Nearest(a, u, v, source8);
  return (table && !dest8) ? a.table[s & 0xFF] : s;
}

// ---- gradients ----

// The running value of a gradient: from c0 at the first pixel, read as value >> shift.
struct Ramp {
  int64_t value, increment;
  int shift;
  Ramp(int64_t c0, int64_t c1, int32_t count, bool high) {
    const int64_t delta = c1 - c0;
    shift = high ? 16 : 8;
    const int64_t half = high ? 0x7FFF : 127;
    const int64_t scaled = delta * (int64_t{1} << shift);
    increment = (delta >= 0 ? scaled + half : scaled - half) / count;  // truncated toward zero
    value = c0 * (int64_t{1} << shift) + (int64_t{1} << (shift - 1));
  }
  uint32_t Next() {
    int64_t v = std::clamp<int64_t>(value >> shift, 0, 255);
    value += increment;
    return static_cast<uint32_t>(v);
  }
};

}  // namespace

void SampledSpan(const SpanHead& h, const SampledArgs& a, int32_t count) {
  const bool dest8 = (h.alphaFlags & kDestination8) != 0, wrap = (h.alphaFlags & kSampleWrap) != 0,
             gradient = (h.alphaFlags & kGradientMode) != 0;
  const int32_t maskStep = MaskStepOf(h);
  const uint8_t* mask = h.mask;
  // A plain copy writes the sample as it is (in the channels the mask lets through).
  const bool plain = !dest8 && IsPlainCopy(h.pixelFlags, h.alphaFlags);
  const uint32_t keep = (h.pixelFlags & kChannelField) == kChannelField
                            ? 0xFFFFFFFFu
                            : static_cast<uint32_t>(h.state->constants.channelMask);
  int64_t u = a.u, v = a.v;
  if (plain && keep == 0xFFFFFFFFu &&
      !(h.alphaFlags & (kGradientMode | kSampleBilinear | kSampleWrap | kSourceThroughTable))) {
    // The nearest pixels copied: the scaled copy's common case, in one loop.
    const uint32_t* source = static_cast<const uint32_t*>(a.source);
    uint32_t* d = static_cast<uint32_t*>(h.dest);
    for (int32_t i = 0; i < count; ++i, u += a.du, v += a.dv) d[i] = source[(v >> 16) * a.sourcePitch + (u >> 16)];
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    uint32_t s = Sample(h, a, u, v);
    if (plain) {
      uint32_t* d = static_cast<uint32_t*>(h.dest) + i;
      *d = (s & keep) | (*d & ~keep);
    } else if (dest8) {
      Put8(h, static_cast<uint8_t*>(h.dest) + i, s, h.opacity, mask);
    } else {
      Put32(h, static_cast<uint32_t*>(h.dest) + i, s, h.opacity, mask);
    }
    u += a.du;
    if (!gradient) v += a.dv;
    if (wrap) {
      u = Wrap(u, a.wrapU);
      v = Wrap(v, a.wrapV);
    }
    mask += maskStep;
  }
}

void GradientSpan(const SpanHead& h, uint32_t c0, uint32_t c1, int32_t count, const uint32_t* table) {
  if (count <= 0) return;
  const bool high = (h.alphaFlags & kGradientPrecise) != 0;
  const int32_t maskStep = MaskStepOf(h);
  const uint8_t* mask = h.mask;
  if (h.alphaFlags & kDestination8) {
    Ramp r(c0 & 0xFF, c1 & 0xFF, count, high);
    uint8_t* d = static_cast<uint8_t*>(h.dest);
    for (int32_t i = 0; i < count; ++i, mask += maskStep) Put8(h, d + i, r.Next(), h.opacity, mask);
    return;
  }
  uint32_t* d = static_cast<uint32_t*>(h.dest);
  if (h.alphaFlags & kSourceThroughTable) {
    Ramp r(c0 & 0xFF, c1 & 0xFF, count, high);
    for (int32_t i = 0; i < count; ++i, mask += maskStep) Put32(h, d + i, table[r.Next()], h.opacity, mask);
    return;
  }
  Ramp channels[4] = {
      Ramp(Channel(c0, 0), Channel(c1, 0), count, high), Ramp(Channel(c0, 8), Channel(c1, 8), count, high),
      Ramp(Channel(c0, 16), Channel(c1, 16), count, high), Ramp(Channel(c0, 24), Channel(c1, 24), count, high)};
  for (int32_t i = 0; i < count; ++i, mask += maskStep) {
    uint32_t colour = 0;
    for (int k = 0; k < 4; ++k) colour |= channels[k].Next() << (8 * k);
    Put32(h, d + i, colour, h.opacity, mask);
  }
}

// The ratio of the smaller offset to the larger picks the table entry (at most 256); each octant
// turns it into the angle from its own axis.
uint32_t AngleOf(const uint8_t* t, int64_t x, int64_t y, int64_t rX, int64_t rY) {
  auto at = [t](int64_t product) { return static_cast<uint32_t>(t[std::clamp<int64_t>(product >> 16, 0, 256)]) * 128; };
  if (x == 0) return y < 0 ? 0xC000 : 0x4000;
  if (x > 0 && y >= 0) return x >= y ? at(y * rX) : 0x4000 - at(x * rY);
  if (x > 0) return x < -y ? 0xC000 + at(-x * rY) : 0xFFFF - at(-y * rX);
  if (y < 0) return -x >= -y ? 0x8000 + at(y * rX) : 0xC000 - at(x * rY);
  return -x < y ? 0x4000 + at(-x * rY) : 0x8000 - at(-y * rX);
}

void CircularSpan(const SpanHead& h, const CircularArgs& a, int32_t count) {
  const bool outside = (h.alphaFlags & kCircularOutside) != 0, spread = (h.alphaFlags & kCircularSpread) != 0,
             dest8 = (h.alphaFlags & kDestination8) != 0;
  const int32_t maskStep = MaskStepOf(h);
  const uint8_t* mask = h.mask;
  for (int32_t i = 0; i < count; ++i, mask += maskStep) {
    const int64_t angle = AngleOf(a.arctangent, a.x + i, a.dy, a.reciprocals[i], a.ry);
    const bool inWindow = a.lower < angle && angle < a.upper;
    uint32_t value = 255;
    if (inWindow != outside) {
      // Angles count round the turn, so one that lies past the turn's end from a0 is counted on.
      const int64_t from = (angle - a.a0) & 0xFFFF;
      value = spread ? static_cast<uint32_t>(std::min<int64_t>((from * a.k) >> 20, 255))
                     : static_cast<uint32_t>(angle >> 8);
    }
    if (dest8)
      Put8(h, static_cast<uint8_t*>(h.dest) + i, value, h.opacity, mask);
    else
      Put32(h, static_cast<uint32_t*>(h.dest) + i, a.table[value], h.opacity, mask);
  }
}

void RadialSpan(const SpanHead& h, const RadialArgs& a, int32_t count) {
  const bool dest8 = (h.alphaFlags & kDestination8) != 0;
  const int32_t maskStep = MaskStepOf(h);
  const uint8_t* mask = h.mask;
  int64_t q = a.q, f = a.f;
  for (int32_t i = 0; i < count; ++i, mask += maskStep) {
    const int64_t l = a.c + i;
    int64_t m;
    if (!a.newton) {
      m = 2 * (l < 0 ? -l : l);
    } else {
      // One Newton step towards twice the distance: d + D^2 / d = 2 D when d = D. Near the centre
      // the estimate may reach 0, so the divisor is never below 1.
      const int64_t d = std::max<int64_t>(f / 2, 1);
      m = d + (a.r2 + q) / d;
      f = m;
    }
    const uint32_t value = 2 * a.g < m ? 255u : static_cast<uint32_t>(std::min<int64_t>((a.h * m) >> 9, 255));
    if (dest8)
      Put8(h, static_cast<uint8_t*>(h.dest) + i, value, h.opacity, mask);
    else
      Put32(h, static_cast<uint32_t*>(h.dest) + i, a.table[value], h.opacity, mask);
    q += 2 * l + 1;
  }
}

void LineSpan(const SpanHead& h, const uint32_t* colour, const LineArgs& a, int32_t count) {
  // Onto 8 bits each byte takes BlendPixel8 of the colour's low byte (with the flag pair (0,
  // kDestination8) that is the byte as it is), stepping through bytes as a 32-bit line through pixels.
  const bool dest8 = (h.alphaFlags & kDestination8) != 0;
  const int64_t size = dest8 ? 1 : 4;
  uint8_t* d = static_cast<uint8_t*>(h.dest);
  const bool dissolve = (h.alphaFlags & kMethodField) == kBlendDissolve;
  int64_t f = a.fraction;
  for (int32_t i = 0; i < count; ++i) {
    if (dest8) {
      Put8(h, d, *colour, h.opacity, nullptr);
    } else {
      Put32(h, reinterpret_cast<uint32_t*>(d), *colour, h.opacity, nullptr);
    }
    if (h.alphaFlags & kLineWholePixels) {
      d += a.step * size;
      continue;
    }
    const int64_t k = (f + a.step) >> 16;
    f = (f + a.step) & 0xFFFF;
    if (h.alphaFlags & kLineSteep) {
      // One row down and k pixels along: 1024 counter values a row, the blend adding one of them.
      d += (a.pitch + k) * size;
      if (dissolve) h.state->dissolve += static_cast<uint32_t>(k + 1023);
    } else {
      d += (1 + k * a.pitch) * size;
      if (dissolve) h.state->dissolve += static_cast<uint32_t>(1024 * k);
    }
  }
}

uint32_t AaLineCoverage(const uint16_t* curve, int64_t i, int64_t numerator, int64_t scale, int64_t start, int64_t end1,
                        int64_t end2, int64_t halfWidth, bool endCaps) {
  int64_t b = numerator - (i & 0xFFFFFF) * 2048;
  if (b < 0) b = -b;
  const int64_t l = ((b * scale) >> 11) + 1024 - halfWidth;
  if (l >= 2048) return 0;
  int64_t g = curve[(2048 - std::max<int64_t>(l, 0)) >> 3];
  if (!endCaps) return static_cast<uint32_t>(g);
  const int64_t o = ((start - end1) * scale) >> 11, t = ((end2 - start) * scale) >> 11;
  if (o < -0xFFFF || t < -0xFFFF) return 0;
  const int64_t keep = std::min<int64_t>(o, 0) + std::min<int64_t>(t, 0) + 0x10000;
  return keep <= 0 ? 0 : static_cast<uint32_t>((g * keep) >> 16);
}

void AaLineSpan(const SpanHead& h, const uint32_t* colour, const AaLineArgs& a) {
  const uint16_t* curve = Tables().coverageCurve;
  const bool caps = (h.alphaFlags & kAaLineCapped) != 0;
  const uint32_t alphaFlags = (h.alphaFlags & ~kAaLineCapped) | kOpacity;
  uint32_t* d = static_cast<uint32_t*>(h.dest);
  int64_t end1 = a.end1, end2 = a.end2;
  for (int64_t i = a.first; i <= a.last; ++i) {
    const uint32_t g = AaLineCoverage(curve, i, a.numerator, a.scale, a.start, end1, end2, a.halfWidth, caps);
    // A pixel the line does not cover is left as it is (a replacing blend would clear it).
    if (g > 0) {
      *d = BlendPixel32(h.pixelFlags, alphaFlags, *colour, *d, static_cast<uint32_t>(h.state->constants.channelMask),
                        (h.opacity * g) >> 8, nullptr, &h.state->dissolve);
      h.state->dissolve += a.dissolveStep - 1;
    } else {
      h.state->dissolve += a.dissolveStep;
    }
    end1 -= a.endStep;
    end2 -= a.endStep;
    d += a.pointerStep;
  }
}

void RingSpan(const SpanHead& h, const uint32_t* colour, const RingArgs& a, int32_t count) {
  const uint8_t* falloff = RingFalloff();
  const bool dest8 = (h.alphaFlags & kDestination8) != 0, clampBand = (h.alphaFlags & kRingClampedBand) != 0,
             precise = (h.alphaFlags & kRingDoublePrecision) != 0;
  const uint32_t alphaFlags = (h.alphaFlags & ~(kRingClampedBand | kRingDoublePrecision)) | kOpacity;
  int64_t sq = a.sq, f = std::max<int64_t>(a.f, 1);
  double sqd = a.sqd;
  for (int32_t i = 0; i < count; ++i) {
    int64_t g;
    if (precise) {
      const double d = std::sqrt(sqd);
      // The metric's stretch across the run: 1 for a circle, the gradient's length for an ellipse.
      const double stretch = d > 0 ? std::sqrt(std::max(sqd - a.across2 + a.squeeze * a.across2, 0.0)) / d : 1.0;
      const double ring = std::fabs(static_cast<double>(a.radius) - d) / (stretch > 0 ? stretch : 1.0);
      g = static_cast<int64_t>(std::min(ring, 4096.0)) - a.innerOffset;
      sqd += static_cast<double>(a.c) * 512 + static_cast<double>(int64_t{i} << 17) + 0x10000;
    } else {
      // One Newton step from the pixel before never lands below the root, and lands above it by
      // up to a unit when the distance grows: taken down to the floor, the distance is the same
      // whichever way the run goes (a ring's two sides mirror each other).
      f = std::max<int64_t>((f + sq / f) >> 1, 1);
      while (f > 1 && f * f > sq) --f;
      const int64_t ring = a.radius - 16 * f;
      g = (ring < 0 ? -ring : ring) - a.innerOffset;
      sq += 2 * a.c + 512 * int64_t{i} + 256;
    }
    g = clampBand ? std::clamp<int64_t>(g, 0, 255) : std::clamp<int64_t>(g, -1024, 767);
    const uint32_t coverage = (h.opacity * falloff[g]) >> 8;
    if (coverage == 0) {
      h.state->dissolve += a.dissolveStep;
      continue;
    }
    if (dest8) {
      uint8_t* d = static_cast<uint8_t*>(h.dest) + int64_t{i} * a.pointerStep;
      *d = BlendPixel8(h.pixelFlags, alphaFlags, *colour, *d, coverage, nullptr, &h.state->dissolve);
    } else {
      uint32_t* d = static_cast<uint32_t*>(h.dest) + int64_t{i} * a.pointerStep;
      *d = BlendPixel32(h.pixelFlags, alphaFlags, *colour, *d, static_cast<uint32_t>(h.state->constants.channelMask),
                        coverage, nullptr, &h.state->dissolve);
    }
    h.state->dissolve += a.dissolveStep - 1;
  }
}

}  // namespace span
