#include "surface/kernels/BlendKernels.h"

#include <algorithm>
#include <cmath>

namespace blend {

namespace {

inline uint32_t Channel(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

// ---- step 1 and 2: the alpha of a pixel by its mode ----

uint32_t AlphaOf(uint32_t pixel, uint32_t mode) {
  switch (mode) {
    case 2:  // luminance
      return Luminance(pixel);
    case 3:  // luminance times alpha
      return R255((pixel >> 24) * Luminance(pixel));
    default:  // alpha (the only other defined value)
      return pixel >> 24;
  }
}

// ---- step 3: the combined alpha ----

uint32_t CombineAlphas(uint32_t rule, uint32_t as, uint32_t ad) {
  switch (rule) {
    case kCombineMul:
      return R255(as * ad);
    case kCombineAdd:
      return std::min(as + ad, 255u);
    case kCombineAvg:
      return (as + ad) >> 1;
    case kCombineDstMinusSrc:
      return ad > as ? ad - as : 0;
    case kCombineSrcMinusDst:
      return as > ad ? as - ad : 0;
    default:
      return as;
  }
}

uint32_t MaskByte(uint32_t alphaFlags, const uint8_t* mask) {
  return (alphaFlags & kMaskInvert) ? 255u - *mask : *mask;
}

// The alpha a pixel is blended with, and whether it is blended at all: with an alpha mode the
// combined alpha, inverted, scaled by the opacity and the mask; without one the opacity (times the
// mask) or the mask alone; with none of these the operation result is written unblended.
bool BlendAlpha(bool srcMode, bool dstMode, uint32_t as, uint32_t ad, uint32_t alphaFlags, uint32_t opacity,
                const uint8_t* mask, uint32_t* alpha) {
  if (srcMode || dstMode) {
    uint32_t a = srcMode && dstMode ? CombineAlphas(alphaFlags & kCombineField, as, ad) : srcMode ? as : ad;
    if (alphaFlags & kAlphaInvert) a = 255 - a;
    if (alphaFlags & kOpacity) a = (opacity * a) >> 8;
    if (alphaFlags & kMaskPlane) a = R255(a * MaskByte(alphaFlags, mask));
    *alpha = a;
    return true;
  }
  if (alphaFlags & kOpacity) {
    *alpha = (alphaFlags & kMaskPlane) ? (opacity * MaskByte(alphaFlags, mask)) >> 8 : opacity;
    return true;
  }
  if (alphaFlags & kMaskPlane) {
    *alpha = MaskByte(alphaFlags, mask);
    return true;
  }
  return false;
}

// ---- step 4: the operations, per channel (alpha included) ----

uint32_t SoftLight(uint32_t s, uint32_t d) {
  if (s <= 128) return ((((d * d) / 256) * (128 - s)) >> 7) + (s * d) / 128;
  return ((IntSqrt(d << 8) * (s - 127)) / 128) + (((255 - s) * d) >> 7);
}

uint32_t ColorBurn(uint32_t s, uint32_t d) {
  if (s == 0) return 0;
  int32_t v = (static_cast<int32_t>(d) * 255 - 65025) / static_cast<int32_t>(s);
  return static_cast<uint32_t>(std::max(v + 255, 0));
}

// One channel of the operations that work channel by channel; 0x100 is the mask of a channel.
uint32_t ChannelOp(uint32_t op, uint32_t s, uint32_t d) {
  switch (op) {
    case kOpOr:
      return s | d;
    case kOpAnd:
      return s & d;
    case kOpNand:
      return 255 - (s & d);
    case kOpNor:
      return 255 - (s | d);
    case kOpXor:
      return s ^ d;
    case kOpAndNotDst:
      return s & ~d & 0xFF;
    case kOpAndNotSrc:
      return d & ~s & 0xFF;
    case kOpSubSrc:
      return (d - s) & 0xFF;
    case kOpSubDst:
      return (s - d) & 0xFF;
    case kOpAdd:
      return (s + d) & 0xFF;
    case kOpSatSubSrc:
      return d > s ? d - s : 0;
    case kOpSatSubDst:
      return s > d ? s - d : 0;
    case kOpDifference:
      return s > d ? s - d : d - s;
    case kOpSatAdd:
      return std::min(s + d, 255u);
    case kOpMultiply:
      return (s * d) >> 8;
    case kOpScreen:
      return 255 - (((255 - s) * (255 - d)) >> 8);
    case kOpOverlay:
      return d < 128 ? (s * d) >> 7 : 255 - (((255 - s) * (255 - d)) >> 7);
    case kOpSoftLight:
      return SoftLight(s, d);
    case kOpHardLight:
      return s <= 128 ? (s * d) / 128 : 255 - (((255 - d) * (511 - 2 * s)) >> 8);
    case kOpColorDodge:
      return s == 255 ? 255 : std::min((d * 255) / (255 - s), 255u);
    case kOpColorBurn:
      return ColorBurn(s, d);
    case kOpDarken:
      return std::min(s, d);
    case kOpLighten:
      return std::max(s, d);
    case kOpExclusion:
      return (s * (255 - d) + d * (255 - s)) >> 8;
    default:  // COPY, and every value the table does not name
      return s;
  }
}

// Every channel of p scaled by y / 256, each clamped to 255 (the normalised colourise scales by up
// to 255 x 255 for a dark pixel).
uint32_t ScalePixel(uint32_t p, uint32_t y) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) out |= std::min((Channel(p, shift) * y) >> 8, 255u) << shift;
  return out;
}

uint32_t MaxColour(uint32_t p) { return std::max({Channel(p, 16), Channel(p, 8), Channel(p, 0)}); }

// The colourise family: one pixel scaled by the luminance of the other.
uint32_t Colorize(uint32_t scaled, uint32_t by) {
  uint32_t y = Luminance(by);
  return ScalePixel(scaled, y + y / 128);
}
uint32_t Colorize2x(uint32_t scaled, uint32_t by) {
  uint32_t y = 2 * Luminance(by);
  return y < 256 ? ScalePixel(scaled, y + (y >> 7)) : scaled;
}
uint32_t NormColorize(uint32_t scaled, uint32_t by) {
  uint32_t y = Luminance(by), m = MaxColour(scaled);
  if (m > 0) y = (y * 255) / m;
  return ScalePixel(scaled, y + y / 128);
}

uint32_t Operation32(uint32_t op, uint32_t s, uint32_t d) {
  switch (op) {
    case kOpColorize:
      return Colorize(s, d);
    case kOpColorize2x:
      return Colorize2x(s, d);
    case kOpInvColorize:
      return Colorize(d, s);
    case kOpInvColorize2x:
      return Colorize2x(d, s);
    case kOpNormColorize:
      return NormColorize(s, d);
    case kOpInvNormColorize:
      return NormColorize(d, s);
    case kOpCopy:
      return s;
    default: {
      uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) out |= ChannelOp(op, Channel(s, shift), Channel(d, shift)) << shift;
      return out;
    }
  }
}

// ---- step 5: the blend ----

// Two channels at once in the 0x00FF00FF lanes: (x * a) >> 8 of each.
inline uint32_t ScaleLanes(uint32_t x, uint32_t a) {
  return ((((x & 0x00FF00FF) * a) >> 8) & 0x00FF00FF) | ((((x >> 8) & 0x00FF00FF) * a) & 0xFF00FF00);
}

uint32_t Interp(uint32_t p, uint32_t d, uint32_t a) {
  // (p a + d (256 - a)) >> 8 per channel; both products fit a 16-bit lane.
  uint32_t lo = (((p & 0x00FF00FF) * a + (d & 0x00FF00FF) * (256 - a)) >> 8) & 0x00FF00FF;
  uint32_t hi = ((((p >> 8) & 0x00FF00FF) * a + ((d >> 8) & 0x00FF00FF) * (256 - a))) & 0xFF00FF00;
  return lo | hi;
}

uint32_t Ps(uint32_t p, uint32_t d, uint32_t alpha) {
  uint32_t ad = d >> 24;
  uint32_t outAlpha = ad + (((256 - ad) * alpha) >> 8);
  uint32_t e = (alpha * Tables().reciprocal32[outAlpha]) >> 8;
  uint32_t out = outAlpha << 24;
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((Channel(d, shift) * (255 - e) + Channel(p, shift) * e) >> 8) << shift;
  return out;
}

uint32_t SatAdd(uint32_t p, uint32_t d, uint32_t a) {
  uint32_t scaled = ScaleLanes(p, a), out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= std::min(Channel(d, shift) + Channel(scaled, shift), 255u) << shift;
  return out;
}

template <class T>
T Dissolve(T p, T d, uint32_t alpha, uint32_t* counter) {
  uint32_t n = *counter;
  *counter = n + 1;
  return DissolveHash(n) <= alpha ? p : d;
}

}  // namespace

uint32_t BlendPixel32(uint32_t pf, uint32_t af, uint32_t s, uint32_t d, uint32_t channelMask, uint32_t opacity,
                      const uint8_t* mask, uint32_t* dissolve) {
  const bool srcMode = (pf & kSrcAlphaField) != 0, dstMode = (pf & kDstAlphaField) != 0;
  uint32_t as = 0, ad = 0;
  if (srcMode) {
    as = AlphaOf(s, (pf & kSrcAlphaField) >> 16);
    if (pf & kSrcInvert) as = 255 - as;
  }
  if (dstMode) {
    ad = AlphaOf(d, (pf & kDstAlphaField) >> 24);
    if (pf & kDstInvert) ad = 255 - ad;
  }
  uint32_t alpha = 0;
  const bool blended = BlendAlpha(srcMode, dstMode, as, ad, af, opacity, mask, &alpha);
  const uint32_t p = Operation32(pf & kOpField, s, d);
  uint32_t out = p;
  if (blended) {
    const uint32_t a = alpha + (alpha >> 7);
    switch (af & kMethodField) {
      case kBlendInterp:
        out = Interp(p, d, a);
        break;
      case kBlendPs:
        out = Ps(p, d, alpha);
        break;
      case kBlendSatAdd:
        out = SatAdd(p, d, a);
        break;
      case kBlendReplace:
        out = ScaleLanes(p, a);
        break;
      case kBlendDissolve:
        out = Dissolve(p, d, alpha, dissolve);
        break;
      default:
        break;
    }
  }
  if ((pf & kChannelField) == kChannelField) return out;
  return (out & channelMask) | (d & ~channelMask);
}

uint8_t BlendPixel8(uint32_t pf, uint32_t af, uint32_t s, uint32_t d, uint32_t opacity, const uint8_t* mask,
                    uint32_t* dissolve) {
  s &= 0xFF;
  d &= 0xFF;
  const bool srcMode = (pf & kSrcAlphaField) != 0, dstMode = (pf & kDstAlphaField) != 0;
  uint32_t as = srcMode ? ((pf & kSrcInvert) ? 255 - s : s) : 0;
  uint32_t ad = dstMode ? ((pf & kDstInvert) ? 255 - d : d) : 0;
  uint32_t alpha = 0;
  const bool blended = BlendAlpha(srcMode, dstMode, as, ad, af, opacity, mask, &alpha);
  const uint32_t op = pf & kOpField;
  const bool colourise = op >= kOpColorize && op <= kOpInvNormColorize;
  const uint32_t p = colourise ? s : ChannelOp(op, s, d);
  uint32_t out = p;
  if (blended) {
    const uint32_t a = alpha + (alpha >> 7);
    switch (af & kMethodField) {
      case kBlendInterp:
      case kBlendPs:
        out = (p * a + d * (256 - a)) >> 8;
        break;
      case kBlendSatAdd:
        out = std::min(d + ((p * a) >> 8), 255u);
        break;
      case kBlendReplace:
        out = (p * a) >> 8;
        break;
      case kBlendDissolve:
        out = Dissolve(p, d, alpha, dissolve);
        break;
      default:
        break;
    }
  }
  return static_cast<uint8_t>(out);
}

namespace {

// The spans most drawings are made of, each in one loop of its own with the results of the general
// path: a plain copy or fill (no alpha mode, opacity or mask: the source as it is, in the channels
// the mask lets through), and a copy interpolated by the source's alpha. Answers false for any
// other flag pair.
bool CommonSpan(uint32_t pf, uint32_t af, uint32_t* d, const uint32_t* source, const uint32_t* table,
                const uint8_t* source8, int count, uint32_t channelMask) {
  if ((pf & kOpField) != kOpCopy || (af & (kOpacity | kMaskPlane | kDestination8)) != 0) return false;
  // (IsPlainCopy is the first case below; the second blends by the source's alpha alone.)
  const bool constant = (af & kConstantSource) != 0, viaTable = !constant && (af & kSourceThroughTable) != 0;
  const uint32_t keep = (pf & kChannelField) == kChannelField ? 0xFFFFFFFFu : channelMask;
  auto at = [&](int i) { return constant ? source[0] : viaTable ? table[source8[i]] : source[i]; };
  const uint32_t alphas = pf & (kSrcAlphaField | kSrcInvert | kDstAlphaField | kDstInvert);
  if (alphas == 0) {
    if (keep == 0xFFFFFFFFu) {
      for (int i = 0; i < count; ++i) d[i] = at(i);
    } else {
      for (int i = 0; i < count; ++i) d[i] = (at(i) & keep) | (d[i] & ~keep);
    }
    return true;
  }
  if (alphas == kSrcAlpha && (af & (kMethodField | kAlphaInvert)) == kBlendInterp) {
    for (int i = 0; i < count; ++i) {
      const uint32_t s = at(i), alpha = s >> 24;
      d[i] = (Interp(s, d[i], alpha + (alpha >> 7)) & keep) | (d[i] & ~keep);
    }
    return true;
  }
  return false;
}

}  // namespace

void BlendSpan(uint32_t pf, uint32_t af, void* dest, const uint32_t* source, uint32_t opacity, const uint8_t* mask,
               int maskStep, KernelState* state, const uint32_t* table, const uint8_t* source8, int count) {
  if (!(af & kDestination8) && CommonSpan(pf, af, static_cast<uint32_t*>(dest), source, table, source8, count,
                                          static_cast<uint32_t>(state->constants.channelMask)))
    return;
  const bool masked = (af & kMaskPlane) != 0, constant = (af & kConstantSource) != 0;
  if (af & kDestination8) {
    uint8_t* d = static_cast<uint8_t*>(dest);
    for (int i = 0; i < count; ++i) {
      d[i] = BlendPixel8(pf, af, constant ? source8[0] : source8[i], d[i], opacity, mask, &state->dissolve);
      if (masked) mask += maskStep;
    }
    return;
  }
  uint32_t* d = static_cast<uint32_t*>(dest);
  const uint32_t channelMask = static_cast<uint32_t>(state->constants.channelMask);
  for (int i = 0; i < count; ++i) {
    uint32_t s = constant ? source[0] : (af & kSourceThroughTable) ? table[source8[i]] : source[i];
    d[i] = BlendPixel32(pf, af, s, d[i], channelMask, opacity, mask, &state->dissolve);
    if (masked) mask += maskStep;
  }
}

uint32_t BlendSinglePixel(uint32_t pf, uint32_t af, uint32_t* dest, const uint32_t* source, uint32_t opacity,
                          KernelState* state) {
  uint32_t channelMask = static_cast<uint32_t>(state->constants.channelMask);
  *dest = BlendPixel32(pf, af & ~kMaskPlane, *source, *dest, channelMask, opacity, nullptr, &state->dissolve);
  return *dest;
}

void PointCoverage(double x, double y, uint32_t weights[4]) {
  const uint16_t* curve = Tables().coverageCurve;
  // A position that is not a finite number has no fraction to spread.
  auto frac = [](double v) { return std::isfinite(v) ? static_cast<uint32_t>((v - std::floor(v)) * 256) & 0xFF : 0u; };
  uint32_t fx = frac(x + 2), fy = frac(y + 2);
  const uint32_t index[4] = {((256 - fx) * (256 - fy)) >> 8, (fx * (256 - fy)) >> 8, (fy * (256 - fx)) >> 8,
                             (fx * fy) >> 8};
  for (int k = 0; k < 4; ++k) weights[k] = curve[index[k]] - (curve[index[k]] >> 7);
}

}  // namespace blend
