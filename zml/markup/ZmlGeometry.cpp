/*
 * Turns markup text into points, sizes, rectangles and placements. The public parsers hand their
 * text to ParseChain, which reads each "@" part through PairTerm or RectTerm and then combines the
 * parts. A term tries numbers first, then a layer of the package, then a name. A named element is
 * read by ZmlReadPointElement or ZmlReadRectElement, which call the parsers again, so names can
 * lead to further names; ZmlReferenceGuard stands on that path. Terms answer the characters used,
 * with 0 for failure, and the parsers write their output only after success.
 */
#include "zml/markup/ZmlGeometry.h"

#include <cmath>
#include <vector>

#include "ioworks/archives/IArchiveSource.h"
#include "ioworks/xml/IXmlElement.h"
#include "zml/markup/IZmlInterfaceDefinition.h"
#include "zml/markup/ZmlErrors.h"
#include "zml/markup/ZmlImageSource.h"
#include "zml/markup/ZmlNumbers.h"

namespace {

// The terminating 0 is not a blank, so the loops that skip blanks stop at the end of the text.
bool IsBlank(unsigned short c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Up to four numbers of one value (a pair uses the first two).
struct Values {
  double v[4] = {0, 0, 0, 0};
};

struct PairWords {
  const char16_t* lower;  // the element name and the numeric message
  const char16_t* upper;  // the other messages
  const char* element;
};
PairWords WordsOf(ZmlPairKind kind) {
  return kind == ZmlPairKind::kPoint ? PairWords{u"point", u"Point", "point"} : PairWords{u"size", u"Size", "size"};
}

// n numbers read in turn, each after blanks and commas. A missing one: 0 without an element or
// without reporting; else it is reported and read as 0. The characters used, at least 1.
int ReadNumbers(const unsigned short* text, int n, Values* out, IXmlElement* element, ZmlReport report,
                const char16_t* kindWord) {
  int pos = 0;
  for (int k = 0; k < n; ++k) {
    const int used = ZmlParseReal(text + pos, &out->v[k]);
    if (used) {
      pos += used;
      continue;
    }
    // Fails the whole value even when earlier numbers were read. Read silently, "10" is no point
    // at all; with reporting and an element it becomes (10, 0).
    if (!element || report != ZmlReport::kReport) return 0;
    if (kindWord)
      ZmlReportError(element, u"Unable to get numeric value for %s value #%d using '0' instead.", W(kindWord), k + 1);
    else
      ZmlReportError(element, u"Unable to get numeric value for rectangle coordinate #%d using '0' instead.", k + 1);
    // The position does not move after a missing number, so the remaining ones are tried at the
    // same place and reported too. "10" read as a rectangle gives three reports, for coordinates 2
    // to 4, and the answer 2.
    out->v[k] = 0;
  }
  return pos;
}

// The token of a named value: from its first non-blank character to the next blank, '@' or end.
struct Token {
  int start;
  int end;
  TString<unsigned short> text;
};
// The end is counted from the start of the text, leading blanks included, so callers can answer it
// directly as the characters used. For "  title @ x" the start is 2 and the end 7. Text of blanks
// alone gives an empty token.
Token TokenAt(const unsigned short* text) {
  Token t{0, 0, {}};
  while (IsBlank(text[t.start])) ++t.start;
  t.end = t.start;
  while (text[t.end] && !IsBlank(text[t.end]) && text[t.end] != '@') ++t.end;
  t.text = TString<unsigned short>(text + t.start, t.end - t.start);
  return t;
}

// Decides the route of a term: text that begins with a number is read as numbers, and neither a
// layer nor a name is tried for it afterwards.
bool StartsWithNumber(const unsigned short* text) {
  double probe = 0;
  return ZmlParseReal(text, &probe) > 0;
}

// A layer reference of the definition's package, read as a rectangle without reports.
bool LayerRect(const TString<unsigned short>& token, IZmlInterfaceDefinition* definition, IXmlElement* element,
               TRect* out) {
  // A failure here is normal and stays silent, because the token may still be the name of an
  // element or of a definition entry, which the caller tries next.
  if (!definition || token.IsEmpty()) return false;
  QorPtr<IArchiveSource> archive;
  if (definition->GetArchive(reinterpret_cast<IArchiveSource**>(archive.Out())) != kOk || !archive) return false;
  return ZmlLoadImageRect(token.Chars(), archive.Get(), element, out, ZmlReport::kSilent);
}

// The rectangle (10, 20, 110, 60) gives the point (10, 20) or the size (100, 40).
void PairFromRect(ZmlPairKind kind, double left, double top, double right, double bottom, Values* out) {
  out->v[0] = kind == ZmlPairKind::kPoint ? left : right - left;
  out->v[1] = kind == ZmlPairKind::kPoint ? top : bottom - top;
}

// A point or size named by its token (step 4 of the value syntax): the characters of the token, or
// 0.
int NamedPair(ZmlPairKind kind, const Token& token, IXmlElement* element, Values* out, ZmlReport report,
              IZmlInterfaceDefinition* definition) {
  const PairWords words = WordsOf(kind);
  const bool reporting = report == ZmlReport::kReport;
  if (!ZmlIsIdentifier(token.text.Data(), token.text.Length())) {
    if (reporting)
      ZmlReportError(element, u"%s \"%s\" is not a valid name identifier.\n", W(words.upper), token.text.Chars());
    return 0;
  }
  // Reading the found element can parse text that names further elements, even the same one again.
  // The guard lives until this function returns, so it covers those nested look-ups; a refused one
  // counts as a plain failure.
  ZmlReferenceGuard guard(element, token.text.Chars());
  if (guard.Refused()) return 0;
  if (IXmlElement* found = ZmlFindNamedElement(element, words.element, "name", token.text.Chars())) {
    TPointF p{0, 0};
    // A found element that cannot be read ends the search. The rect elements and the definition
    // are not tried in its place.
    if (!ZmlReadPointElement(found, &p, report, definition)) {
      if (reporting) ZmlReportError(found, u"Bad %s \"%s\".", W(words.upper), token.text.Chars());
      return 0;
    }
    out->v[0] = p.x, out->v[1] = p.y;
    return token.end;
  }
  if (IXmlElement* found = ZmlFindNamedElement(element, "rect", "name", token.text.Chars())) {
    TRectF r{0, 0, 0, 0};
    if (!ZmlReadRectElement(found, &r, report, definition)) {
      if (reporting) ZmlReportError(found, u"Bad rect \"%s\".", token.text.Chars());
      return 0;
    }
    PairFromRect(kind, r.left, r.top, r.right, r.bottom, out);
    return token.end;
  }
  TPointF p{0, 0};
  // The definition comes after the elements, so a name in the element or its ancestors hides the
  // same name in the definition.
  if (definition && definition->FindPoint(token.text.Chars(), &p) == kOk) {
    out->v[0] = p.x, out->v[1] = p.y;
    return token.end;
  }
  TRectF r{0, 0, 0, 0};
  if (definition && definition->FindRect(token.text.Chars(), &r) == kOk) {
    PairFromRect(kind, r.left, r.top, r.right, r.bottom, out);
    return token.end;
  }
  if (reporting) ZmlReportError(element, u"%s \"%s\" not found.\n", W(words.upper), token.text.Chars());
  return 0;
}

// The main part of a point or size (numbers, a layer, a name): its characters, 0 when none.
int PairTerm(ZmlPairKind kind, const unsigned short* text, IXmlElement* element, Values* out, ZmlReport report,
             IZmlInterfaceDefinition* definition) {
  if (StartsWithNumber(text)) return ReadNumbers(text, 2, out, element, report, WordsOf(kind).lower);
  const Token token = TokenAt(text);
  TRect layer{0, 0, 0, 0};
  if (LayerRect(token.text, definition, element, &layer)) {
    PairFromRect(kind, layer.left, layer.top, layer.right, layer.bottom, out);
    return token.end;
  }
  // Name look-up starts from an element, so without one only numbers and layers can be read.
  if (!element) return 0;
  return NamedPair(kind, token, element, out, report, definition);
}

// Works like NamedPair but accepts only rectangles: first a rect element in scope, then the
// definition. An element that is found but unreadable fails without asking the definition.
int NamedRect(const Token& token, IXmlElement* element, Values* out, ZmlReport report,
              IZmlInterfaceDefinition* definition) {
  const bool reporting = report == ZmlReport::kReport;
  if (!ZmlIsIdentifier(token.text.Data(), token.text.Length())) {
    if (reporting) ZmlReportError(element, u"Rect \"%s\" is not a valid name identifier.\n", token.text.Chars());
    return 0;
  }
  ZmlReferenceGuard guard(element, token.text.Chars());
  if (guard.Refused()) return 0;
  TRectF r{0, 0, 0, 0};
  if (IXmlElement* found = ZmlFindNamedElement(element, "rect", "name", token.text.Chars())) {
    if (!ZmlReadRectElement(found, &r, report, definition)) {
      if (reporting) ZmlReportError(found, u"Bad rectangle %s.", token.text.Chars());
      return 0;
    }
  } else if (!definition || definition->FindRect(token.text.Chars(), &r) != kOk) {
    if (reporting) ZmlReportError(element, u"Rect \"%s\" not found.\n", token.text.Chars());
    return 0;
  }
  *out = Values{{r.left, r.top, r.right, r.bottom}};
  return token.end;
}

int RectTerm(const unsigned short* text, IXmlElement* element, Values* out, ZmlReport report,
             IZmlInterfaceDefinition* definition) {
  if (StartsWithNumber(text)) return ReadNumbers(text, 4, out, element, report, nullptr);
  const Token token = TokenAt(text);
  TRect layer{0, 0, 0, 0};
  if (LayerRect(token.text, definition, element, &layer)) {
    *out = Values{{double(layer.left), double(layer.top), double(layer.right), double(layer.bottom)}};
    return token.end;
  }
  if (!element) return 0;
  return NamedRect(token, element, out, report, definition);
}

// A value and its "@" parts: main @ second @ third ... means main combined with (second combined
// with (third ...)). The parts are read from the left; the first that fails ends the chain (its
// "@" and what follows are not used), and the combination runs from the right, so a long chain
// needs no deeper stack than one part.
template <class Term, class Combine>
int ParseChain(const unsigned short* text, Values* out, Term term, Combine combine) {
  // The first slot holds the main part. If that part fails, the whole value fails and the output
  // is untouched.
  std::vector<Values> parts(1);
  int end = term(text, &parts[0]);
  if (!end) return 0;
  for (;;) {
    int i = end;
    while (IsBlank(text[i])) ++i;
    if (text[i] != '@') break;
    Values next;
    // The term counts from just after the "@", so the new end adds the "@" and everything before
    // it. In "10,20 @ 1,2" the first part ends at 5, the "@" is at 6, the second part uses 4
    // characters, and the end becomes 11.
    const int used = term(text + i + 1, &next);
    // A part that fails does not undo the ones before it: the value keeps what was read, and the
    // answer stays at the end of the last good part.
    if (!used) break;
    parts.push_back(next);
    end = i + 1 + used;
  }
  Values acc = parts.back();
  // Running from the right makes the grouping matter: "100,100 @ 30,30 @ 10,10" is 100 - (30 - 10)
  // = 80 on each axis, not 60. With a single part the loop does not run and the part is the
  // result.
  for (size_t k = parts.size() - 1; k-- > 0;) acc = combine(parts[k], acc);
  *out = acc;
  return end;
}

}  // namespace

int ZmlParsePointOrSize(ZmlPairKind kind, const unsigned short* text, IXmlElement* element, TPointF* out,
                        ZmlReport report, IZmlInterfaceDefinition* definition) {
  if (!text || !*text || !out) return 0;
  Values result;
  const int used = ParseChain(
      text, &result,
      [&](const unsigned short* t, Values* v) { return PairTerm(kind, t, element, v, report, definition); },
      [](const Values& main, const Values& suffix) {
        return Values{{main.v[0] - suffix.v[0], main.v[1] - suffix.v[1], 0, 0}};
      });
  // Text left over after the used characters is not rejected here. A caller that wants the whole
  // text to be a value must compare the answer with its length.
  if (used) *out = TPointF{result.v[0], result.v[1]};
  return used;
}

int ZmlParsePoint(const unsigned short* text, IXmlElement* element, TPointF* out, ZmlReport report,
                  IZmlInterfaceDefinition* definition) {
  return ZmlParsePointOrSize(ZmlPairKind::kPoint, text, element, out, report, definition);
}

int ZmlParseRect(const unsigned short* text, IXmlElement* element, TRectF* out, ZmlReport report,
                 IZmlInterfaceDefinition* definition, const TRectF* alignment) {
  if (!text || !*text || !out) return 0;
  Values result;
  const int used = ParseChain(
      text, &result, [&](const unsigned short* t, Values* v) { return RectTerm(t, element, v, report, definition); },
      [alignment](const Values& main, const Values& suffix) {
        // Each edge is subtracted from its counterpart, so the result is a set of edge distances
        // and not a moved rectangle: (10, 10, 50, 30) @ (5, 5, 100, 100) gives (5, 5, -50, -70).
        if (!alignment) {
          Values d;
          for (int k = 0; k < 4; ++k) d.v[k] = main.v[k] - suffix.v[k];
          return d;
        }
        // Both rectangles are cut to whole pixels before the anchors are applied. This runs only
        // for values with an "@" part; a single rectangle keeps its fractions.
        const TRect r =
            ZmlRect::OffsetsFromAnchors(*alignment, ZmlTruncate(TRectF{main.v[0], main.v[1], main.v[2], main.v[3]}),
                                        ZmlTruncate(TRectF{suffix.v[0], suffix.v[1], suffix.v[2], suffix.v[3]}));
        return Values{{double(r.left), double(r.top), double(r.right), double(r.bottom)}};
      });
  if (used) *out = TRectF{result.v[0], result.v[1], result.v[2], result.v[3]};
  return used;
}

bool ZmlReadPointElement(IXmlElement* element, TPointF* out, ZmlReport report, IZmlInterfaceDefinition* definition) {
  if (!element || !out) return false;
  const TString<unsigned short> text = ZmlElementText(element);
  // Non-blank text decides alone: if it cannot be parsed the read fails, and "x" and "y" are not
  // used as a fallback. An element with neither text nor attributes succeeds as (0, 0).
  if (text.HasNonBlank()) return ZmlParsePoint(text.Chars(), element, out, report, definition) > 0;
  *out = TPointF{element->GetAttributeDouble("x", 0), element->GetAttributeDouble("y", 0)};
  return true;
}

bool ZmlReadRectElement(IXmlElement* element, TRectF* out, ZmlReport report, IZmlInterfaceDefinition* definition) {
  if (!element || !out) return false;
  const TString<unsigned short> text = ZmlElementText(element);
  // The null alignment makes an "@" inside the element's own text a plain subtraction, even when
  // the value that named this element is being read with an alignment.
  if (text.HasNonBlank()) return ZmlParseRect(text.Chars(), element, out, report, definition, nullptr) > 0;
  *out = TRectF{element->GetAttributeDouble("left", 0), element->GetAttributeDouble("top", 0),
                element->GetAttributeDouble("right", 0), element->GetAttributeDouble("bottom", 0)};
  return true;
}

// A value of blanks alone still counts as present, since only the length is tested.
bool ZmlHasAttribute(IXmlElement* element, const char* name) {
  XmlAttribute* attribute = element ? element->FindAttribute(name) : nullptr;
  return attribute && attribute->value.Length() > 0;
}

// On failure the output keeps its value, so a caller can put its default there beforehand.
bool ZmlReadPointAttribute(IXmlElement* element, const char* name, TPointF* out, ZmlReport report,
                           IZmlInterfaceDefinition* definition) {
  const TString<unsigned short> text = ZmlAttributeText(element, name);
  return !text.IsEmpty() && ZmlParsePoint(text.Chars(), element, out, report, definition) > 0;
}

bool ZmlReadSizeAttribute(IXmlElement* element, const char* name, TPointF* out, ZmlReport report,
                          IZmlInterfaceDefinition* definition) {
  const TString<unsigned short> text = ZmlAttributeText(element, name);
  return !text.IsEmpty() && ZmlParsePointOrSize(ZmlPairKind::kSize, text.Chars(), element, out, report, definition) > 0;
}

bool ZmlReadRectAttribute(IXmlElement* element, const char* name, TRectF* out, ZmlReport report,
                          IZmlInterfaceDefinition* definition, const TRectF* alignment) {
  const TString<unsigned short> text = ZmlAttributeText(element, name);
  return !text.IsEmpty() && ZmlParseRect(text.Chars(), element, out, report, definition, alignment) > 0;
}

// The alignment picks anchors and the offsets move away from them. In the parent (0, 0, 200, 100),
// alignment (1, 0, 1, 0) with offsets (-50, 10, -10, 30) gives (150, 10, 190, 30), a part that
// follows the parent's right edge.
TRectF ZmlRect::Place(const TRectF& parent, const TRectF& offsets, const TRectF& alignment) {
  const double w = parent.right - parent.left, h = parent.bottom - parent.top;
  return TRectF{parent.left + w * alignment.left + offsets.left, parent.top + h * alignment.top + offsets.top,
                parent.left + w * alignment.right + offsets.right, parent.top + h * alignment.bottom + offsets.bottom};
}

// The reverse of Place: for r (150, 10, 190, 30) in the reference (0, 0, 200, 100) with alignment
// (1, 0, 1, 0), both horizontal anchors are 200 and both vertical ones 0, so the answer is (-50,
// 10, -10, 30).
TRect ZmlRect::OffsetsFromAnchors(const TRectF& alignment, const TRect& r, const TRect& reference) {
  // Computed in double because the difference of two 32-bit edges can exceed the 32-bit range.
  const double w = double(reference.right) - reference.left, h = double(reference.bottom) - reference.top;
  const int32_t x0 = TruncateToInt32(w * alignment.left + reference.left);
  const int32_t y0 = TruncateToInt32(h * alignment.top + reference.top);
  const int32_t x1 = TruncateToInt32(w * alignment.right + reference.left);
  const int32_t y1 = TruncateToInt32(h * alignment.bottom + reference.top);
  return TRect{ZmlWrapSubtract(r.left, x0), ZmlWrapSubtract(r.top, y0), ZmlWrapSubtract(r.right, x1),
               ZmlWrapSubtract(r.bottom, y1)};
}

// Edges on both sides of zero move towards it, so such a rectangle can shrink: -1.5 to 1.5 becomes
// -1 to 1.
TRect ZmlTruncate(const TRectF& r) {
  return TRect{TruncateToInt32(r.left), TruncateToInt32(r.top), TruncateToInt32(r.right),
               TruncateToInt32(r.bottom)};
}

bool ZmlPlacement::Read(IXmlElement* element, const char* offsetAttribute, const char* alignmentAttribute,
                        IZmlInterfaceDefinition* definition) {
  const bool hasOffset = ZmlHasAttribute(element, offsetAttribute);
  const bool hasAlignment = ZmlHasAttribute(element, alignmentAttribute);
  if (!hasOffset && !hasAlignment) {
    offsets = TRectF{0, 0, 0, 0};
    alignment = TRectF{0, 0, 1, 1};
    return true;
  }
  TRectF a{0, 0, 0, 0}, o{0, 0, 0, 0};
  // The alignment has to be read before the offsets, because an "@" part in the offset attribute
  // is measured from the anchors this alignment picks.
  const bool readAlignment =
      ZmlReadRectAttribute(element, alignmentAttribute, &a, ZmlReport::kReport, definition, nullptr);
  if (!readAlignment) a = TRectF{0, 0, 0, 0};
  // If the alignment was missing or unreadable it is all 0 here, not the filling default. An
  // offset of "10,10,50,30" alone is then a 40 by 20 box measured from the parent's top left
  // corner.
  const bool readOffset = ZmlReadRectAttribute(element, offsetAttribute, &o, ZmlReport::kReport, definition, &a);
  if (!readOffset) o = TRectF{0, 0, 0, 0};
  alignment = a;
  offsets = o;
  // False means an attribute was present but nothing could be read. The placement is then all
  // zeros and resolves to an empty rectangle at the parent's top left corner.
  return readAlignment || readOffset;
}

bool ZmlRelativePoint::Read(IXmlElement* element, const char* offsetAttribute, const char* fractionAttribute,
                            IZmlInterfaceDefinition* definition) {
  // Cleared before the null check, so a reused object keeps no values from an earlier read, even
  // when there is no element.
  offset = TPointF{0, 0};
  fraction = TPointF{0, 0};
  if (!element) return false;
  TPointF o{0, 0}, f{0, 0};
  // The two attributes are independent: one that fails leaves its field at (0, 0) and does not
  // affect the other. Offset "5,0" with fraction "0.5,0" resolves to x = 105 in a rectangle 200
  // wide.
  const bool readOffset = ZmlReadPointAttribute(element, offsetAttribute, &o, ZmlReport::kReport, definition);
  const bool readFraction = ZmlReadPointAttribute(element, fractionAttribute, &f, ZmlReport::kReport, definition);
  if (readOffset) offset = o;
  if (readFraction) fraction = f;
  return readOffset || readFraction;
}
