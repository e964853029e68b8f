/*
 * Reads a font style from its markup element and later lays it over a base font description. Parse
 * takes the name first, then hands the element to ParseRaster when the type is "raster" in any
 * letter case, and to ParseSystem otherwise. ParseSystem keeps style words as a pair, the bit
 * values and a mask of the bits that were decided, and ToDescription uses the mask to leave the
 * base's other bits alone. ToDescription works only from the parsed fields and the base, so it
 * needs no element.
 */
#include "zml/markup/ZmlFontStyle.h"

#include "framework/foundation/TextCompare.h"
#include "framework/foundation/Tokenize.h"
#include "ioworks/archives/IArchiveSource.h"
#include "ioworks/xml/IXmlElement.h"
#include "surface/ISurface.h"
#include "surface/ISystemFontRenderer.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/ZmlAttributes.h"
#include "zml/markup/ZmlErrors.h"
#include "zml/markup/ZmlGeometry.h"
#include "zml/markup/ZmlImageSource.h"
#include "zml/markup/ZmlKeywords.h"
#include "zml/markup/ZmlNumbers.h"

namespace {

const unsigned short kStyleSeparators[] = {',', ' ', '\t'};
const unsigned short kStyleTrim[] = {' ', '\t'};
const unsigned short kStyleLineEnds[] = {0, '\n'};
// The style words: separated by commas, blanks and tabs.
const TokenizerConfigW kStyleWords = {
    {nullptr, 0, kStyleSeparators, 3, kStyleTrim, 2, kStyleLineEnds, 2, nullptr, 0, nullptr, 0}};

constexpr uint32_t kWeightBits = kFontWeightField;
constexpr uint32_t kAllStyleBits = 0xFFFFFFFFu;

// Looks at the written text because the number alone cannot tell "+2" from "2". A sign at any
// position counts.
bool SetsRelativeSize(const TString<unsigned short>& text) {
  for (int i = 0; i < text.Length(); ++i)
    if (text[i] == '+' || text[i] == '-') return true;
  return false;
}

// Fields are filled as the steps succeed, so a false answer can leave glyphs set while rasterImage
// is unchanged.
bool ParseRaster(ZmlFontStyle& style, IXmlElement* element, IZmlInterfaceDefinition* definition) {
  IXmlElement* list = element->FindChildNamed("glyphlist", 0, kXmlElement);
  if (!list) {
    ZmlReportError(element, u"<glyphlist>  is required for monochrome raster fonts.");
    return false;
  }
  style.glyphs = ZmlElementText(list);
  if (style.glyphs.IsEmpty()) {
    ZmlReportError(element, u"<glyphlist>  requires a list of glyphs that represent the contents of the raster image.");
    return false;
  }
  QorPtr<IArchiveSource> archive;
  // Without a definition the archive pointer stays null and the load is still attempted with it.
  if (definition) definition->GetArchive(reinterpret_cast<IArchiveSource**>(archive.Out()));
  QorPtr<ISurface> image;
  if (!ZmlLoadImage(ZmlAttributeText(element, "source").Chars(), archive.Get(), element,
                    reinterpret_cast<ISurface**>(image.Out()), ZmlReport::kReport))
    return false;
  style.rasterImage = std::move(image);
  // A missing or unreadable start point is not reported and leaves startPixel as it was, (0, 0) in
  // a new style. Fractions are cut off: "3.7,2" starts at pixel (3, 2).
  TPointF start{0, 0};
  if (ZmlReadPointAttribute(element, "startpixel", &start, ZmlReport::kSilent, definition))
    style.startPixel = TPoint{TruncateToInt32(start.x), TruncateToInt32(start.y)};
  style.tracking = element->GetAttributeLong("tracking", 0);
  style.monochrome = element->GetAttributeBool("monochrome", true);
  return true;
}

void ParseSystem(ZmlFontStyle& style, IXmlElement* element) {
  style.face = ZmlAttributeText(element, "face");
  const TString<unsigned short> sizeText = ZmlAttributeText(element, "size");
  style.size = element->GetAttributeLong("size", 0);
  // "12" is absolute and "+2" relative. A missing size and "0" both count as relative 0, which
  // keeps the base's size.
  style.relativeSize = SetsRelativeSize(sizeText) || style.size == 0;
  StringArray<unsigned short> words;
  TokenizeW(ZmlAttributeText(element, "style").Chars(), -1, kStyleWords, words);
  // Starting both at 0 keeps every set flag inside the mask, so ToDescription can simply OR the
  // flags into the base's remaining bits.
  style.styleFlags = style.styleMask = 0;
  for (const TString<unsigned short>& word : words)
    ZmlApplyFontStyleWord(word.Chars(), word.Length(), &style.styleFlags, &style.styleMask);
  // Presence is kept apart from the value so that smoothed="false" can switch off the base's
  // smoothing, while a missing attribute leaves the base's choice.
  style.smoothingGiven = element->FindAttribute("smoothed") != nullptr;
  style.smoothed = style.smoothingGiven && element->GetAttributeBool("smoothed", false);
}

}  // namespace

void ZmlApplyFontStyleWord(const unsigned short* word, int length, uint32_t* flags, uint32_t* mask) {
  uint64_t value = 0;
  if (!flags || !mask || !kZmlFontStyleKeywords.Lookup(word, length, &value)) return;
  // Each word decides its bits: set or cleared, and marked in the mask as decided.
  auto decide = [&](uint32_t bits, bool on) {
    *flags = on ? (*flags | bits) : (*flags & ~bits);
    *mask |= bits;
  };
  // The weight is a small number in a bit field, so the field is cleared before the new value goes
  // in. ORing normal (1) onto bold (2) would give 3, which is none of the three weights.
  auto weight = [&](uint32_t w) {
    *flags = (*flags & ~kWeightBits) | w;
    *mask |= kWeightBits;
  };
  switch (value) {
    case kZmlStyleLight:
      weight(kFontWeightLight);
      break;
    case kZmlStyleNormal:
      weight(kFontWeightRegular);
      break;
    case kZmlStyleBold:
      weight(kFontWeightBold);
      break;
    case kZmlStyleProportional:
      decide(kFontMono, false);
      break;
    case kZmlStyleNonProportional:
      decide(kFontMono, true);
      break;
    case kZmlStyleSerifs:
      decide(kFontSans, false);
      break;
    case kZmlStyleNoSerifs:
      decide(kFontSans, true);
      break;
    case kZmlStyleItalic:
      decide(kFontItalic, true);
      break;
    case kZmlStyleNonItalic:
      decide(kFontItalic, false);
      break;
    case kZmlStyleUnderline:
      decide(kFontUnderline, true);
      break;
    case kZmlStyleNoUnderline:
      decide(kFontUnderline, false);
      break;
    // Marks all bits as decided, so earlier words and the base's flags are both lost. Later words
    // still apply: "default, italic" is a regular italic.
    case kZmlStyleDefault:
      *flags = kFontWeightRegular;
      *mask = kAllStyleBits;
      break;
    default:
      break;
  }
}

bool ZmlFontStyle::Parse(IXmlElement* element, IZmlInterfaceDefinition* definition) {
  if (!element) return false;
  name = ZmlReadNameAttribute(element, "name", nullptr);
  if (name.IsEmpty()) return false;
  const TString<unsigned short> type = ZmlAttributeText(element, "type");
  raster = CompareTextWithA(type, "raster", TextCase::Ignore) == 0;
  if (raster) return ParseRaster(*this, element, definition);
  ParseSystem(*this, element);
  return true;
}

int ZmlFontStyle::ToDescription(const FontDesc& base, FontDesc* out) const {
  if (!out) return -1;
  // The caller may pass the base itself as output and change it in place.
  if (out != &base) *out = base;
  if (raster) {
    out->kind = kFontImage;
    out->characters = glyphs;
    // Fields not assigned in this branch, such as faceName and size, keep the values copied from
    // the base.
    out->SetSurface(rasterImage.Get());
    out->x0 = startPixel.x;
    out->y0 = startPixel.y;
    out->convert = monochrome;
    out->spacing = tracking;
    return 1;
  }
  // Must be read before out->kind is written, since out may be the base itself. The assignments
  // below keep to the same rule: each reads from the base only the field it is about to write.
  const bool overSystem = base.kind == kFontSystem;
  out->kind = kFontSystem;
  out->faceName = overSystem && face.IsEmpty() ? base.faceName : TString<char>(face);
  out->size = overSystem && relativeSize ? base.size + size : size;
  // Base bold italic (0x12) with the words "normal, underline" (flags 0x21, mask 0x23): 0x12
  // without the masked bits is 0x10, and ORed with 0x21 gives 0x31, normal italic underlined.
  out->styleFlags = static_cast<int32_t>(overSystem ? (static_cast<uint32_t>(base.styleFlags) & ~styleMask) | styleFlags
                                                    : styleFlags);
  out->smoothing = overSystem && !smoothingGiven ? base.smoothing : smoothed;
  // A system font keeps nothing of a picture the base may have named.
  out->characters = TString<unsigned short>();
  out->SetSurface(nullptr);
  return 0;
}
