#include "zml/markup/ZmlDockPoint.h"

#include <cstdint>
#include <vector>

#include "ioworks/xml/IXmlElement.h"
#include "toolkit/IPlacement.h"
#include "zml/markup/MarkupServices.h"
#include "zml/markup/ZmlAttributes.h"
#include "zml/markup/ZmlErrors.h"
#include "zml/markup/ZmlGeometry.h"
#include "zml/markup/ZmlNumbers.h"
#include "zml/markup/ZmlValues.h"

bool ZmlReadDockPoint(IXmlElement* element, IZmlInterfaceDefinition* definition, IPlacement** placement) {
  if (!element || !placement) return false;
  const TString<unsigned short> name = ZmlReadNameAttribute(element, "name", nullptr);
  bool named = !name.IsEmpty();
  if (!named) ZmlReportError(element, u"Dock points must be named.");
  ZmlRelativePoint position;
  position.Read(element, "offset", "alignment", definition);
  const bool master = ZmlReadKeywordAttribute(element, "type", "slave", kZmlDockTypeKeywords) == kZmlDockMaster;
  QorPtr<IPlacement> record = markup_services::NewPlacement();
  if (!record) return false;
  // The record keeps its offset as whole pixels; it is handed over already truncated and held to
  // the range of an int, since the record converts what it is given without a check.
  record->Set(name.Data(), TruncateToInt32(position.offset.x), TruncateToInt32(position.offset.y),
              position.fraction.x, position.fraction.y, master);
  if (*placement) (*placement)->Release();
  *placement = record.Detach();
  return named;
}

namespace {

// An assembly's bounds besides its depth: scripts that each include another several times grow
// with every level, so the includes followed and the characters assembled are capped too.
constexpr int kMaxIncludesFollowed = 4096;
constexpr int kMaxAssembledCharacters = 1 << 24;

// The scripts being assembled, outermost first (an include of one of them is a cycle), and what
// the assembly spent so far.
struct Assembly {
  std::vector<IXmlElement*> open;
  int followed = 0;
  bool overReported = false;

  // False (reported once) when one more include would pass the bound.
  bool Follow(IXmlElement* include) { return ++followed <= kMaxIncludesFollowed || Over(include); }
  // False (reported once) when a text of that length would pass the bound.
  bool Fits(IXmlElement* include, int64_t characters) { return characters <= kMaxAssembledCharacters || Over(include); }
  bool Over(IXmlElement* include) {
    if (!overReported)
      ZmlReportError(include,
                     u"The script's includes expand beyond %d includes or %d characters; the rest is left out.",
                     kMaxIncludesFollowed, kMaxAssembledCharacters);
    overReported = true;
    return false;
  }
};

TString<unsigned short> Assemble(IXmlElement* element, Assembly& assembly);

// Where an include stands in the element's decoded text: the characters of the stored text before
// it, decoded (entities before it count as the characters they stand for); -1 appends.
int DecodedOffset(IXmlElement* element, IXmlElement* include) {
  const int raw = include->GetTextOffset();
  if (raw < 0) return -1;
  TString<unsigned short> stored, before, decoded;
  element->GetText(stored);
  if (raw >= stored.Length()) return -1;
  before = stored.Mid(0, raw);
  element->DecodeEntities(decoded, before);
  return decoded.Length();
}

// The text an include stands for, or empty (reported) for a cycle or one nested too deep; a source
// that names no script is passed over.
TString<unsigned short> IncludedText(IXmlElement* element, IXmlElement* include, Assembly& assembly) {
  const TString<unsigned short> source = ZmlReadNameAttribute(include, "source", nullptr);
  if (source.IsEmpty()) return TString<unsigned short>();
  IXmlElement* script = ZmlFindNamedElement(element, "script", "name", source.Chars());
  if (!script) return TString<unsigned short>();
  for (IXmlElement* open : assembly.open)
    if (open == script) {
      ZmlReportError(include, u"The include of script \"%s\" leads back to itself; it is left out.", source.Chars());
      return TString<unsigned short>();
    }
  if (static_cast<int>(assembly.open.size()) > kZmlIncludeDepth) {
    ZmlReportError(include, u"The include of script \"%s\" nests more than %d includes deep; it is left out.",
                   source.Chars(), kZmlIncludeDepth);
    return TString<unsigned short>();
  }
  return Assemble(script, assembly);
}

// The includes are visited from the last to the first, so inserting a text never moves the places
// of the includes still to come.
TString<unsigned short> Assemble(IXmlElement* element, Assembly& assembly) {
  TString<unsigned short> text = ZmlElementText(element);
  assembly.open.push_back(element);
  const int includes = element->CountChildrenNamed("include", kXmlElement);
  for (int i = includes - 1; i >= 0; --i) {
    IXmlElement* include = element->FindChildNamed("include", i, kXmlElement);
    if (!include) continue;
    if (!assembly.Follow(include)) break;
    const TString<unsigned short> inserted = IncludedText(element, include, assembly);
    if (inserted.IsEmpty()) continue;
    if (!assembly.Fits(include, int64_t{text.Length()} + inserted.Length())) break;
    const int at = DecodedOffset(element, include);
    if (at < 0 || at >= text.Length()) {
      text += inserted;
    } else {
      TString<unsigned short> assembled = text.Mid(0, at);
      assembled += inserted;
      assembled += text.Mid(at);
      text = assembled;
    }
  }
  assembly.open.pop_back();
  return text;
}

}  // namespace

TString<unsigned short> ZmlReadScriptText(IXmlElement* element) {
  if (!element) return TString<unsigned short>();
  Assembly assembly;
  return Assemble(element, assembly);
}
