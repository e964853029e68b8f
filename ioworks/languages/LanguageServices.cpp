#include "ioworks/languages/LanguageServices.h"

#include <new>
#include <utility>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/TFile.h"
#include "framework/foundation/Tokenize.h"
#include "ioworks/archives/AutoArchive.h"
#include "ioworks/files/FindFiles.h"
#include "ioworks/xml/XmlDocument.h"

namespace {

const char kErrorSetName[] = "Language Services";
const char* const kErrorTexts[kLanguageErrorCount] = {
#define ZB_LANGUAGE_ERROR_TEXT(name, text) text,
    ZB_LANGUAGE_SERVICES_ERRORS(ZB_LANGUAGE_ERROR_TEXT)
#undef ZB_LANGUAGE_ERROR_TEXT
};

// A language file that does not parse.
constexpr int kNotXml = kErrUnknownType;

// Language files come from packages and skins as much as from our own
// folder, so what one load may build is bounded: sections nest at most this
// deep (deeper ones are passed over), and a section table and a translator's
// font list stop growing at these counts. Duplicate keys are found by a
// linear search, which the table cap also keeps affordable.
constexpr int kMaxSectionDepth = 64;
constexpr size_t kMaxTableEntries = 8192;
constexpr size_t kMaxFonts = 4096;

// Read, shared read, open existing.
constexpr uint32_t kLanguageFileMode = kFileModeRead | kFileModeShareRead | kFileModeOpenExisting;

bool SameW(const TString<unsigned short>& a, const unsigned short* b) {
  return CompareTextW(a.Chars(), b ? b : W(u""), false) == 0;
}

bool SameA(const TString<char>& a, const char* b) { return CompareText(a.Chars(), b ? b : "", false) == 0; }

TString<unsigned short> TrimmedName(IXmlElement* element) {
  TString<unsigned short> raw, trimmed;
  element->GetAttribute(raw, "name", nullptr, false);
  trimmed.AssignTrimmed(raw.Chars());
  return trimmed;
}

// Opens the file (the entry of the package at path, when entry is not empty)
// and parses it. 0 with *out counted for the caller; -5 when the content
// cannot be had, -15 when it does not parse.
int OpenLanguageFile(const TString<unsigned short>& path, const TString<char>& entry, XmlDocument** out) {
  *out = nullptr;
  TFile file;
  AutoArchive* archive = nullptr;
  void* buffer = nullptr;
  if (!entry.IsEmpty()) {
    archive = new (std::nothrow) AutoArchive;
    if (!archive) return kErrNotFound;
    archive->AddRef();
    uint64_t size = 0;
    if (archive->OpenW(path.Chars())) size = archive->ReadEntry(entry.Chars(), &buffer);
    if (!buffer || !file.OpenMemory(buffer, size, false, W(u"none"), nullptr)) {
      archive->FreeBuffer(buffer);
      archive->Release();
      return kErrNotFound;
    }
  } else if (!file.Open(path.Chars(), kLanguageFileMode)) {
    return kErrNotFound;
  }
  int code = kNotXml;
  XmlDocument* document = new (std::nothrow) XmlDocument;
  if (document) {
    document->AddRef();
    int line = 0;
    if (document->Load(&file, &line, nullptr) >= 0) code = 0;
  }
  file.Close();
  if (archive) {
    archive->FreeBuffer(buffer);
    archive->Release();
  }
  if (code == 0)
    *out = document;
  else if (document)
    document->Release();
  return code;
}

// The element child of parent at position i among the first n element
// children, n being the number of children named name: those elements are
// read by position, so a "translation" or "module" holds nothing else.
template <typename Visit>
void ForEachByPosition(IXmlElement* parent, const char* name, Visit visit) {
  int n = parent->CountChildrenNamed(name, kXmlElement);
  for (int i = 0; i < n; ++i)
    if (IXmlElement* child = parent->GetChild(i, kXmlElement)) visit(child);
}

// The first child of parent (read by position) whose trimmed name attribute
// equals name, ignoring case.
IXmlElement* FindByName(IXmlElement* parent, const char* kind, const unsigned short* name) {
  IXmlElement* found = nullptr;
  ForEachByPosition(parent, kind, [&](IXmlElement* child) {
    if (!found && SameW(TrimmedName(child), name)) found = child;
  });
  return found;
}

void AddEntry(TranslationSection& node, const TString<char>& key, const TString<unsigned short>& text) {
  if (node.table.size() >= kMaxTableEntries) return;
  for (const TranslationSection::Entry& e : node.table)
    if (SameA(e.key, key.Chars())) return;  // the first entry loaded for a key wins
  node.table.push_back(TranslationSection::Entry{text, key});
}

TranslationSection* FindSection(const TranslationSectionList& list, const char* name) {
  for (const std::unique_ptr<TranslationSection>& s : list)
    if (SameA(s->name, name)) return s.get();
  return nullptr;
}

// The "name = text" lines of a section's own text, first to last.
void AddTextLines(TranslationSection& node, const unsigned short* p) {
  StringArray<unsigned short> words;
  while (p && *p) {
    if (TokenizeW(p, -1, TokenizerConfigW::ForKeyValueLines, words) >= 2)
      AddEntry(node, TString<char>(words[0]), words[1]);
    while (*p && *p != '\n') ++p;
    if (*p) ++p;
  }
}

// Merges the "section" children of parent, from the last to the first, into
// list: items (last to first) before text lines, so of two entries for one
// key the later element wins and an element wins over a line.
void MergeSections(IXmlElement* parent, TranslationSectionList& list, int depth) {
  if (depth >= kMaxSectionDepth) return;
  int n = parent->CountChildrenNamed("section", kXmlElement);
  for (int i = n - 1; i >= 0; --i) {
    IXmlElement* section = parent->FindChildNamed("section", i, kXmlElement);
    if (!section) continue;
    TString<unsigned short> wideName;
    section->GetAttribute(wideName, "name", nullptr, false);
    TString<char> name(wideName);
    TranslationSection* node = FindSection(list, name.Chars());
    if (!node) {
      list.push_back(std::make_unique<TranslationSection>());
      node = list.back().get();
      node->name = name;
    }
    MergeSections(section, node->subsections, depth + 1);
    int items = section->CountChildrenNamed("item", kXmlElement);
    for (int j = items - 1; j >= 0; --j) {
      IXmlElement* item = section->FindChildNamed("item", j, kXmlElement);
      if (!item) continue;
      TString<unsigned short> key, text;
      item->GetAttribute(key, "name", nullptr, false);
      item->GetText(text);
      AddEntry(*node, TString<char>(key), text);
    }
    AddTextLines(*node, section->GetTextPtr());
  }
}

// Loads the (module, language) of one file into data; nothing when the file
// no longer reads or no longer holds them.
void LoadLanguage(TranslationData& data, const TString<unsigned short>& path, const TString<char>& entry,
                  const unsigned short* module, const TString<unsigned short>& language) {
  XmlDocument* document = nullptr;
  if (OpenLanguageFile(path, entry, &document) != 0) return;
  IXmlElement* translation = document->GetRoot()->FindChildNamed("translation", 0, kXmlElement);
  IXmlElement* moduleElement = translation ? FindByName(translation, "module", module) : nullptr;
  IXmlElement* languageElement = moduleElement ? FindByName(moduleElement, "language", language.Chars()) : nullptr;
  if (languageElement) {
    int fonts = languageElement->CountChildrenNamed("font", kXmlElement);
    for (int i = fonts - 1; i >= 0 && data.fonts.size() < kMaxFonts; --i) {
      IXmlElement* font = languageElement->FindChildNamed("font", i, kXmlElement);
      if (!font) continue;
      TranslationFont record{TString<unsigned short>(), TString<unsigned short>(),
                             font->GetAttributeUnsigned("size", 0)};
      font->GetAttribute(record.name, "name", nullptr, false);
      font->GetAttribute(record.face, "face", nullptr, false);
      if (record.name.IsEmpty() || record.face.IsEmpty() || record.size == 0) continue;
      data.fonts.push_back(record);
    }
    MergeSections(languageElement, data.roots, 0);
  }
  document->Release();
}

int SplitPath(const char* path, StringArray<char>& parts) {
  parts.RemoveAll();
  return path ? Tokenize(path, -1, TokenizerConfig::ForPathSegments, parts) : 0;
}

}  // namespace

// ---- Translator ----

Translator::Translator(Role role, std::shared_ptr<const TranslationData> data, const TranslationSectionList* list,
                       const TranslationSection* base, IConsoleLog* log)
    : m_role(role), m_data(std::move(data)), m_list(list), m_base(base), m_log(log) {
  if (m_log) m_log->AddRef();
}

Translator::~Translator() {
  if (m_log) m_log->Release();
}

TString<unsigned short>& Translator::GetText(TString<unsigned short>& out, const char* key) {
  StringArray<char> parts;
  int n = SplitPath(key, parts);
  if (n == 0) {
    out = TString<unsigned short>();
    return out;
  }
  const TranslationSectionList* list = m_list;
  const TranslationSection* table = m_base;
  for (int i = 0; i < n - 1; ++i) {
    const TranslationSection* node = FindSection(*list, parts[i].Chars());
    if (!node) {
      out.AssignA(key);
      return out;
    }
    table = node;
    list = &node->subsections;
  }
  const TString<char>& last = parts[n - 1];
  if (table) {
    for (size_t i = table->table.size(); i-- > 0;) {
      if (SameA(table->table[i].key, last.Chars())) {
        out = table->table[i].text;
        return out;
      }
    }
    out = TString<unsigned short>(last);
    return out;
  }
  if (m_log) m_log->Printf(6, W(u"Translation failed, for key %S\n"), key);
  out.AssignA(key);
  return out;
}

const TranslationFont* Translator::FindFont(const unsigned short* name) const {
  const std::vector<TranslationFont>& fonts = m_data->fonts;
  for (size_t i = fonts.size(); i-- > 0;)
    if (SameW(fonts[i].name, name)) return &fonts[i];
  return nullptr;
}

TString<unsigned short>& Translator::GetFontFace(TString<unsigned short>& out, const unsigned short* fontName) {
  const TranslationFont* font = FindFont(fontName);
  out = font ? font->face : TString<unsigned short>();
  return out;
}

uint32_t Translator::GetFontSize(const unsigned short* fontName) {
  const TranslationFont* font = FindFont(fontName);
  return font ? font->size : 0;
}

bool Translator::GetSubTranslator(const char* path, ITranslator** out) {
  if (!out) return false;
  StringArray<char> parts;
  int n = SplitPath(path, parts);
  const TranslationSectionList* list = m_list;
  const TranslationSection* base = m_base;
  bool complete = true;
  for (int i = 0; i < n; ++i) {
    const TranslationSection* node = FindSection(*list, parts[i].Chars());
    if (!node) {
      complete = false;
      break;
    }
    base = node;
    list = &node->subsections;
  }
  // Made before the old value goes: *out may be this translator.
  Translator* made = new (std::nothrow) Translator(Role::kSub, m_data, list, base, m_log);
  if (made) made->AddRef();
  if (*out) (*out)->Release();
  *out = made;
  return made && complete;
}

// ---- LanguageServices ----

LanguageServices::LanguageServices(IConsoleLog* log, IErrorStrings* errors) : m_errors(errors), m_log(log) {
  if (m_log) m_log->AddRef();
  if (m_errors) {
    m_errors->AddRef();
    // The registry copies the texts; no operation answers this code.
    ErrorEntry table[kLanguageErrorCount];
    for (int i = 0; i < kLanguageErrorCount; ++i) table[i] = {kErrorTexts[i], 0, 0, 0, kErrorSetName};
    m_errors->RegisterSet(table, kLanguageErrorCount, kErrorSetName);
  }
}

LanguageServices::~LanguageServices() {
  if (m_errors) m_errors->Release();
  if (m_log) m_log->Release();
}

bool LanguageServices::GetTranslator(const unsigned short* module, const unsigned short*, ITranslator** out) {
  if (!out) return false;
  if (*out) (*out)->Release();
  *out = nullptr;
  struct Load {
    TString<unsigned short> path;
    TString<char> entry;
    TString<unsigned short> language;
  };
  // The loads are chosen under the lock, in the order that lets the first
  // entry loaded win: newest file first, last module first, the language
  // last in use first. The files are read after the lock is left.
  std::vector<Load> loads;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (size_t f = m_files.size(); f-- > 0;) {
      const FileRecord& file = m_files[f];
      for (size_t m = file.modules.size(); m-- > 0;) {
        const ModuleRecord& record = file.modules[m];
        if (!SameW(record.name, module)) continue;
        for (size_t u = m_languages.size(); u-- > 0;)
          for (size_t l = record.languages.size(); l-- > 0;)
            if (SameW(record.languages[l], m_languages[u].Chars()))
              loads.push_back(Load{file.path, file.entry, record.languages[l]});
      }
    }
  }
  if (loads.empty()) return false;
  std::shared_ptr<TranslationData> data = std::make_shared<TranslationData>();
  for (const Load& load : loads) LoadLanguage(*data, load.path, load.entry, module, load.language);
  const TranslationSectionList* roots = &data->roots;
  Translator* made = new (std::nothrow) Translator(Translator::Role::kRoot, std::move(data), roots, nullptr, m_log);
  if (!made) return false;
  made->AddRef();
  *out = made;
  return true;
}

int LanguageServices::GetLanguages(const unsigned short* module, StringArray<unsigned short>& out) {
  out.RemoveAll();
  std::lock_guard<std::mutex> guard(m_lock);
  for (const FileRecord& file : m_files)
    for (const ModuleRecord& record : file.modules) {
      if (!SameW(record.name, module)) continue;
      for (const TString<unsigned short>& language : record.languages) {
        bool known = false;
        for (const TString<unsigned short>& listed : out) known = known || SameW(listed, language.Chars());
        if (!known) out.Append(language);
      }
    }
  return out.Count();
}

bool LanguageServices::SetLanguageList(const StringArray<unsigned short>& list) {
  std::vector<TString<unsigned short>> copy(list.begin(), list.end());
  std::lock_guard<std::mutex> guard(m_lock);
  m_languages.swap(copy);
  return true;
}

int LanguageServices::GetLanguageList(StringArray<unsigned short>& out) {
  out.RemoveAll();
  std::lock_guard<std::mutex> guard(m_lock);
  for (const TString<unsigned short>& language : m_languages) out.Append(language);
  return out.Count();
}

int LanguageServices::AddLanguageFiles(const unsigned short* pattern, const char* entry) {
  if (!pattern) return 0;
  StringArray<unsigned short> paths;
  if (FindFilesW(paths, pattern, kFindRecurse) <= 0) return 0;
  TString<char> entryName(entry);
  int read = 0;
  int lastCode = 0;
  for (int i = paths.Count() - 1; i >= 0; --i) {
    FileRecord record{paths[i], entryName, {}};
    XmlDocument* document = nullptr;
    int code = OpenLanguageFile(record.path, record.entry, &document);
    if (code != 0) {
      lastCode = code;
      continue;
    }
    ++read;
    if (IXmlElement* translation = document->GetRoot()->FindChildNamed("translation", 0, kXmlElement)) {
      ForEachByPosition(translation, "module", [&](IXmlElement* module) {
        ModuleRecord found{TrimmedName(module), {}};
        if (found.name.IsEmpty()) return;
        ForEachByPosition(module, "language", [&](IXmlElement* language) {
          TString<unsigned short> name = TrimmedName(language);
          if (!name.IsEmpty()) found.languages.push_back(name);
        });
        if (!found.languages.empty()) record.modules.push_back(std::move(found));
      });
    }
    document->Release();
    if (record.modules.empty()) continue;
    std::lock_guard<std::mutex> guard(m_lock);
    m_files.push_back(std::move(record));
  }
  return read > 0 ? read : lastCode;
}

int LanguageServices::RemoveLanguageFile(const unsigned short* path, const char* entry) {
  if (!path) return kErrInvalidParameter;
  const char* wanted = entry ? entry : "";
  std::lock_guard<std::mutex> guard(m_lock);
  for (size_t i = m_files.size(); i-- > 0;) {
    const FileRecord& file = m_files[i];
    if (SameW(file.path, path) && CompareText(file.entry.Chars(), wanted, true) == 0) {
      m_files.erase(m_files.begin() + static_cast<std::ptrdiff_t>(i));
      return 0;
    }
  }
  return kErrNotFound;
}
