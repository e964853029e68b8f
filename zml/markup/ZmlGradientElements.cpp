// The gradient kinds of ZmlDrawingElements.h, drawn by the surface's fill effects (ISurfaceEffects.h).
#include <cmath>

#include "framework/foundation/NumberCasts.h"
#include "surface/ISurface.h"
#include "surface/ISurfaceEffects.h"
#include "zml/markup/ZmlDrawingElements.h"

namespace {

// The AlphaOpFlags bits the gradient fills set.
constexpr uint32_t kOpacityBit = 0x1000;       // the call's opacity scales the alpha
constexpr uint32_t kRampAsTable = 0x1000000;   // a 32-bit surface reads the ramp as its table
constexpr uint32_t kEightBitTarget = 0x2000000;  // an 8-bit destination

bool IsEmpty(const TRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// The centre of a palette gradient in drawing coordinates: the relative point resolved on the
// placed rectangle, from its left-top, truncated.
void CentreOf(const ZmlRelativePoint& centre, const TRectF& placed, int32_t* x, int32_t* y) {
  const TPointF p = centre.Resolve(placed);
  *x = TruncateToInt32(placed.left + p.x);
  *y = TruncateToInt32(placed.top + p.y);
}

}  // namespace

uint16_t ZmlTurnAngle(double radians) {
  const double turns = radians * 10430.378352428621;
  if (!std::isfinite(turns)) return 0;
  // fmod keeps the whole turns out of the 64-bit conversion; the sign stays, and the 16-bit wrap
  // then gives the same angle as the truncated value would.
  return static_cast<uint16_t>(static_cast<int64_t>(std::fmod(std::trunc(turns), 65536.0)));
}

// ---- gradient_fourpoint ----

bool FourPointGradientElement::Parse(IZmlInterfaceDefinition* definition, IXmlElement* element,
                                     BlendMode defaultMode) {
  if (!ParseCommon(definition, element, defaultMode)) return false;
  const char* names[] = {"color_ul", "color_ur", "color_ll", "color_lr"};
  for (int i = 0; i < 4; ++i) m_corners[i] = ZmlReadColorAttribute(element, names[i], definition, nullptr);
  return true;
}

// The constant opacity is folded into the corner colours: each alpha byte a becomes (a * alpha)
// >> 8 and the opacity bit is cleared, so an alpha of 0 draws nothing at all.
bool FourPointGradientElement::Paint(const TRectF& placed, ISurface* surface, const ZmlDrawState&, uint32_t alpha) {
  const TRect r = ZmlTruncate(placed);
  if (IsEmpty(r)) return false;
  uint32_t alphaFlags = AlphaFlags();
  if (!surface->Is32Bit()) alphaFlags |= kEightBitTarget;
  uint32_t corners[4];
  for (int i = 0; i < 4; ++i) corners[i] = m_corners[i];
  if (alphaFlags & kOpacityBit) {
    if (alpha == 0) return false;
    for (uint32_t& c : corners) c = (((c >> 24) * alpha >> 8) << 24) | (c & 0x00FFFFFFu);
    alphaFlags &= ~kOpacityBit;
  }
  EffectFill fill{PixelFlags(), alphaFlags, alpha, nullptr};
  return surface->ApplyEffect(&r, nullptr, kEffectGradientFill, &fill, reinterpret_cast<intptr_t>(corners), nullptr);
}

// ---- the palette gradients ----

bool PaletteGradientElement::ReadPalette(IZmlInterfaceDefinition* definition, IXmlElement* element) {
  m_palette = ZmlReadPaletteAttribute(element, definition, ZmlPaletteDefault::kForce);
  return m_palette.Get() != nullptr;
}

uint32_t PaletteGradientElement::RampAlphaFlags(ISurface* surface) const {
  return AlphaFlags() | (surface->Is32Bit() ? kRampAsTable : 0);
}

bool LinearGradientElement::Parse(IZmlInterfaceDefinition* definition, IXmlElement* element, BlendMode defaultMode) {
  if (!ParseCommon(definition, element, defaultMode)) return false;
  m_angle = ZmlReadScalarMap(definition, element, "angle", 0);
  m_spread = ZmlReadScalarMap(definition, element, "spread", 1);
  return ReadPalette(definition, element);
}

bool LinearGradientElement::Paint(const TRectF& placed, ISurface* surface, const ZmlDrawState& state, uint32_t alpha) {
  const TRect r = ZmlTruncate(placed);
  if (IsEmpty(r)) return false;
  GradientRotationParams params{};
  params.fill = EffectFill{PixelFlags(), RampAlphaFlags(surface), alpha, nullptr};
  params.angle = ZmlTurnAngle(m_angle->Evaluate(state.angle));
  params.scale = TruncateToInt32(double(m_spread->Evaluate(0)) * 65536);
  return surface->ApplyEffect(&r, nullptr, kEffectRotatedGradient, &params, reinterpret_cast<intptr_t>(Ramp()),
                              nullptr);
}

bool CircularGradientElement::Parse(IZmlInterfaceDefinition* definition, IXmlElement* element,
                                    BlendMode defaultMode) {
  if (!ParseCommon(definition, element, defaultMode)) return false;
  m_radius = ZmlReadScalarMap(definition, element, "radius", 100);
  m_centre.Read(element, "center_offset", "center_alignment", definition);
  return ReadPalette(definition, element);
}

bool CircularGradientElement::Paint(const TRectF& placed, ISurface* surface, const ZmlDrawState&, uint32_t alpha) {
  const TRect r = ZmlTruncate(placed);
  if (IsEmpty(r)) return false;
  CircularFillParams params{};
  params.fill = EffectFill{PixelFlags(), RampAlphaFlags(surface), alpha, nullptr};
  CentreOf(m_centre, placed, &params.centreX, &params.centreY);
  params.radius = TruncateToInt32(m_radius->Evaluate(0));
  return surface->ApplyEffect(&r, nullptr, kEffectCircularFill, &params, reinterpret_cast<intptr_t>(Ramp()), nullptr);
}

bool RadialGradientElement::Parse(IZmlInterfaceDefinition* definition, IXmlElement* element, BlendMode defaultMode) {
  if (!ParseCommon(definition, element, defaultMode)) return false;
  m_start = ZmlReadScalarMap(definition, element, "angle_start", 0);
  m_end = ZmlReadScalarMap(definition, element, "angle_end", 0);
  m_centre.Read(element, "center_offset", "center_alignment", definition);
  return ReadPalette(definition, element);
}

// The window's angle turns the whole gradient; the maps, evaluated at that angle, give the window of
// angles the ramp spreads over (both 0, the default: one full turn starting at the window's angle).
bool RadialGradientElement::Paint(const TRectF& placed, ISurface* surface, const ZmlDrawState& state, uint32_t alpha) {
  const TRect r = ZmlTruncate(placed);
  if (IsEmpty(r)) return false;
  const double turn = state.angle * 0.017453292519943295;  // degrees to radians
  RadialFillParams params{};
  params.fill = EffectFill{PixelFlags(), RampAlphaFlags(surface), alpha, nullptr};
  CentreOf(m_centre, placed, &params.centreX, &params.centreY);
  params.firstAngle = ZmlTurnAngle(turn + m_start->Evaluate(state.angle));
  params.secondAngle = ZmlTurnAngle(turn + m_end->Evaluate(state.angle));
  params.gradient = 1;
  return surface->ApplyEffect(&r, nullptr, kEffectRadialFill, &params, reinterpret_cast<intptr_t>(Ramp()), nullptr);
}
