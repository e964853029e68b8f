#include "zml/markup/ZmlValues.h"

#include <iterator>

#include "framework/foundation/HexDigit.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "ioworks/archives/IArchiveSource.h"
#include "ioworks/xml/IXmlElement.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/ZmlErrors.h"
#include "zml/markup/ZmlImageSource.h"

namespace {

const unsigned short kListSeparators[] = {' ', ',', '|'};
const unsigned short kListTrim[] = {' ', ',', '|', '\t', '"', '\n', '\r'};
const unsigned short kListLineEnds[] = {0, '\n'};
const unsigned short kListEscape[] = {'\\'};
const unsigned short kListQuote[] = {'"'};

// The blanks the markup skips: tab, LF, CR and space.
bool IsBlank(unsigned short c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
// What the runtime's number readings pass over before a number.
bool IsRuntimeSpace(unsigned short c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(unsigned short c) { return c >= '0' && c <= '9'; }
bool IsLetter(unsigned short c) {
  // ASCII and Latin-1 letters (the letters case folding knows), underscore apart.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}
bool StartsIdentifier(unsigned short c) { return IsLetter(c) || c == '_'; }
bool ContinuesIdentifier(unsigned short c) { return StartsIdentifier(c) || IsDigit(c); }

// Blanks, then commas: where every number reading starts.
int SkipBlanksAndCommas(const unsigned short* t) {
  int i = 0;
  while (IsBlank(t[i])) ++i;
  while (t[i] == ',') ++i;
  return i;
}

// Hexadecimal digits from t, held at 0xFFFFFFFF beyond 32 bits; the count of digits.
int ReadHexDigits(const unsigned short* t, uint32_t* out) {
  uint64_t v = 0;
  int i = 0;
  for (; HexDigitValue(t[i]) != kNotHex; ++i) {
    v = v * 16 + static_cast<uint64_t>(HexDigitValue(t[i]));
    if (v > 0xFFFFFFFFu) v = 0x100000000ull;  // sticky: every longer number is the limit
  }
  *out = v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
  return i;
}

// "0x" and hexadecimal digits, the prefix being part of the number; without a digit after it the
// runtime reads the "0" alone.
int ReadPrefixedHex(const unsigned short* t, uint32_t* out) {
  const int digits = ReadHexDigits(t + 2, out);
  if (digits > 0) return 2 + digits;
  *out = 0;
  return 1;
}

bool StartsWithHexPrefix(const unsigned short* t) { return t[0] == '0' && t[1] == 'x'; }

// The runtime's decimal unsigned reading: spaces, a sign, digits; beyond 32 bits the magnitude is
// the limit, and a minus negates modulo 2^32.
int ReadRuntimeUnsigned(const unsigned short* t, uint32_t* out) {
  int i = 0;
  while (IsRuntimeSpace(t[i])) ++i;
  const bool negative = t[i] == '-';
  if (t[i] == '+' || t[i] == '-') ++i;
  if (!IsDigit(t[i])) return 0;
  uint64_t v = 0;
  for (; IsDigit(t[i]); ++i) {
    v = v * 10 + (t[i] - '0');
    if (v > 0xFFFFFFFFu) v = 0x100000000ull;
  }
  if (v > 0xFFFFFFFFu)
    *out = 0xFFFFFFFFu;
  else
    *out = negative ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  return i;
}

// The named reference guard's count: how many look-ups are open on this thread, and how many were
// made since the outermost one began (a name whose element names two others, each naming two more,
// would otherwise grow without bound).
constexpr int kReferenceBudget = 1024;
thread_local int t_referenceDepth = 0;
thread_local int t_referenceCount = 0;

}  // namespace

const TokenizerConfigW kZmlListTokenizerConfig = {
    {nullptr, 0, kListSeparators, 3, kListTrim, 7, kListLineEnds, 2, kListEscape, 1, kListQuote, 1}};

int ZmlParseUnsigned(const unsigned short* text, uint32_t* out) {
  if (!text || !out) return 0;
  const int i = SkipBlanksAndCommas(text);
  if (!text[i]) return 0;
  uint32_t value = 0;
  const int used =
      StartsWithHexPrefix(text + i) ? ReadPrefixedHex(text + i, &value) : ReadRuntimeUnsigned(text + i, &value);
  if (used == 0) return 0;
  *out = value;
  return i + used;
}

int ZmlParseReal(const unsigned short* text, double* out) {
  if (!text || !out) return 0;
  const int i = SkipBlanksAndCommas(text);
  if (!text[i]) return 0;
  if (StartsWithHexPrefix(text + i)) {
    uint32_t value = 0;
    const int used = ReadPrefixedHex(text + i, &value);
    *out = value;
    return i + used;
  }
  const int used = ReadTextDouble(text + i, TextLength(text + i), out);
  return used ? i + used : 0;
}

bool ZmlParseFlagWords(const unsigned short* text, uint32_t* out, const ZmlKeywordTable& table) {
  if (!text || !out) return false;
  StringArray<unsigned short> words;
  if (TokenizeW(text, -1, kZmlListTokenizerConfig, words) == 0) return false;
  for (int i = 0; i < words.Count(); ++i) {
    uint64_t value = 0;
    if (!table.Lookup(words[i].Chars(), words[i].Length(), &value)) return false;
    *out = i == 0 ? static_cast<uint32_t>(value) : *out | static_cast<uint32_t>(value);
  }
  return true;
}

bool ZmlParseTextLayout(const unsigned short* text, uint32_t* out) {
  return ZmlParseFlagWords(text, out, kZmlTextLayoutKeywords);
}
bool ZmlParseOrientation(const unsigned short* text, uint32_t* out) {
  return ZmlParseFlagWords(text, out, kZmlOrientationKeywords);
}
bool ZmlParseFillModeWords(const unsigned short* text, uint32_t* out) {
  return ZmlParseFlagWords(text, out, kZmlFillModeKeywords);
}
bool ZmlParseElementMode(const unsigned short* text, uint32_t* out) {
  return ZmlParseFlagWords(text, out, kZmlElementModeKeywords);
}

namespace {

// The bits each blend group clears before it ORs its word in (the channel groups are handled
// apart: the first channel word replaces the channels, a NO_ word clears its own).
constexpr uint64_t kGroupClears[kZmlBlendGroupCount] = {
    0,                     // channels
    0,                     // NO_ channels
    0xFF00,                // operation: bits 8-15
    0x7F0000,              // alpha source: bits 16-22
    0x800000,              // source inversion: bit 23
    0x7F000000,            // alpha destination: bits 24-30
    0x80000000,            // destination inversion: bit 31
    uint64_t{0x7F} << 32,  // alpha combine: bits 32-38
    uint64_t{0x80} << 32,  // alpha inversion: bit 39
    uint64_t{0xF} << 40,   // blend method: bits 40-43
    ~uint64_t{0},          // a layer mode replaces the whole value
};

// Applies one word; false when no group knows it.
bool ApplyBlendWord(const TString<unsigned short>& word, uint64_t* value, bool* channelSeen) {
  for (int g = 0; g < kZmlBlendGroupCount; ++g) {
    uint64_t bits = 0;
    if (!kZmlBlendGroups[g].Lookup(word.Chars(), word.Length(), &bits)) continue;
    if (g == kZmlBlendChannels) {
      if (!*channelSeen) *value &= ~uint64_t{0xF};
      *value |= bits;
      *channelSeen = true;
    } else if (g == kZmlBlendNoChannels) {
      *value &= ~bits;
      *channelSeen = true;
    } else {
      *value = (*value & ~kGroupClears[g]) | bits;
    }
    return true;
  }
  return false;
}

// A word no table knows, when the text is not a layer reference either.
void ReportBlendWord(const unsigned short* text, const TString<unsigned short>& word, int wordCount,
                     IXmlElement* element) {
  if (element) {
    ZmlReportInvalidValue(element, nullptr, word.Chars(), W(u"BM_PIXELCOPY"));
    return;
  }
  TString<unsigned short> context;
  if (wordCount > 1) context.Format(W(u"of \"%s\""), text);
  ZmlReportError(nullptr, u"\"%s\" %s is not valid for blitmode, using default.\n", word.Chars(), context.Chars());
}

}  // namespace

bool ZmlParseBlendMode(const unsigned short* text, BlendMode* out, IXmlElement* element, ZmlReport report,
                       BlendMode defaultMode, IZmlInterfaceDefinition* definition) {
  if (!out) return false;
  *out = defaultMode;
  if (!text) return true;
  StringArray<unsigned short> words;
  TokenizeW(text, -1, kZmlListTokenizerConfig, words);
  uint64_t value = defaultMode;
  bool channelSeen = false;
  for (int i = 0; i < words.Count(); ++i) {
    if (ApplyBlendWord(words[i], &value, &channelSeen)) continue;
    QorPtr<IArchiveSource> archive;
    if (definition && definition->GetArchive(reinterpret_cast<IArchiveSource**>(archive.Out())) == kOk && archive) {
      BlendMode layer = 0;
      if (ZmlLoadImageBlendMode(text, archive.Get(), element, &layer, report)) {
        *out = layer;
        return true;
      }
    }
    if (report == ZmlReport::kReport) ReportBlendWord(text, words[i], words.Count(), element);
    *out = defaultMode;
    return false;
  }
  *out = value;
  return true;
}

bool ZmlIsIdentifier(const unsigned short* text, int length) {
  if (!text || length <= 0 || !StartsIdentifier(text[0])) return false;
  for (int i = 1; i < length; ++i)
    if (!ContinuesIdentifier(text[i])) return false;
  return true;
}

TString<unsigned short> ZmlCheckIdentifier(const TString<unsigned short>& text) {
  return ZmlIsIdentifier(text.Data(), text.Length()) ? text : TString<unsigned short>();
}

ZmlReferenceGuard::ZmlReferenceGuard(IXmlElement* element, const unsigned short* name) {
  if (t_referenceDepth == 0) t_referenceCount = 0;
  ++t_referenceDepth;
  ++t_referenceCount;
  m_refused = t_referenceDepth > kZmlReferenceDepth || t_referenceCount > kReferenceBudget;
  // Reported once, where the chain first goes too far.
  if (m_refused && (t_referenceDepth == kZmlReferenceDepth + 1 || t_referenceCount == kReferenceBudget + 1))
    ZmlReportError(element, u"\"%s\" refers to itself or nests more than %d references deep.", name ? name : W(u""),
                   kZmlReferenceDepth);
}

ZmlReferenceGuard::~ZmlReferenceGuard() { --t_referenceDepth; }

IXmlElement* ZmlFindNamedElement(IXmlElement* element, const char* name, const char* attribute,
                                 const unsigned short* value) {
  for (IXmlElement* e = element; e && e->GetType() != kXmlRoot; e = e->GetParent())
    if (IXmlElement* found = e->FindChildWithAttribute(name, attribute, value, 0, kXmlElement)) return found;
  return nullptr;
}

TString<unsigned short> ZmlElementText(IXmlElement* element) {
  TString<unsigned short> raw, decoded;
  if (!element) return decoded;
  element->GetText(raw);
  if (raw.IsEmpty()) return decoded;
  element->DecodeEntities(decoded, raw);
  return decoded;
}

TString<unsigned short> ZmlAttributeText(IXmlElement* element, const char* name) {
  TString<unsigned short> text;
  if (element) element->GetAttribute(text, name, nullptr, true);
  return text;
}

namespace {

// A colour's first part: "#" and digits, a number, or a name; the characters used, 0 when none.
int ParseColorTerm(const unsigned short* text, uint32_t* out, IXmlElement* element,
                   IZmlInterfaceDefinition* definition) {
  int i = 0;
  while (IsBlank(text[i])) ++i;
  if (text[i] == '#' && HexDigitValue(text[i + 1]) != kNotHex) {
    uint32_t value = 0;
    const int digits = ReadHexDigits(text + i + 1, &value);
    *out = value | 0xFF000000u;  // alpha is forced, whatever the number of digits
    return i + 1 + digits;
  }
  if (const int used = ZmlParseUnsigned(text, out)) return used;
  if (!element) return 0;
  int end = i;
  if (StartsIdentifier(text[end]))
    while (ContinuesIdentifier(text[end])) ++end;
  if (end == i) {
    // No identifier character: the report shows the word that stands there instead.
    int word = i;
    while (text[word] && !IsBlank(text[word])) ++word;
    const TString<unsigned short> shown(text + i, word - i);
    ZmlReportError(element, u"color \"%s\" is not a valid name identifier.\n", shown.Chars());
    return 0;
  }
  const TString<unsigned short> name(text + i, end - i);
  ZmlReferenceGuard guard(element, name.Chars());
  if (guard.Refused()) return 0;
  uint32_t value = 0;
  if (IXmlElement* found = ZmlFindNamedElement(element, "color", "name", name.Chars())) {
    const TString<unsigned short> inner = ZmlElementText(found);
    if (!ZmlParseColor(inner.Chars(), &value, found, definition)) return 0;
  } else if (!definition || definition->FindColor(name.Chars(), &value) != kOk) {
    return 0;
  }
  *out = value;
  return end;
}

// ":" and channel letters: the colour keeps the channels named (none named: 0).
int ApplyChannelMask(const unsigned short* text, uint32_t* value) {
  if (text[0] != ':') return 0;
  uint32_t keep = 0;
  int i = 1;
  for (;; ++i) {
    const unsigned short c = text[i] | 0x20;
    if (c == 'a')
      keep |= 0xFF000000u;
    else if (c == 'r')
      keep |= 0x00FF0000u;
    else if (c == 'g')
      keep |= 0x0000FF00u;
    else if (c == 'b')
      keep |= 0x000000FFu;
    else
      break;
  }
  *value &= keep;
  return i;
}

// One term of a sum: the first part and its mask.
int ParseMaskedTerm(const unsigned short* text, uint32_t* out, IXmlElement* element,
                    IZmlInterfaceDefinition* definition) {
  uint32_t value = 0;
  int used = ParseColorTerm(text, &value, element, definition);
  if (!used) return 0;
  used += ApplyChannelMask(text + used, &value);
  *out = value;
  return used;
}

}  // namespace

// The sum is read term by term: "+" and the next colour ORed in (a "+" that gives no colour adds
// nothing), so a long sum needs no deeper stack than one term.
int ZmlParseColor(const unsigned short* text, uint32_t* out, IXmlElement* element,
                  IZmlInterfaceDefinition* definition) {
  if (!text || !out) return 0;
  uint32_t value = 0;
  int used = ParseMaskedTerm(text, &value, element, definition);
  if (!used) return 0;
  for (;;) {
    int i = used;
    while (IsBlank(text[i])) ++i;
    if (text[i] != '+') break;
    uint32_t term = 0;
    const int more = ParseMaskedTerm(text + i + 1, &term, element, definition);
    if (!more) break;
    value |= term;
    used = i + 1 + more;
  }
  *out = value;
  return used;
}
