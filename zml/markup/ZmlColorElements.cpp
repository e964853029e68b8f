// The colour kinds and the polygon of ZmlDrawingElements.h.
#include "surface/ISurface.h"
#include "zml/markup/ZmlDrawingElements.h"

namespace {

// Midpoint of the rectangle: left 10, top 20, right 50, bottom 40 gives (30, 30).
TPointF Centre(const TRectF& r) { return TPointF{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

}  // namespace

// The shared attributes come first; if ParseCommon fails, the element's own are not read and the
// members keep their earlier values. The other Parse methods here follow the same order.
bool ColorFillElement::Parse(IZmlInterfaceDefinition* definition, IXmlElement* element, BlendMode defaultMode) {
  if (!ParseCommon(definition, element, defaultMode)) return false;
  m_colour = ZmlReadColorAttribute(element, "color", definition, u"Warning: color_fill ImageStyle had invalid colour\n");
  return true;
}

// Fills the whole placed rectangle without antialiasing. The draw state is ignored here and in the
// other Paint methods, so these shapes look the same in every state that reaches them.
bool ColorFillElement::Paint(const TRectF& placed, ISurface* surface, const ZmlDrawState&, uint32_t alpha) {
  surface->FillRect(&placed, m_colour, PixelFlags(), AlphaFlags(), alpha, false, nullptr);
  return true;
}

bool ColorRectElement::Parse(IZmlInterfaceDefinition* definition, IXmlElement* element, BlendMode defaultMode) {
  if (!ParseCommon(definition, element, defaultMode)) return false;
  m_colour = ZmlReadColorAttribute(element, "color", definition, u"Warning: color_rect ImageStyle had invalid colour\n");
  m_thickness = ZmlReadRealAttribute(element, "thickness", 1);
  m_filled = ZmlReadBoolAttribute(element, "filled", false);
  m_radius = ZmlReadRealAttribute(element, "cornerradius", 0);
  // Has to follow the radius, which decides the default: cornerradius="8" alone turns antialiasing
  // on, no radius leaves it off, and a written "antialiased" overrides either.
  m_antialiased = ZmlReadBoolAttribute(element, "antialiased", m_radius != 0);
  return true;
}

bool ColorRectElement::Paint(const TRectF& r, ISurface* surface, const ZmlDrawState&, uint32_t alpha) {
  const uint32_t pf = PixelFlags(), af = AlphaFlags();
  // Any nonzero radius takes the rounded calls, with the one value serving both axes. The
  // thickness matters only for the two frame calls; a filled shape ignores it.
  if (m_radius != 0) {
    if (m_filled)
      surface->FillRoundRect(&r, m_radius, m_radius, m_colour, pf, af, alpha, m_antialiased);
    else
      surface->DrawRoundRectFrame(&r, m_radius, m_radius, m_thickness, m_colour, pf, af, alpha, m_antialiased);
  } else if (m_filled) {
    surface->FillRect(&r, m_colour, pf, af, alpha, m_antialiased, nullptr);
  } else {
    surface->DrawRectFrame(&r, m_thickness, m_thickness, m_colour, pf, af, alpha, m_antialiased);
  }
  return true;
}

bool ColorEllipseElement::Parse(IZmlInterfaceDefinition* definition, IXmlElement* element, BlendMode defaultMode) {
  if (!ParseCommon(definition, element, defaultMode)) return false;
  m_colour = ZmlReadColorAttribute(element, "color", definition, u"Warning: colorellipse ImageStyle had invalid colour\n");
  m_thickness = ZmlReadRealAttribute(element, "thickness", 1);
  m_filled = ZmlReadBoolAttribute(element, "filled", false);
  return true;
}

bool ColorEllipseElement::Paint(const TRectF& r, ISurface* surface, const ZmlDrawState&, uint32_t alpha) {
  const TPointF centre = Centre(r);
  // Each radius is half the side less twice the thickness, so the outline stays inside the
  // rectangle: 100 by 60 with thickness 1 gives radii 48 and 28. The inset applies to filled
  // ellipses as well. Both radii are positive only while width and height exceed four times the
  // thickness.
  const TPointF radii{(r.right - r.left) / 2 - 2 * m_thickness, (r.bottom - r.top) / 2 - 2 * m_thickness};
  // The thickness is passed even when filled. The last argument is fixed, as Parse reads no
  // "antialiased" attribute for this kind.
  surface->DrawEllipse(&centre, &radii, m_colour, PixelFlags(), AlphaFlags(), alpha, m_thickness, m_filled, true);
  return true;
}

bool ColorPointElement::Parse(IZmlInterfaceDefinition* definition, IXmlElement* element, BlendMode defaultMode) {
  if (!ParseCommon(definition, element, defaultMode)) return false;
  m_colour = ZmlReadColorAttribute(element, "color", definition, u"Warning: colorpoint ImageStyle had invalid colour\n");
  // Off unless the markup asks for it, unlike the rounded rectangle, whose default depends on its
  // radius.
  m_antialiased = ZmlReadBoolAttribute(element, "antialiased", false);
  return true;
}

bool ColorPointElement::Paint(const TRectF& r, ISurface* surface, const ZmlDrawState&, uint32_t alpha) {
  // Only the middle of the rectangle counts; its size has no effect on the pixel drawn, so a
  // rectangle of zero size works as a plain position.
  const TPointF centre = Centre(r);
  surface->DrawPixel(&centre, m_colour, PixelFlags(), AlphaFlags(), alpha, m_antialiased);
  return true;
}

bool ColorLineElement::Parse(IZmlInterfaceDefinition* definition, IXmlElement* element, BlendMode defaultMode) {
  if (!ParseCommon(definition, element, defaultMode)) return false;
  m_colour = ZmlReadColorAttribute(element, "color", definition, u"Warning: colorline ImageStyle had invalid colour\n");
  m_thickness = ZmlReadRealAttribute(element, "thickness", 1);
  m_antialiased = ZmlReadBoolAttribute(element, "antialiased", false);
  return true;
}

bool ColorLineElement::Paint(const TRectF& r, ISurface* surface, const ZmlDrawState&, uint32_t alpha) {
  // The line follows the diagonal from left-top to right-bottom. Equal top and bottom give a
  // horizontal line, equal left and right a vertical one.
  const TPointF from{r.left, r.top}, to{r.right, r.bottom};
  surface->DrawLine(&from, &to, m_colour, PixelFlags(), AlphaFlags(), m_thickness, alpha, m_antialiased);
  return true;
}

bool PolygonElement::Parse(IZmlInterfaceDefinition* definition, IXmlElement* element, BlendMode defaultMode) {
  if (!ParseCommon(definition, element, defaultMode)) return false;
  m_colour = ZmlReadColorAttribute(element, "color", definition, u"Warning: colorline ImageStyle had invalid colour\n");
  m_antialiased = ZmlReadBoolAttribute(element, "antialiased", false);
  return true;
}

bool PolygonElement::Paint(const TRectF&, ISurface* surface, const ZmlDrawState&, uint32_t alpha) {
  static const TPointF kTriangle[] = {{0, 25}, {50, 0}, {75, 65}};
  // The count has to match the length of kTriangle, so the two change together.
  surface->FillPolygon(kTriangle, 3, m_colour, PixelFlags(), AlphaFlags(), alpha, m_antialiased);
  return true;
}
