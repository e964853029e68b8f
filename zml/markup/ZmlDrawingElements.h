// The kinds of drawing elements (ZmlDrawingElement.h), each with its own attributes:
//
//   color_fill          "color" (default 0xFF000000)
//   color_rect          "color", "thickness" (1), "filled" (false), "cornerradius" (0: square
//                       corners), "antialiased" (default: true for rounded corners only)
//   color_ellipse       "color", "thickness" (1), "filled" (false); radii half the size less twice
//                       the thickness
//   color_point         "color", "antialiased" (false): a point at the centre
//   color_line          "color", "thickness" (1), "antialiased" (false): left-top to right-bottom
//   polygon             "color", "antialiased" (false): the fixed triangle (0, 25), (50, 0),
//                       (75, 65) in surface coordinates, unplaced; there is no point list
//   gradient_fourpoint  "color_ul", "color_ur", "color_ll", "color_lr" (0xFF000000)
//   gradient_linear     "angle" (radians, a value map over the draw state's angle; 0), "spread"
//                       (1), "palette"; clipped to the style's rectangle, never to the shape
//   gradient_circular   "radius" (100), centre "center_offset" + "center_alignment" (fractions of
//                       the placed rectangle), "palette"
//   gradient_radial     "angle_start", "angle_end" (radians, value maps over the draw state's angle;
//                       0, added to the draw state's angle), the centre as above, "palette"
//   text                "color", "justification" (text-layout words), "font_style", the text
//   raster              ZmlRasterElement.cpp
//
// Gradient angles reach the surface as 1/65536 turns: trunc(radians * 65536 / (2 pi)).
#pragma once

#include "surface/IFont.h"
#include "zml/markup/ZmlDrawingElement.h"
#include "zml/markup/ZmlGeometry.h"
#include "zml/markup/ZmlPalette.h"

class ColorFillElement final : public ZmlDrawingElement {
 public:
  bool Parse(IZmlInterfaceDefinition* definition, IXmlElement* element, BlendMode defaultMode) override;
  bool Paint(const TRectF& placed, ISurface* surface, const ZmlDrawState& state, uint32_t alpha) override;

 private:
  uint32_t m_colour = 0xFF000000u;
};

class ColorRectElement final : public ZmlDrawingElement {
 public:
  bool Parse(IZmlInterfaceDefinition* definition, IXmlElement* element, BlendMode defaultMode) override;
  bool Paint(const TRectF& placed, ISurface* surface, const ZmlDrawState& state, uint32_t alpha) override;

 private:
  uint32_t m_colour = 0xFF000000u;
  double m_thickness = 1;
  bool m_filled = false;
  double m_radius = 0;
  bool m_antialiased = false;
};

class ColorEllipseElement final : public ZmlDrawingElement {
 public:
  bool Parse(IZmlInterfaceDefinition* definition, IXmlElement* element, BlendMode defaultMode) override;
  bool Paint(const TRectF& placed, ISurface* surface, const ZmlDrawState& state, uint32_t alpha) override;

 private:
  uint32_t m_colour = 0xFF000000u;
  double m_thickness = 1;
  bool m_filled = false;
};

class ColorPointElement final : public ZmlDrawingElement {
 public:
  bool Parse(IZmlInterfaceDefinition* definition, IXmlElement* element, BlendMode defaultMode) override;
  bool Paint(const TRectF& placed, ISurface* surface, const ZmlDrawState& state, uint32_t alpha) override;

 private:
  uint32_t m_colour = 0xFF000000u;
  bool m_antialiased = false;
};

class ColorLineElement final : public ZmlDrawingElement {
 public:
  bool Parse(IZmlInterfaceDefinition* definition, IXmlElement* element, BlendMode defaultMode) override;
  bool Paint(const TRectF& placed, ISurface* surface, const ZmlDrawState& state, uint32_t alpha) override;

 private:
  uint32_t m_colour = 0xFF000000u;
  double m_thickness = 1;
  bool m_antialiased = false;
};

class PolygonElement final : public ZmlDrawingElement {
 public:
  bool Parse(IZmlInterfaceDefinition* definition, IXmlElement* element, BlendMode defaultMode) override;
  bool Paint(const TRectF& placed, ISurface* surface, const ZmlDrawState& state, uint32_t alpha) override;

 private:
  uint32_t m_colour = 0xFF000000u;
  bool m_antialiased = false;
};

class FourPointGradientElement final : public ZmlDrawingElement {
 public:
  bool Parse(IZmlInterfaceDefinition* definition, IXmlElement* element, BlendMode defaultMode) override;
  bool Paint(const TRectF& placed, ISurface* surface, const ZmlDrawState& state, uint32_t alpha) override;

 private:
  uint32_t m_corners[4] = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};  // ul, ur, ll, lr
};

// What the palette gradients share: the palette (the black-to-white one when none is named).
class PaletteGradientElement : public ZmlDrawingElement {
 protected:
  bool ReadPalette(IZmlInterfaceDefinition* definition, IXmlElement* element);
  const uint32_t* Ramp() const { return m_palette->entries; }
  // The AlphaOpFlags of a ramp fill: the ramp read as a table on a 32-bit surface.
  uint32_t RampAlphaFlags(ISurface* surface) const;

  QorPtr<ZmlPalette> m_palette;
};

class LinearGradientElement final : public PaletteGradientElement {
 public:
  bool Parse(IZmlInterfaceDefinition* definition, IXmlElement* element, BlendMode defaultMode) override;
  bool Paint(const TRectF& placed, ISurface* surface, const ZmlDrawState& state, uint32_t alpha) override;
  bool ClipsToShape() const override { return false; }

 private:
  std::unique_ptr<ZmlScalarCurve> m_angle;
  std::unique_ptr<ZmlScalarCurve> m_spread;
};

class CircularGradientElement final : public PaletteGradientElement {
 public:
  bool Parse(IZmlInterfaceDefinition* definition, IXmlElement* element, BlendMode defaultMode) override;
  bool Paint(const TRectF& placed, ISurface* surface, const ZmlDrawState& state, uint32_t alpha) override;

 private:
  std::unique_ptr<ZmlScalarCurve> m_radius;
  ZmlRelativePoint m_centre;
};

class RadialGradientElement final : public PaletteGradientElement {
 public:
  bool Parse(IZmlInterfaceDefinition* definition, IXmlElement* element, BlendMode defaultMode) override;
  bool Paint(const TRectF& placed, ISurface* surface, const ZmlDrawState& state, uint32_t alpha) override;

 private:
  std::unique_ptr<ZmlScalarCurve> m_start;
  std::unique_ptr<ZmlScalarCurve> m_end;
  ZmlRelativePoint m_centre;
};

class TextElement final : public ZmlDrawingElement {
 public:
  bool Parse(IZmlInterfaceDefinition* definition, IXmlElement* element, BlendMode defaultMode) override;
  bool Paint(const TRectF& placed, ISurface* surface, const ZmlDrawState& state, uint32_t alpha) override;

 private:
  uint32_t m_colour = 0xFF000000u;
  uint32_t m_layout = 0;
  FontDesc m_font;
  TString<unsigned short> m_text;
};

// The raster kind is made by its own file.
ZmlDrawingElement* MakeRasterElement();

// Radians to the surface's 1/65536 turns (65536 / 2 pi = 10430.378352428621), truncated toward
// zero and wrapped into the 16 bits of a turn.
uint16_t ZmlTurnAngle(double radians);
