// The one place that turns the text of markup attributes and elements into values: numbers,
// keyword words, blend modes, name identifiers and colours (ZmlGeometry.h holds points, sizes,
// rectangles and placements; ZmlAttributes.h the attribute readers; ZmlPalette.h palettes and
// blend curves).
//
// Values may name other things: a colour may be the name of a `color` element found in the current
// element or one of its ancestors, or a named colour of the interface definition; a blend mode may
// be the layer reference of a PSD file of the package (ZmlImageSource.h). So the parsers take,
// besides the text, the XML element the text came from (for look-ups and error lines; may be null)
// and the interface definition (for its named resources and its package; may be null).
//
// Answers: parsers of text answer the number of characters they used (0: failure); a failure
// leaves the output as it was unless noted. Reports go through ZmlErrors.h.
//
// Threading: no state; the parsers run on whatever thread loads an interface.
#pragma once

#include <cstdint>

#include "framework/foundation/TString.h"
#include "framework/foundation/Tokenize.h"
#include "zml/markup/ZmlKeywords.h"

class IXmlElement;
class IZmlInterfaceDefinition;

// The tokenizer setting of value lists: separators blank, comma and '|'; trimmed from both ends of a
// token blank, comma, '|', tab, double quote, LF and CR; a NUL or LF ends the text; backslash
// escapes; double quotes group.
extern const TokenizerConfigW kZmlListTokenizerConfig;

// Whether a parser may report what it cannot read.
enum class ZmlReport : bool { kSilent = false, kReport = true };

// Blanks, then any run of commas, then a number: "0x" (lower-case x) and hexadecimal digits, else
// the runtime's decimal reading (blanks, a sign, digits; a minus negates modulo 2^32; beyond 32
// bits the value is held at 0xFFFFFFFF). The characters used count from the start of the text.
int ZmlParseUnsigned(const unsigned short* text, uint32_t* out);
// The same with a decimal floating-point reading (blanks, sign, digits, fraction, exponent); "0x"
// reads a hexadecimal unsigned number.
int ZmlParseReal(const unsigned short* text, double* out);

// Words of one table, split by the list tokenizer (separators blank, comma and '|'), ORed. A word
// the table lacks ends the parse with false (what was taken so far stays in the output); true when
// every word was found and there was at least one. No word: false, out untouched.
bool ZmlParseFlagWords(const unsigned short* text, uint32_t* out, const ZmlKeywordTable& table);
bool ZmlParseTextLayout(const unsigned short* text, uint32_t* out);
bool ZmlParseOrientation(const unsigned short* text, uint32_t* out);
bool ZmlParseFillModeWords(const unsigned short* text, uint32_t* out);
bool ZmlParseElementMode(const unsigned short* text, uint32_t* out);

// Blend words over the default (each group clears its own bits before it ORs its word in; a layer
// mode replaces the whole value). A word no group knows: with a definition whose package can be
// had the whole text is tried as a PSD layer's blend mode; otherwise it is reported (when asked) and
// the output returns to the default with false.
bool ZmlParseBlendMode(const unsigned short* text, BlendMode* out, IXmlElement* element, ZmlReport report,
                       BlendMode defaultMode, IZmlInterfaceDefinition* definition);

// A name identifier: a letter or underscore, then letters, digits or underscores.
bool ZmlIsIdentifier(const unsigned short* text, int length);
// The text when it is a name identifier, else empty.
TString<unsigned short> ZmlCheckIdentifier(const TString<unsigned short>& text);

// A colour: "#" and hexadecimal digits (alpha forced to 0xFF), a decimal or "0x" number (ARGB as
// written), or (with an element) the name of a `color` element up the tree or of the definition;
// then an optional channel mask (":" and letters of "argb") and sums ("+" and another colour, ORed).
int ZmlParseColor(const unsigned short* text, uint32_t* out, IXmlElement* element, IZmlInterfaceDefinition* definition);

// The first element child, of element, else of its parent and so on up, named name whose attribute
// equals value; null when none does or when the document's root is passed.
IXmlElement* ZmlFindNamedElement(IXmlElement* element, const char* name, const char* attribute,
                                 const unsigned short* value);

// The element's text with its entities decoded.
TString<unsigned short> ZmlElementText(IXmlElement* element);
// The attribute's text with its entities decoded; empty when missing.
TString<unsigned short> ZmlAttributeText(IXmlElement* element, const char* name);

// A guard against named references that lead back to themselves (a `color` element whose text
// names itself): each named look-up enters it, and a chain of more than kZmlReferenceDepth open
// look-ups on one thread is refused with a report on the element.
inline constexpr int kZmlReferenceDepth = 16;
class ZmlReferenceGuard {
 public:
  ZmlReferenceGuard(IXmlElement* element, const unsigned short* name);
  ~ZmlReferenceGuard();
  ZmlReferenceGuard(const ZmlReferenceGuard&) = delete;
  ZmlReferenceGuard& operator=(const ZmlReferenceGuard&) = delete;
  bool Refused() const { return m_refused; }

 private:
  bool m_refused;
};
