/*
 * Turns a ZML markup file into a list of counted interface definitions and hands them out by index
 * or by unique name. LoadFromPackage reads an archive entry into memory and passes it to Load,
 * which parses the XML, checks the version instruction and has MakeDefinition build a definition
 * from each `interface` element. The definitions refer to elements of the XML tree, so the
 * document holds the tree and the archive until Unload, which first detaches the definitions that
 * others still hold. Load is refused while m_loaded is set, and the lookups find nothing until it
 * is.
 */
#include "zml/markup/ZmlDocument.h"

#include <cstring>

#include "framework/foundation/QorClient.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "framework/foundation/TFile.h"
#include "framework/foundation/Tokenize.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/archives/IArchiveIncludeSource.h"
#include "ioworks/xml/IXmlDocument.h"
#include "zml/markup/ImageSourceCache.h"
#include "zml/markup/MarkupServices.h"
#include "zml/markup/ZML_IfaceDefObj.h"
#include "zml/markup/ZmlNames.h"
#include "zml/markup/ZmlValues.h"

namespace {

constexpr int kConsoleInfo = 2;

const unsigned short kComment[] = {'#'};
const unsigned short kEquals[] = {'='};
const unsigned short kVersionTrim[] = {' ', '\t', '"', '\r', '\n'};
// The zero is a member of this set, not a terminator.
const unsigned short kLineEnds[] = {0, '\n'};
const unsigned short kEscape[] = {'\\'};
const unsigned short kQuote[] = {'"'};
// Each set is followed by its length because none of the arrays is terminated; a length has to
// change together with its array.
const TokenizerConfigW kVersionConfig = {{kComment, 1, kEquals, 1, kVersionTrim, 5, kLineEnds, 2, kEscape, 1, kQuote, 1}};

// Null when the module can't make the object, which Load answers with kErrInvalidParameter.
template <class I>
I* Service(const Guid& iid) {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, iid, &made, nullptr) != kOk) return nullptr;
  return static_cast<I*>(made);
}

// Releases what *out held, so *out must be null or a counted pointer on entry, never
// uninitialized. AddRef comes first so that handing out the very object *out already holds can't
// destroy it in between.
template <class I>
void HandOut(I** out, I* value) {
  if (value) value->AddRef();
  if (*out) (*out)->Release();
  *out = value;
}

// Whether a registry text, used as the format of a parse error, takes at most the line (an integer
// conversion) and then the source's name (a text), in this order: another text is shown as it is.
bool TakesLineAndName(const TString<unsigned short>& text) {
  // Indexed by the number of conversions met so far; 'd' stands for d, i and u alike.
  static const char kExpected[] = {'d', 's'};
  // strchr also finds the terminator, so zero is ruled out first; otherwise the flag scan would
  // run past the end of the text.
  auto isFlag = [](unsigned short c) { return c && c < 128 && std::strchr("-+ #0123456789.", static_cast<char>(c)); };
  const unsigned short* f = text.Chars();
  int used = 0;
  for (int i = 0; f[i]; ++i) {
    if (f[i] != '%') continue;
    if (f[i + 1] == '%') {
      ++i;
      continue;
    }
    int k = i + 1;
    while (isFlag(f[k])) ++k;
    const bool integer = f[k] == 'd' || f[k] == 'i' || f[k] == 'u';
    // "Line %d: %s" passes, while "%s in %d" fails at its first conversion. A lone '%' at the end
    // leaves f[k] at zero, which matches neither kind, so the scan stops here and never steps
    // beyond the text.
    if (used >= 2 || (kExpected[used] == 'd' ? !integer : f[k] != 's')) return false;
    ++used;
    i = k;
  }
  return true;
}

// A registry text with unsuitable conversions is passed as an argument to "%s", so its percent
// signs are printed and not interpreted: "100% bad" comes out unchanged.
void WriteParseError(int code, int line, const TString<unsigned short>& sourceName, TString<unsigned short>* out) {
  TString<unsigned short> format;
  if (!markup_services::ErrorText(code, format)) format = TString<unsigned short>(W(u"unknown error"));
  if (TakesLineAndName(format))
    out->Format(format.Chars(), line, sourceName.Chars());
  else
    out->Format(W(u"%s"), format.Chars());
}

// The interface's language: the caller's when its list holds it, else its default language.
TString<unsigned short> ChooseLanguage(IXmlElement* element, const TString<unsigned short>& wanted) {
  // With the entries en and de, a wanted "DE" is returned as "DE"; a wanted "fr" gives
  // default_language, or "en" when that is empty. default_language is not checked against the
  // list.
  StringArray<unsigned short> languages;
  if (!element->FindAttribute("languages") ||
      ZmlSplitLanguages(ZmlAttributeText(element, "languages").Chars(), languages) == 0)
    return wanted;
  for (int i = languages.Count(); i-- > 0;)
    if (ZmlSameName(languages[i].Chars(), wanted.Chars())) return wanted;
  const TString<unsigned short> fallback = ZmlAttributeText(element, "default_language");
  return fallback.IsEmpty() ? languages[0] : fallback;
}

}  // namespace

// The text version="0.5" splits into the tokens version and 0.5. Fewer than two tokens are
// refused, and tokens after the second are ignored.
bool ZmlVersionAccepted(const unsigned short* text) {
  if (!text) return false;
  StringArray<unsigned short> tokens;
  if (TokenizeW(text, -1, kVersionConfig, tokens) < 2) return false;
  if (!ZmlSameName(tokens[0].Chars(), W(u"version"))) return false;
  const TString<unsigned short>& number = tokens[1];
  double version = 0;
  // 0.5 has an exact binary form, so the plain comparison needs no tolerance.
  return ReadTextDouble(number, &version) > 0 && version == 0.5;
}

ZmlDocument::~ZmlDocument() { Unload(); }

// The result carries one reference, which the document keeps in m_interfaces and Unload gives
// back. Null means that the allocation failed.
ZML_IfaceDefObj* ZmlDocument::MakeDefinition(IXmlElement* element, const TString<unsigned short>& sourceName,
                                             IArchiveSource* archive, const ParseOptions& defaults,
                                             IZmlInterfaceDefinition* parent) {
  auto* definition = new (std::nothrow) ZML_IfaceDefObj;
  if (!definition) return nullptr;
  definition->AddRef();
  // Pairs the attribute's name in the markup with the name the definition stores it under; only
  // the two url entries differ.
  static const struct {
    const char* attribute;
    const char* stored;
  } kAttributes[] = {{"cosmetic_name", "cosmetic_name"}, {"unique_name", "unique_name"},
                     {"author", "author"},               {"url", "author_url"},
                     {"url_title", "author_url_title"},  {"comments", "comments"}};
  definition->SetAttribute("resource_name", sourceName);
  for (const auto& a : kAttributes) definition->SetAttribute(a.stored, ZmlAttributeText(element, a.attribute));
  definition->SetElement(element);
  definition->SetArchive(archive);
  definition->SetParent(parent);
  definition->SetExports(element->FindChildNamed("exports", 0, kXmlElement));
  // A copy for each interface, so the language chosen here doesn't carry over to the next one,
  // which starts again from the caller's.
  ParseOptions options = defaults;
  options.language = ChooseLanguage(element, defaults.language);
  definition->SetParseOptions(options);
  return definition;
}

// Returns the parser's own code when parsing fails, kErrUnknown for a missing `zml` element or a
// bad version, and kErrInvalidParameter for bad arguments, a document already loaded or no
// definition made. The members change only once a definition exists, so after a failed first
// attempt Load can be called again.
int ZmlDocument::Load(TFile* source, IArchiveSource* archive, const ParseOptions* defaults,
                      TString<unsigned short>* errorText, IZmlInterfaceDefinition* parent) {
  if (!source || !archive || m_loaded || !defaults || defaults->language.IsEmpty()) return kErrInvalidParameter;
  QorPtr<IXmlDocument> xml(Service<IXmlDocument>(IID_XmlDocument));
  QorPtr<IArchiveIncludeSource> include(Service<IArchiveIncludeSource>(IID_ArchiveIncludeSource));
  if (!xml || !include) return kErrInvalidParameter;
  // Must precede the parse, since xml->Load is given this object as its source of includes.
  include->SetArchive(archive);
  TString<unsigned short> sourceName;
  source->GetPath(sourceName);

  int line = 0;
  const int parsed = xml->Load(source, &line, include->IncludeFace());
  if (parsed != 0) {
    // The parser's texts are registered while its document lives.
    if (errorText) WriteParseError(parsed, line, sourceName, errorText);
    return parsed;
  }
  IXmlElement* root = xml->GetRoot();
  // The same name is looked up twice under the root: as the element holding the interfaces and as
  // the instruction carrying the version. When the element exists but the instruction doesn't, the
  // message is the one about the version.
  IXmlElement* zml = root ? root->FindChildNamed("zml", 0, kXmlElement) : nullptr;
  IXmlElement* instruction = root ? root->FindChildNamed("zml", 0, kXmlSpecialTag) : nullptr;
  if (!zml || !instruction || !ZmlVersionAccepted(instruction->GetTextPtr())) {
    if (errorText) *errorText = TString<unsigned short>(W(zml ? u"Bad ZML version" : u"Not an ZML Document!"));
    return kErrUnknown;
  }

  std::vector<ZML_IfaceDefObj*> made;
  for (int i = 0, n = zml->CountChildrenNamed("interface", kXmlElement); i < n; ++i) {
    IXmlElement* element = zml->FindChildNamed("interface", i, kXmlElement);
    if (!element) continue;
    // A definition that couldn't be allocated is skipped, and one success is enough for the load
    // to count.
    if (ZML_IfaceDefObj* definition = MakeDefinition(element, sourceName, archive, *defaults, parent))
      made.push_back(definition);
  }
  int result = kErrInvalidParameter;
  if (!made.empty()) {
    m_interfaces = std::move(made);
    // Moves the reference from the local pointer to the member, so the tree outlives this call. On
    // the earlier returns the local pointer still owns it and releases it.
    m_xml = xml.Detach();
    if (!m_archive) {
      archive->AddRef();
      m_archive = archive;
    }
    m_loaded = true;
    result = kOk;
  }
  // Written for zero interfaces too, although the result is then an error.
  TString<unsigned short> report;
  report.Format(W(u"Loaded ZML File: \"%s\"\n    %d interface(s) found\n"), sourceName.Chars(),
                static_cast<int>(m_interfaces.size()));
  markup_services::WriteConsole(kConsoleInfo, report);
  return result;
}

int ZmlDocument::LoadFromPackage(IArchiveSource* archive, const char* entryName, const ParseOptions* defaults,
                                 TString<unsigned short>* errorText, IZmlInterfaceDefinition* parent) {
  if (!archive || !entryName || !defaults || defaults->language.IsEmpty()) return kErrInvalidParameter;
  void* buffer = nullptr;
  const uint64_t size = archive->ReadEntry(entryName, &buffer);
  // Stands when the entry yields no bytes or no buffer.
  int result = kErrResourceUnavailable;
  if (size > 0 && buffer) {
    TString<unsigned short> name;
    archive->GetName(name);
    // An archive named skin.zip and an entry main.zml give skin.zip\main.zml, the name the memory
    // file is opened under.
    name += W(u"\\");
    name += TString<unsigned short>(TString<char>(entryName));
    // Local to this block, so the file is destroyed before the buffer it was opened on is freed
    // below.
    TFile file;
    result = file.OpenMemory(buffer, size, false, name.Chars(), nullptr)
                 ? Load(&file, archive, defaults, errorText, parent)
                 : kErrInvalidParameter;
  }
  archive->FreeBuffer(buffer);
  return result;
}

int ZmlDocument::Unload() {
  // Lets the destructor run after an explicit Unload without releasing anything twice.
  if (!m_loaded) return kOk;
  for (ZML_IfaceDefObj* definition : m_interfaces) {
    // Held by somebody besides this document (beyond this call's own reference): it must outlive
    // the XML tree, so it reads everything now and lets go of its element.
    if (definition->AddRef() > 2) definition->CompleteAndDetach();
    definition->Release();
  }
  // These are the references taken in MakeDefinition; the AddRef and Release of the first loop
  // cancel out. The tree is released only afterwards, because CompleteAndDetach still reads from
  // it.
  for (ZML_IfaceDefObj* definition : m_interfaces) definition->Release();
  m_interfaces.clear();
  if (m_xml) m_xml->Release();
  if (m_archive) m_archive->Release();
  m_xml = nullptr;
  m_archive = nullptr;
  // The cache is reached through Process() and not through a member, so the call isn't confined to
  // images of this document.
  ImageSourceCache::Process().Clear();
  m_loaded = false;
  return kOk;
}

int ZmlDocument::GetInterfaceCount() { return m_loaded ? static_cast<int>(m_interfaces.size()) : 0; }

// On failure *out is left as it was, so a caller reusing a pointer must go by the return code.
int ZmlDocument::GetInterface(int index, IZmlInterfaceDefinition** out) {
  if (!out) return kErrInvalidParameter;
  if (!m_loaded || index < 0 || index >= static_cast<int>(m_interfaces.size())) return kErrNotFound;
  HandOut<IZmlInterfaceDefinition>(out, m_interfaces[static_cast<size_t>(index)]);
  return kOk;
}

// The first definition with the name wins when several share it. An empty name is refused up
// front, so it can't match interfaces without a unique_name.
int ZmlDocument::FindInterface(const unsigned short* uniqueName, IZmlInterfaceDefinition** out) {
  if (!out) return kErrInvalidParameter;
  if (!m_loaded || !uniqueName || !*uniqueName) return kErrNotFound;
  const TString<unsigned short> wanted(uniqueName);
  for (ZML_IfaceDefObj* definition : m_interfaces) {
    TString<unsigned short> name;
    definition->GetAttribute(name, "unique_name");
    if (name == wanted) {
      HandOut<IZmlInterfaceDefinition>(out, definition);
      return kOk;
    }
  }
  return kErrNotFound;
}
