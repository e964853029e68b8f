/*
 * Provides what the drawing kinds share: creation by element name, the common attributes, and the
 * frame around painting. ParseCommon fills the blend mode, flags, opacity curve, blend curve,
 * placement and shape. Draw then reads them without changing them: it tests the states, resolves
 * the placed rectangle, computes the alpha and calls the kind's Paint between pushing and popping
 * the clip. The functions at the end read single attributes and fall back to a default.
 */
#include "zml/markup/ZmlDrawingElement.h"

#include <cmath>

#include "ioworks/archives/IArchiveSource.h"
#include "ioworks/xml/IXmlElement.h"
#include "surface/ISurface.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/IZmlShape.h"
#include "zml/markup/MarkupServices.h"
#include "zml/markup/ZmlAttributes.h"
#include "zml/markup/ZmlDrawingElements.h"
#include "zml/markup/ZmlErrors.h"
#include "zml/markup/ZmlImageSource.h"
#include "zml/markup/ZmlNames.h"
#include "zml/markup/ZmlPalette.h"
#include "zml/markup/ZmlValues.h"

namespace {

// Whether a text names a PSD file: only a PSD layer has an opacity of its own.
bool NamesPsd(const TString<unsigned short>& text) {
  // The 4 is the length of ".psd", so shorter texts never enter the loop. The match may sit
  // anywhere, so text after the file name doesn't matter.
  for (int i = 0; i + 4 <= text.Length(); ++i)
    if (ZmlStartsWithName(text.Chars() + i, ".psd")) return true;
  return false;
}

bool ReadsAsNumber(const TString<unsigned short>& text, double* out) {
  return ZmlParseReal(text.Chars(), out) > 0;
}

}  // namespace

// A new kind needs an entry in this table. Lambdas without captures convert to the plain function
// pointer, and the casts give them all the base type. Null can also mean that the allocation
// failed.
ZmlDrawingElement* ZmlDrawingElement::MakeKind(const unsigned short* name) {
  struct Kind {
    const char16_t* name;
    ZmlDrawingElement* (*make)();
  };
  static const Kind kKinds[] = {
      {u"color_fill", [] { return static_cast<ZmlDrawingElement*>(new (std::nothrow) ColorFillElement); }},
      {u"color_rect", [] { return static_cast<ZmlDrawingElement*>(new (std::nothrow) ColorRectElement); }},
      {u"color_ellipse", [] { return static_cast<ZmlDrawingElement*>(new (std::nothrow) ColorEllipseElement); }},
      {u"color_point", [] { return static_cast<ZmlDrawingElement*>(new (std::nothrow) ColorPointElement); }},
      {u"color_line", [] { return static_cast<ZmlDrawingElement*>(new (std::nothrow) ColorLineElement); }},
      {u"polygon", [] { return static_cast<ZmlDrawingElement*>(new (std::nothrow) PolygonElement); }},
      {u"raster", &MakeRasterElement},
      {u"gradient_fourpoint",
       [] { return static_cast<ZmlDrawingElement*>(new (std::nothrow) FourPointGradientElement); }},
      {u"gradient_linear", [] { return static_cast<ZmlDrawingElement*>(new (std::nothrow) LinearGradientElement); }},
      {u"gradient_circular",
       [] { return static_cast<ZmlDrawingElement*>(new (std::nothrow) CircularGradientElement); }},
      {u"gradient_radial", [] { return static_cast<ZmlDrawingElement*>(new (std::nothrow) RadialGradientElement); }},
      {u"text", [] { return static_cast<ZmlDrawingElement*>(new (std::nothrow) TextElement); }},
  };
  for (const Kind& kind : kKinds)
    if (ZmlSameName(name, W(kind.name))) return kind.make();
  return nullptr;
}

// Both curves are usable from the start, so ComputeAlpha needs no null test even before
// ParseCommon has run.
ZmlDrawingElement::ZmlDrawingElement()
    : m_opacity(new ZmlScalarCurve(1.0f)), m_curve(ZmlIdentityBlendCurve()) {}

ZmlDrawingElement::~ZmlDrawingElement() {
  // m_curve needs no release: it points either at the shared identity curve or into m_ownCurve,
  // which frees itself.
  if (m_shape) m_shape->Release();
}

// A number or a PSD layer's opacity is a constant; anything else names a value map. A text that
// names no PSD file has no layer opacity to ask for, so it goes to the map without the image
// source's report.
void ZmlDrawingElement::ReadOpacity(IZmlInterfaceDefinition* definition, IXmlElement* element) {
  const TString<unsigned short> text = ZmlAttributeText(element, "opacity");
  if (text.IsEmpty()) {
    m_opacity.reset(new ZmlScalarCurve(1.0f));
    return;
  }
  double value = 0;
  if (ReadsAsNumber(text, &value)) {
    m_opacity.reset(new ZmlScalarCurve(static_cast<float>(value)));
    return;
  }
  if (NamesPsd(text)) {
    QorPtr<IArchiveSource> archive;
    if (definition) definition->GetArchive(reinterpret_cast<IArchiveSource**>(archive.Out()));
    if (ZmlLoadImageOpacity(text.Chars(), archive.Get(), element, &value, ZmlReport::kReport)) {
      m_opacity.reset(new ZmlScalarCurve(static_cast<float>(value)));
      return;
    }
  }
  // A PSD text whose layer opacity couldn't be loaded also ends up here and is tried as a map.
  m_opacity = ZmlReadScalarMap(definition, element, "opacity", 1.0f);
}

bool ZmlDrawingElement::ParseCommon(IZmlInterfaceDefinition* definition, IXmlElement* element,
                                    BlendMode defaultMode) {
  if (!element) return false;
  // The bit is joined after the attribute has been read, so it is set whatever blend words the
  // markup gives.
  m_blend = ZmlReadBlendModeAttribute(element, defaultMode, definition) | MakeBlendMode(0, 0x1000);
  ReadOpacity(definition, element);
  // Drops the constructor's defaults for states and clip; each bit counts again only if an
  // attribute read below sets it.
  m_flags = 0;
  if (ZmlReadBoolAttribute(element, "invert_blend", false)) m_flags |= kZmlElementInvertBlend;
  // The mask keeps the state value out of the invert and clip bits, which share the same word.
  m_flags |= ZmlReadStateAttribute(element) & kZmlElementStates;
  if (ZmlHasAttribute(element, "blend_curve")) {
    m_ownCurve = ZmlReadBlendCurve(element);
    // Borrowed from m_ownCurve, so it must be set again whenever that array is replaced.
    m_curve = m_ownCurve.get();
  }
  m_placement.Read(element, "offset", "alignment", definition);
  if (ZmlReadBoolAttribute(element, "clip", true)) m_flags |= kZmlElementClip;
  const TString<unsigned short> shape = ZmlReadNameAttribute(element, "shape", nullptr);
  if (!shape.IsEmpty()) {
    IZmlShape* found = nullptr;
    if (definition && definition->FindShape(shape.Chars(), &found) == kOk && found) {
      if (m_shape) m_shape->Release();
      // Takes over the reference FindShape handed out, hence no AddRef here and a Release in the
      // destructor.
      m_shape = found;
    } else {
      // The element is kept all the same; with no shape set, Draw clips it to the style's
      // rectangle.
      ZmlReportError(element, u"Couldn't find shape: \"%s\"", shape.Chars());
    }
  }
  return true;
}

// b is the blend curve's share of the blend position p: with the identity curve b is 1 for every
// p in (0, 1]. alpha = o(t) * b * t * 256, held to 0..256 (a map may answer values outside 0..1).
int32_t ZmlDrawingElement::ComputeAlpha(float p, const ZmlDrawState& state) const {
  // For p = 0.5 the index is 127. If the curve holds 64 there, c is 0.251 and b is 0.502;
  // inverted, c becomes 0.249 and b 0.498. Beyond p = 1 the curve isn't consulted and b stays 1.
  double b = 1;
  if (p > 0 && p <= 1) {
    int index = static_cast<int>(std::floor(255.0 * p));
    if (index > 255) index = 255;
    double c = m_curve[index] / 255.0;
    if (m_flags & kZmlElementInvertBlend) c = p - c;
    b = c / p;
  } else if (p <= 0) {
    b = 0;
  }
  const double t = state.opacity;
  // The draw state's opacity counts twice when the element's opacity is a map, as its argument and
  // as a factor: a map answering 0.5 at t = 0.5 gives, with b = 1, 0.5 * 0.5 * 256 = 64.
  const double alpha = m_opacity->Evaluate(state.opacity) * b * t * 256;
  if (!(alpha > 0)) return 0;  // also for a NaN
  // The upper bound is tested before the cast, because converting a double that doesn't fit into
  // int32_t is undefined.
  return alpha >= 256 ? 256 : static_cast<int32_t>(alpha);
}

bool ZmlDrawingElement::Draw(const TRect* parent, ISurface* surface, uint32_t states, const ZmlDrawState* state,
                             float blendPosition) {
  if (!parent || !surface || !state) return false;
  // One shared state bit is enough to draw; an element left with no state bits never draws.
  if ((states & m_flags & kZmlElementStates) == 0) return false;
  const TRectF parentF{double(parent->left), double(parent->top), double(parent->right), double(parent->bottom)};
  // The position is given twice, since offset and alignment may each follow a map of their own.
  const TRectF placed = m_placement.Resolve(parentF, state->position, state->position);
  const bool clip = (m_flags & kZmlElementClip) != 0;
  // The clip uses the parent rectangle, not the placed one, so an element moved by its offset is
  // cut at the style's edge.
  if (clip) {
    if (m_shape && ClipsToShape())
      m_shape->PushClip(parent, surface, kRegionIntersect, true);
    else
      surface->PushClipRect(parent, kRegionIntersect, true);
  }
  // Paint is called even when the alpha is 0. Nothing may return between the push and the pop, or
  // the surface would keep the clip.
  const bool drew = Paint(placed, surface, *state, static_cast<uint32_t>(ComputeAlpha(blendPosition, *state)));
  if (clip) surface->PopClip(1);
  return drew;
}

uint32_t ZmlReadColorAttribute(IXmlElement* element, const char* name, IZmlInterfaceDefinition* definition,
                               const char16_t* warning) {
  const TString<unsigned short> text = ZmlAttributeText(element, name);
  if (text.IsEmpty()) return 0xFF000000u;
  uint32_t colour = 0;
  // The test is on the parser's result, not on the colour, so a colour that reads as 0 is still
  // returned.
  if (ZmlParseColor(text.Chars(), &colour, element, definition) > 0) return colour;
  if (warning) markup_services::WriteConsole(markup_services::kConsoleWarning, TString<unsigned short>(W(warning)));
  return 0xFF000000u;
}

double ZmlReadRealAttribute(IXmlElement* element, const char* name, double defaultValue) {
  const TString<unsigned short> text = ZmlAttributeText(element, name);
  double value = 0;
  return !text.IsEmpty() && ZmlParseReal(text.Chars(), &value) > 0 ? value : defaultValue;
}

bool ZmlReadBoolAttribute(IXmlElement* element, const char* name, bool defaultValue) {
  // A null element is allowed and gives the default.
  return element ? element->GetAttributeBool(name, defaultValue) : defaultValue;
}
