// The text kind of ZmlDrawingElements.h: the element's own text in a font style of the interface.
#include "ioworks/xml/IXmlElement.h"
#include "surface/IFontManager.h"
#include "surface/ISurface.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/MarkupServices.h"
#include "zml/markup/ZmlDrawingElements.h"
#include "zml/markup/ZmlValues.h"

namespace {

// PS_NORMAL: the layer-style blend of all four channels, whatever the style's default.
constexpr BlendMode kTextBlend = MakeBlendMode(0x1000F, 0x100);

}  // namespace

// The caller's blend mode is ignored. Only a failure of ParseCommon fails the parse; a bad
// justification or font does not.
bool TextElement::Parse(IZmlInterfaceDefinition* definition, IXmlElement* element, BlendMode) {
  if (!ParseCommon(definition, element, kTextBlend)) return false;
  m_colour = ZmlReadColorAttribute(element, "color", definition, nullptr);
  const TString<unsigned short> justification = ZmlAttributeText(element, "justification");
  if (!justification.IsEmpty()) ZmlParseTextLayout(justification.Chars(), &m_layout);
  ParseOptions options;
  if (definition) {
    definition->GetParseOptions(options);
    const TString<unsigned short> style = ZmlAttributeText(element, "font_style");
    // An empty font_style asks for the font with a null name. When the look-up fails, the
    // definition's default font is used; without a definition m_font keeps the value it had.
    if (definition->GetFont(style.IsEmpty() ? nullptr : style.Chars(), &options.defaultFont, &m_font) < 0)
      m_font = options.defaultFont;
  }
  m_text = ZmlElementText(element);
  return true;
}

bool TextElement::Paint(const TRectF& placed, ISurface* surface, const ZmlDrawState&, uint32_t alpha) {
  // Truncation can close a narrow rectangle: edges at 10.2 and 10.9 both become 10, and nothing is
  // drawn.
  const TRect r = ZmlTruncate(placed);
  if (r.left >= r.right || r.top >= r.bottom) return false;
  QorPtr<IFontManager> fonts = markup_services::FontManager();
  IFont* font = nullptr;
  if (!fonts || !fonts->GetFont(&m_font, &font) || !font) return false;
  // From here on the font reference must reach the Release below, and the answer is true whatever
  // DrawText reports.
  TextSize size{0, 0};
  font->DrawText(&size, surface, m_text.Chars(), m_text.Length(), &r, static_cast<int32_t>(m_layout), PixelFlags(),
                 AlphaFlags(), m_colour, alpha);
  font->Release();
  return true;
}
