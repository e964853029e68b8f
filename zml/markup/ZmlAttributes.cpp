/*
 * Turns the text of single markup attributes into typed values such as a keyword's number, a mode,
 * a name or a GUID. The simple readers fetch the text through ZmlAttributeText, take an empty
 * result as an absent attribute and hand anything else to a parser or keyword table. On a bad text
 * the keyword, element-mode and name readers report and fall back, while the state and uid readers
 * stay silent. ZmlReadFillMode builds on the keyword reader, then reads the rectangles or the tile
 * size its mode calls for. No state is kept between calls.
 */
#include "zml/markup/ZmlAttributes.h"

#include "ioworks/xml/IXmlElement.h"
#include "zml/markup/ZmlErrors.h"
#include "zml/markup/ZmlGeometry.h"
#include "zml/markup/ZmlNumbers.h"
#include "zml/markup/ZmlValues.h"

uint32_t ZmlReadKeywordAttribute(IXmlElement* element, const char* name, const char* defaultKeyword,
                                 const ZmlKeywordTable& table) {
  const TString<unsigned short> fallback(TString<char>(defaultKeyword ? defaultKeyword : ""));
  uint64_t defaultValue = 0;
  table.Lookup(fallback.Chars(), fallback.Length(), &defaultValue);
  TString<unsigned short> text = ZmlAttributeText(element, name);
  // An absent attribute goes through the same lookup as a written one, so a default keyword the
  // table lacks is reported too.
  if (text.IsEmpty()) text = fallback;
  uint64_t value = 0;
  if (table.Lookup(text.Chars(), text.Length(), &value)) return static_cast<uint32_t>(value);
  // The element may be null here, so its attribute node is looked up only when there is one.
  ZmlReportInvalidValue(element, element ? element->FindAttribute(name) : nullptr, text.Chars(), fallback.Chars());
  return static_cast<uint32_t>(defaultValue);
}

bool ZmlReadElementModeAttribute(IXmlElement* element, const char* name, uint32_t* out) {
  if (!element) return true;
  TString<unsigned short> text = ZmlAttributeText(element, name);
  if (text.IsEmpty()) text = W(u"NONE");
  uint32_t mode = 0;
  // The text is parsed even when out is null, so a caller can pass null just to validate the
  // attribute.
  if (ZmlParseElementMode(text.Chars(), &mode)) {
    if (out) *out = mode;
    return true;
  }
  ZmlReportInvalidValue(element, element->FindAttribute(name), text.Chars(), W(u"NONE"));
  if (out) *out = 0;
  return false;
}

BlendMode ZmlReadBlendModeAttribute(IXmlElement* element, BlendMode defaultMode, IZmlInterfaceDefinition* definition) {
  const TString<unsigned short> text = ZmlAttributeText(element, "blendmode");
  if (text.IsEmpty()) return defaultMode;
  BlendMode mode = defaultMode;
  ZmlParseBlendMode(text.Chars(), &mode, element, ZmlReport::kReport, defaultMode, definition);
  return mode;
}

namespace {

bool IsResizeMode(int32_t mode) {
  return mode == kZmlFillResize || mode == kZmlFillResizeNoCorner || mode == kZmlFillResizeCornerOnly;
}

// The reports of a resize mode without its rectangles; the attribute's text is the argument.
const char16_t kInnerRectMissing[] =
    u"inner_rect = \"%s\"\nA proper \"inner_rect\" is required for 'resize' fillmodes.\nExamples: \n\tinner_rect = "
    u"\"25,25,75,75\"\n\tinner_rect = \"my.psd|inner_resizearea\"\n";
const char16_t kOuterRectMissing[] =
    u"outer_rect = \"%s\"\nA proper \"outer_rect\" is required for 'resize' fillmodes.\nExamples: \n\touter_rect = "
    u"\"25,25,75,75\"\n\touter_rect = \"my.psd|outer_resizearea\"\n";

// One rectangle a resize mode needs; false (reported on the element) when it is missing or
// unreadable.
bool ReadResizeRect(IXmlElement* element, const char* name, const char16_t* missing, TRect* out,
                    IZmlInterfaceDefinition* definition) {
  TRectF r{0, 0, 0, 0};
  // Read silently because the message below, with its examples, takes the place of the general
  // one. On failure out keeps what the caller put there.
  if (ZmlReadRectAttribute(element, name, &r, ZmlReport::kSilent, definition, nullptr)) {
    *out = ZmlTruncate(r);
    return true;
  }
  ZmlReportError(element, missing, ZmlAttributeText(element, name).Chars());
  return false;
}

}  // namespace

int32_t ZmlReadFillMode(IXmlElement* element, TRect* inner, TRect* outer, ZmlTileSize* tileSize,
                        ZmlTileSize defaultTileSize, IZmlInterfaceDefinition* definition) {
  int32_t mode = static_cast<int32_t>(ZmlReadKeywordAttribute(element, "fillmode", "once", kZmlFillModeKeywords));
  // A caller that passes no inner or no outer rectangle gets the resize mode back as read, with
  // neither attribute checked.
  if (IsResizeMode(mode) && inner && outer) {
    // Both rectangles are read even if the first fails, so one pass reports every missing one.
    if (!ReadResizeRect(element, "inner_rect", kInnerRectMissing, inner, definition)) mode = kZmlFillOnce;
    if (!ReadResizeRect(element, "outer_rect", kOuterRectMissing, outer, definition)) mode = kZmlFillOnce;
    // Both in the outer rectangle's frame: its left-top becomes (0, 0).
    inner->left = ZmlWrapSubtract(inner->left, outer->left);
    // For example, inner 25,25,75,75 with outer 10,10,110,110 becomes inner 15,15,65,65 and outer
    // 0,0,100,100.
    inner->right = ZmlWrapSubtract(inner->right, outer->left);
    inner->top = ZmlWrapSubtract(inner->top, outer->top);
    inner->bottom = ZmlWrapSubtract(inner->bottom, outer->top);
    outer->right = ZmlWrapSubtract(outer->right, outer->left);
    outer->bottom = ZmlWrapSubtract(outer->bottom, outer->top);
    // Cleared last, since all the subtractions above need the outer rectangle's original left and
    // top.
    outer->left = outer->top = 0;
  }
  // Only the tile mode writes tileSize; for any other mode, including a resize that fell back to
  // once, the caller's value stays.
  if (mode == kZmlFillTile && tileSize) {
    TPointF size{0, 0};
    if (ZmlReadSizeAttribute(element, "tile_size", &size, ZmlReport::kSilent, definition))
      *tileSize = ZmlTileSize{TruncateToInt32(size.x), TruncateToInt32(size.y)};
    else
      *tileSize = defaultTileSize;
  }
  return mode;
}

uint32_t ZmlReadStateAttribute(IXmlElement* element) {
  const TString<unsigned short> text = ZmlAttributeText(element, "state");
  uint32_t state = 0;
  // A text that fails to parse gives the full set, not the words read before the failure.
  if (text.IsEmpty() || !ZmlParseFlagWords(text.Chars(), &state, kZmlStateKeywords)) return kZmlStateAll;
  return state;
}

TString<unsigned short> ZmlReadNameAttribute(IXmlElement* element, const char* name,
                                             const unsigned short* defaultText) {
  const TString<unsigned short> fallback(defaultText);
  const TString<unsigned short> text = ZmlAttributeText(element, name);
  if (text.IsEmpty()) return fallback;
  if (ZmlIsIdentifier(text.Data(), text.Length())) return text;
  ZmlReportError(element, u"\"%s\" is not a valid name identifier.", text.Chars());
  return fallback;
}

bool ZmlReadUidAttribute(IXmlElement* element, Guid* out) {
  const TString<unsigned short> text = ZmlAttributeText(element, "uid");
  // The checks run left to right, so a null out or an absent attribute answers false before any
  // parsing.
  return out && !text.IsEmpty() && out->FromString(text);
}
