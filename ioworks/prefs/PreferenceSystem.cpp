#include "ioworks/prefs/PreferenceSystem.h"

#include <mutex>
#include <new>
#include <string>

#include "framework/foundation/PathUtils.h"
#include "framework/foundation/TFile.h"
#include "ioworks/ErrorRegistry.h"
#include "ioworks/xml/XmlDocument.h"
#include "platform/File.h"
#include "platform/Process.h"
#include "platform/SpecialFolders.h"

namespace {

std::mutex g_instanceLock;
PreferenceSystem* g_instance = nullptr;

const char* const kErrorTexts[kPrefsErrorCount] = {
#define ZB_PREFERENCE_ERROR_TEXT(name, text) text,
    ZB_PREFERENCE_ERRORS(ZB_PREFERENCE_ERROR_TEXT)
#undef ZB_PREFERENCE_ERROR_TEXT
};

constexpr unsigned kFileMode = 0600;

std::string Narrow(const TString<unsigned short>& s) {
  TString<char> a(s);
  return std::string(a.Chars(), static_cast<size_t>(a.Length()));
}

IXmlDocument* NewDocument(IErrorStrings* errors) {
  XmlDocument* document = new (std::nothrow) XmlDocument(errors);
  if (document) document->AddRef();
  return document;
}

// The writer puts every element that holds elements on lines of its own and
// writes an element's text back as it was read, so the white space between
// such elements would grow by one line at every load and save. Their blank
// texts are dropped; the text of an element without element children is a
// value and stays exactly as read.
void DropLayoutText(IXmlElement* root) {
  TArray<IXmlElement*> pending;
  pending.Append(root);
  while (pending.Count()) {
    IXmlElement* element = pending[pending.Count() - 1];
    pending.RemoveAt(pending.Count() - 1);
    IXmlElement* child = element->GetChild(0, kXmlElement);
    if (!child) continue;
    TString<unsigned short> text;
    element->GetText(text);
    if (!text.IsEmpty() && !text.HasNonBlank()) element->SetText(text, TString<unsigned short>());
    for (int i = 1; child; child = element->GetChild(i++, kXmlElement)) pending.Append(child);
  }
}

void AddPrefsElement(IXmlDocument* document) {
  IXmlElement* root = document->GetRoot();
  DropLayoutText(root);
  if (!root->FindChildNamed("prefs", 0, kXmlElement)) root->InsertChild("prefs", W(u""), kXmlElement, -1);
}

}  // namespace

PreferenceSystem::PreferenceSystem(IConsoleLog* log, IErrorStrings* errors) : m_log(log), m_errors(errors) {
  if (m_log) m_log->AddRef();
  if (m_errors) m_errors->AddRef();
  ErrorEntry table[kPrefsErrorCount];
  for (int i = 0; i < kPrefsErrorCount; ++i) {
    table[i] = {kErrorTexts[i], 0, i, 0, "Preference System"};
    m_codes[i] = kFirstSetBase - i;
  }
  if (m_errors) {
    // A set registered again (the module attached anew) keeps its codes, but
    // the entry without text gets a new one: keep each entry's own code. A
    // failed registration writes no codes and leaves the fallback.
    m_errors->RegisterSet(table, kPrefsErrorCount, "Preference System");
    for (int i = 0; i < kPrefsErrorCount; ++i)
      if (table[i].code != 0) m_codes[i] = table[i].code;
  }
  Load();
}

PreferenceSystem::~PreferenceSystem() {
  Save(SaveReport::kQuiet);
  LockGuard guard(m_lock);
  if (m_document) m_document->Release();
  m_document = nullptr;
  if (m_log) m_log->Release();
  m_log = nullptr;
  if (m_errors) m_errors->Release();
  m_errors = nullptr;
}

PreferenceSystem* PreferenceSystem::CreateInstance(IConsoleLog* log, IErrorStrings* errors) {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  if (!g_instance) g_instance = new (std::nothrow) PreferenceSystem(log, errors);
  return g_instance;
}

PreferenceSystem* PreferenceSystem::Instance() {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  return g_instance;
}

void PreferenceSystem::DestroyInstance() {
  PreferenceSystem* store;
  {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    store = g_instance;
    g_instance = nullptr;
  }
  delete store;
}

TString<unsigned short> PreferenceSystem::GetAppDataFolder() const {
  std::string folder = platform::AppDataDir();
  TString<unsigned short> out;
  out.AssignA(folder.empty() ? "." : folder.c_str());
  return out;
}

TString<unsigned short> PreferenceSystem::MakeSettingsPath(const TString<unsigned short>& folder,
                                                           const TString<unsigned short>& executable) {
  TString<unsigned short> path(folder);
  if (executable.IsEmpty()) {
    path += W(u"/Team Zimbrel/globprefs.xml");
    return path;
  }
  TString<unsigned short> name = FileNameOfPath(executable.Chars());
  int dot = 0;
  while (dot < name.Length() && name[dot] != '.') ++dot;
  path += W(u"/Team Zimbrel/");
  path += name.Mid(0, dot);
  path += W(u"/settings.xml");
  return path;
}

TString<unsigned short> PreferenceSystem::GetSettingsPath() const {
  TString<unsigned short> executable;
  executable.AssignA(platform::ExecutablePath().c_str());
  return MakeSettingsPath(GetAppDataFolder(), executable);
}

void PreferenceSystem::Print(IConsoleLog* log, int level, const unsigned short* format,
                             const TString<unsigned short>& a, const TString<unsigned short>* b) {
  if (log) log->Printf(level, format, a.Chars(), b ? b->Chars() : a.Chars());
}

PreferenceSystem::FileState PreferenceSystem::LoadFile(const TString<unsigned short>& path) {
  TFile file;
  if (!file.Open(path.Chars(), kFileModeRead | kFileModeOpenExisting)) return FileState::kMissing;
  uint64_t size = 0;
  if (!file.GetSize(&size) || size == 0) return FileState::kEmpty;
  IXmlDocument* document = NewDocument(m_errors);
  if (!document) return FileState::kMissing;
  if (document->Load(&file, nullptr, nullptr) < 0) {
    document->Release();
    Print(m_log, 6, W(u"Unable to load preferences file (%s) - not valid XML.\n"), path);
    return FileState::kUnreadable;
  }
  m_document = document;
  return FileState::kLoaded;
}

void PreferenceSystem::Load() {
  LockGuard guard(m_lock);
  TString<unsigned short> settings = GetSettingsPath();
  TString<unsigned short> backup = settings + W(u".bak");
  platform::MakePrivateFolders(Narrow(ExtractDirectory(settings.Chars())).c_str());

  // settings.xml first; its backup when it is missing, empty or unreadable.
  const TString<unsigned short>* emptyFile = nullptr;
  bool unreadable = false;
  for (const TString<unsigned short>* path : {&settings, &backup}) {
    FileState state = LoadFile(*path);
    if (state == FileState::kLoaded) {
      Print(m_log, 1, W(u"Successfully loaded preferences from file (%s).\n"), *path);
      AddPrefsElement(m_document);
      return;
    }
    if (state == FileState::kEmpty && !emptyFile) emptyFile = path;
    if (state == FileState::kUnreadable) unreadable = true;
  }
  // Neither parses: the document stays away, so nothing overwrites the files
  // before someone has looked at them.
  if (unreadable) return;

  if (!emptyFile) {
    // The first run: an empty settings.xml, as an empty document.
    platform::NativeFile file;
    std::string path = Narrow(settings);
    if (file.Open(path.c_str(), platform::kFileWrite, platform::FileCreate::CreateNew, platform::FileHint::None,
                  kFileMode)) {
      platform::SetFilePermissions(path.c_str(), kFileMode);
      emptyFile = &settings;
    }
  }
  m_document = NewDocument(m_errors);
  if (!emptyFile) {
    // The document stays empty, without `prefs`: no section can be opened.
    Print(m_log, 6, W(u"Unable to open preferences file ('%s' or '%s') for reading.\n"), settings, &backup);
    return;
  }
  Print(m_log, 1, W(u"Successfully loaded preferences from file (%s).\n"), *emptyFile);
  if (m_document) AddPrefsElement(m_document);
}

int PreferenceSystem::Save(SaveReport report) {
  LockGuard guard(m_lock);
  IConsoleLog* console = report == SaveReport::kToConsole ? m_log : nullptr;

  TString<unsigned short> settings = GetSettingsPath();
  TString<unsigned short> backup = settings + W(u".bak");
  if (!m_document) {
    Print(console, 6, W(u"Unable to save preferences to file ('%s').\n"), settings);
    return kErrNotInitialized;
  }
  TString<char> text;
  int written = m_document->GetRoot()->WriteXml8(&text, kXmlModeBreaks);
  if (written < 0) {
    Print(console, 6, W(u"Unable to save preferences to file ('%s').\n"), settings);
    return written;
  }

  platform::MakePrivateFolders(Narrow(ExtractDirectory(settings.Chars())).c_str());
  std::string settings8 = Narrow(settings);
  std::string backup8 = Narrow(backup);
  std::string temp8 = settings8 + ".tmp";
  // A temporary file left by an interrupted save holds nothing that is not
  // also in settings.xml or its backup.
  platform::DeletePath(temp8.c_str());
  platform::NativeFile file;
  bool ok = file.Open(temp8.c_str(), platform::kFileWrite, platform::FileCreate::CreateNew, platform::FileHint::None,
                      kFileMode);
  ok = ok && platform::SetFilePermissions(temp8.c_str(), kFileMode);
  ok = ok && file.Write(text.Chars(), static_cast<size_t>(text.Length()), nullptr) && file.Flush();
  ok = file.Close() && ok;
  if (!ok) {
    platform::DeletePath(temp8.c_str());
    Print(console, 6, W(u"Unable to save preferences to file ('%s').\n"), settings);
    return kErrDiskFull;
  }
  if (platform::PathKind(settings8.c_str()) != platform::kPathMissing &&
      !platform::MovePath(settings8.c_str(), backup8.c_str(), true)) {
    platform::DeletePath(temp8.c_str());
    Print(console, 6, W(u"Unable to rename current preferences file to backup name ('%s' to '%s').\n"), settings,
          &backup);
    return kErrFileIo;
  }
  // From here until the rename is done only the backup and the temporary
  // file exist; a load in that state reads the backup.
  if (!platform::MovePath(temp8.c_str(), settings8.c_str(), true)) {
    Print(console, 6, W(u"Unable to save preferences to file ('%s').\n"), settings);
    return kErrFileIo;
  }
  Print(console, 1, W(u"Saved preferences to file ('%s').\n"), settings);
  return 0;
}

IXmlElement* PreferenceSystem::FindSection(const unsigned short* path, bool create) {
  LockGuard guard(m_lock);
  if (!path || !m_document) return nullptr;
  IXmlElement* element = m_document->GetRoot()->FindChildNamed("prefs", 0, kXmlElement);
  if (!element) return nullptr;
  bool any = false;
  for (const unsigned short* start = path; *start;) {
    const unsigned short* end = start;
    while (*end && *end != '/') ++end;
    if (end > start) {
      TString<unsigned short> component(start, static_cast<int>(end - start));
      IXmlElement* next = element->FindChildWithAttribute("section", "name", component.Chars(), 0, kXmlElement);
      if (!next && create) {
        next = element->InsertChild("section", W(u""), kXmlElement, -1);
        if (next && !next->InsertAttribute("name", component.Chars(), -1)) {
          element->RemoveChild(next);
          next = nullptr;
        }
      }
      if (!next) return nullptr;
      element = next;
      any = true;
    }
    start = *end ? end + 1 : end;
  }
  return any ? element : nullptr;
}
