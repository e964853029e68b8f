// ZmlDrawingElement: the base of the drawing elements of an image style (IZmlImageStyle.h), with
// the attributes every kind has:
//
//   blendmode     blend words over the kind's default (text: PS_NORMAL, others BM_PIXELCOPY); the
//                 constant-opacity bit 0x1000 of the AlphaOpFlags is always set
//   opacity       a number, a PSD layer's opacity, or a value map over the draw state's opacity
//   invert_blend  the blend curve's value taken from the blend position instead
//   state         the states the element draws in (normal, hover, hit; default all)
//   blend_curve   a `blend_curve` element shaping the blend position (default the identity)
//   offset, alignment  the placement inside the style's rectangle (each may follow a rect map
//                 over the draw state's position)
//   clip          clip to the style's rectangle, or to the shape (default true)
//   shape         the named shape the element is clipped to
//
// The kinds (element names without regard to case): color_fill, color_rect, color_ellipse,
// color_point, color_line, polygon (a fixed triangle), raster, gradient_fourpoint, gradient_linear,
// gradient_circular, gradient_radial and text (ZmlDrawingElements.cpp and the kinds' files).
//
// Threading and ownership: IZmlImageStyle.h. An element frees its curves, blend curve, shape
// reference, surfaces and palette with its last reference.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/foundation/QorObject.h"
#include "zml/markup/IZmlImageStyle.h"
#include "zml/markup/ZmlCurves.h"
#include "zml/markup/ZmlKeywords.h"

class IXmlElement;
class IZmlInterfaceDefinition;
class IZmlShape;

// The flag bits of a drawing element.
enum ZmlElementFlag : uint32_t {
  kZmlElementStates = 0x7,
  kZmlElementInvertBlend = 0x8,
  kZmlElementClip = 0x10,
};

class ZmlDrawingElement : public QorObject<ZmlDrawingElement, IZmlDrawingElement> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  // The element of the name's kind, uncounted; null for a name that is no kind.
  static ZmlDrawingElement* MakeKind(const unsigned short* elementName);

  // Reads the element (ParseCommon, then the kind's own attributes); false when it is left out.
  virtual bool Parse(IZmlInterfaceDefinition* definition, IXmlElement* element, BlendMode defaultMode) = 0;

  // The attributes every kind has; false only without an element.
  bool ParseCommon(IZmlInterfaceDefinition* definition, IXmlElement* element, BlendMode defaultMode);
  // The alpha (0..256) at blend position p for the draw state.
  int32_t ComputeAlpha(float p, const ZmlDrawState& state) const;

  uint32_t GetStates() override { return m_flags & kZmlElementStates; }
  // The common steps: the state test, the placement, the clip around the kind's Paint.
  bool Draw(const TRect* parent, ISurface* surface, uint32_t states, const ZmlDrawState* state,
            float blendPosition) final;

  uint32_t PixelFlags() const { return PixelFlagsOf(m_blend); }
  uint32_t AlphaFlags() const { return AlphaFlagsOf(m_blend); }

 protected:
  friend QorObject;
  ZmlDrawingElement();
  virtual ~ZmlDrawingElement();

  // Draws the kind into the placed rectangle with the alpha; true when it drew.
  virtual bool Paint(const TRectF& placed, ISurface* surface, const ZmlDrawState& state, uint32_t alpha) = 0;
  // Whether the clip is the shape (when there is one) rather than the style's rectangle.
  virtual bool ClipsToShape() const { return true; }

  ZmlAnimatedPlacement m_placement;

 private:
  void ReadOpacity(IZmlInterfaceDefinition* definition, IXmlElement* element);

  BlendMode m_blend = kBlendPixelCopy;
  std::unique_ptr<ZmlScalarCurve> m_opacity;
  std::unique_ptr<uint8_t[]> m_ownCurve;  // null: the shared identity curve
  const uint8_t* m_curve;
  IZmlShape* m_shape = nullptr;  // counted
  uint32_t m_flags = kZmlElementStates | kZmlElementClip;
};

// A colour attribute of the colour kinds: absent 0xFF000000; unreadable 0xFF000000 and the console
// warning given (level 6), when one is given.
uint32_t ZmlReadColorAttribute(IXmlElement* element, const char* name, IZmlInterfaceDefinition* definition,
                               const char16_t* warning);
// A real attribute (a number, or "0x" and hexadecimal digits); the default when absent or
// unreadable.
double ZmlReadRealAttribute(IXmlElement* element, const char* name, double defaultValue);
// A bool attribute ("true"/"false"); the default when absent.
bool ZmlReadBoolAttribute(IXmlElement* element, const char* name, bool defaultValue);
