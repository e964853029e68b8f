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
// What a save writes before it renames the file to settings.xml.
constexpr char kTemporarySuffix[] = ".tmp";

PreferenceSystem::SaveStepHook g_saveStepHook = nullptr;
void* g_saveStepContext = nullptr;

void ReachStep(PreferenceSystem::SaveStep step) {
  if (g_saveStepHook) g_saveStepHook(step, g_saveStepContext);
}

std::string Narrow(const TString<unsigned short>& s) {
  TString<char> a(s);
  return std::string(a.Chars(), static_cast<size_t>(a.Length()));
}

IXmlDocument* NewDocument(IErrorStrings* errors) {
  XmlDocument* document = new (std::nothrow) XmlDocument(errors);
  if (document) document->AddRef();
  return document;
}

// The writer puts every element that holds elements on lines of its own (a
// line break after its start tag, tabs before its end tag) and writes an
// element's text back as it was read, and a load reads those line breaks and
// tabs back as part of the element's text. So the text of such an element
// would grow by a line at every load and save, a text that is more than
// layout (a hand-edited item holding both words and an element) among them,
// and the carriage returns would become words of its list. Such texts are
// kept without blanks at their ends (dropped when blank); the text of an
// element without element children is a value and stays exactly as read.
void DropLayoutText(IXmlElement* root) {
  TArray<IXmlElement*> pending;
  pending.Append(root);
  while (pending.Count()) {
    IXmlElement* element = pending[pending.Count() - 1];
    pending.RemoveAt(pending.Count() - 1);
    IXmlElement* child = element->GetChild(0, kXmlElement);
    if (!child) continue;
    TString<unsigned short> text, trimmed;
    element->GetText(text);
    if (!text.IsEmpty() && !text.HasNonBlank())
      element->SetText(text, TString<unsigned short>());
    else if (trimmed.AssignTrimmed(text.Chars()) && trimmed.Length() != text.Length())
      element->SetText(text, trimmed);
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

PreferenceSystem::FileState PreferenceSystem::ReadFile(const TString<unsigned short>& path, IXmlDocument** out,
                                                       LoadWarning warning) {
  *out = nullptr;
  TFile file;
  if (!file.Open(path.Chars(), kFileModeRead | kFileModeOpenExisting)) return FileState::kMissing;
  uint64_t size = 0;
  if (!file.GetSize(&size) || size == 0) return FileState::kEmpty;
  IXmlDocument* document = NewDocument(m_errors);
  if (!document) return FileState::kMissing;
  if (document->Load(&file, nullptr, nullptr) < 0) {
    document->Release();
    if (warning == LoadWarning::kWarn)
      Print(m_log, 6, W(u"Unable to load preferences file (%s) - not valid XML.\n"), path);
    return FileState::kUnreadable;
  }
  *out = document;
  return FileState::kLoaded;
}

void PreferenceSystem::Adopt(IXmlDocument* document) {
  if (m_document) m_document->Release();
  m_document = document;
}

// The temporary file of a save is renamed to settings.xml only once it is
// written in full and flushed, and a save removes any earlier one before it
// starts; so a temporary file that parses and holds `prefs` is the state of
// a save that was stopped before it was done, newer than whatever
// settings.xml and the backup hold. File times are only as fine as the
// kernel's clock tick, so a temporary file of the same time still counts.
bool PreferenceSystem::LoadTemporary(const std::string& temp, const std::string& settings, const std::string& backup) {
  int64_t tempTime = 0;
  if (!platform::LastWriteTime(temp.c_str(), &tempTime)) return false;
  for (const std::string* other : {&settings, &backup}) {
    int64_t time = 0;
    if (platform::LastWriteTime(other->c_str(), &time) && time > tempTime) return false;
  }
  TString<unsigned short> path;
  path.AssignA(temp.c_str());
  IXmlDocument* document = nullptr;
  if (ReadFile(path, &document, LoadWarning::kQuiet) != FileState::kLoaded) return false;
  if (!document->GetRoot()->FindChildNamed("prefs", 0, kXmlElement)) {
    document->Release();
    return false;
  }
  Adopt(document);
  m_fromTemporary = true;
  Print(m_log, 1, W(u"Successfully loaded preferences from file (%s).\n"), path);
  DropLayoutText(m_document->GetRoot());
  return true;
}

void PreferenceSystem::Load() {
  LockGuard guard(m_lock);
  m_fromTemporary = false;
  const TString<unsigned short> settings = GetSettingsPath();
  const TString<unsigned short> backup = settings + W(u".bak");
  const std::string settings8 = Narrow(settings);
  platform::MakePrivateFolders(Narrow(ExtractDirectory(settings.Chars())).c_str());

  // settings.xml first; its backup when it is missing, empty or unreadable.
  const TString<unsigned short>* emptyFile = nullptr;
  const TString<unsigned short>* loaded = nullptr;
  bool unreadable = false;
  FileState settingsState = FileState::kMissing;
  for (const TString<unsigned short>* path : {&settings, &backup}) {
    IXmlDocument* document = nullptr;
    FileState state = ReadFile(*path, &document, LoadWarning::kWarn);
    if (path == &settings) settingsState = state;
    if (state == FileState::kLoaded) {
      Adopt(document);
      loaded = path;
      break;
    }
    if (state == FileState::kEmpty && !emptyFile) emptyFile = path;
    if (state == FileState::kUnreadable) unreadable = true;
  }
  // A settings.xml that holds no settings (empty or damaged) while the state
  // comes from elsewhere must not become the backup at the next save: that
  // would put it over the good copy the state was read from.
  m_setAside = settingsState == FileState::kEmpty || settingsState == FileState::kUnreadable;
  if (LoadTemporary(settings8 + kTemporarySuffix, settings8, Narrow(backup))) return;
  if (loaded) {
    m_setAside = m_setAside && loaded != &settings;
    Print(m_log, 1, W(u"Successfully loaded preferences from file (%s).\n"), *loaded);
    AddPrefsElement(m_document);
    return;
  }
  // Neither parses: the document stays away, so nothing overwrites the files
  // before someone has looked at them.
  if (unreadable) return;

  if (!emptyFile) {
    // The first run: an empty settings.xml, as an empty document.
    platform::NativeFile file;
    if (file.Open(settings8.c_str(), platform::kFileWrite, platform::FileCreate::CreateNew, platform::FileHint::None,
                  kFileMode)) {
      platform::SetFilePermissions(settings8.c_str(), kFileMode);
      emptyFile = &settings;
    }
  }
  m_setAside = m_setAside && emptyFile != &settings;
  Adopt(NewDocument(m_errors));
  if (!emptyFile) {
    // The document stays empty, without `prefs`: no section can be opened.
    Print(m_log, 6, W(u"Unable to open preferences file ('%s' or '%s') for reading.\n"), settings, &backup);
    return;
  }
  Print(m_log, 1, W(u"Successfully loaded preferences from file (%s).\n"), *emptyFile);
  if (m_document) AddPrefsElement(m_document);
}

void PreferenceSystem::SetSaveStepHook(SaveStepHook hook, void* context) {
  g_saveStepHook = hook;
  g_saveStepContext = context;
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
  // Texts exact: a text keeps every character it holds inside (tabs and line
  // breaks written as references), so no save adds layout to it nor carriage
  // returns among a list's words, and a template with tabs reads back as the
  // same template.
  int written = m_document->GetRoot()->WriteXml8(&text, kXmlModeBreaks | kXmlExactText);
  if (written < 0) {
    Print(console, 6, W(u"Unable to save preferences to file ('%s').\n"), settings);
    return written;
  }

  const std::string folder8 = Narrow(ExtractDirectory(settings.Chars()));
  platform::MakePrivateFolders(folder8.c_str());
  std::string settings8 = Narrow(settings);
  std::string backup8 = Narrow(backup);
  std::string temp8 = settings8 + kTemporarySuffix;
  if (m_fromTemporary && !KeepLoadedTemporary(settings8, backup8, temp8, folder8)) {
    Print(console, 6, W(u"Unable to rename current preferences file to backup name ('%s' to '%s').\n"), settings,
          &backup);
    return kErrFileIo;
  }
  // A temporary file left by an interrupted save is now either incomplete
  // or older than what this store loaded: nothing in it is lost.
  platform::DeletePath(temp8.c_str());
  ReachStep(SaveStep::kEarlierTemporaryRemoved);
  platform::NativeFile file;
  bool ok = file.Open(temp8.c_str(), platform::kFileWrite, platform::FileCreate::CreateNew, platform::FileHint::None,
                      kFileMode);
  ok = ok && platform::SetFilePermissions(temp8.c_str(), kFileMode);
  if (ok) ReachStep(SaveStep::kTemporaryCreated);
  ok = ok && file.Write(text.Chars(), static_cast<size_t>(text.Length()), nullptr);
  if (ok) ReachStep(SaveStep::kTemporaryFilled);
  ok = ok && file.Flush();
  ok = file.Close() && ok;
  if (!ok) {
    platform::DeletePath(temp8.c_str());
    Print(console, 6, W(u"Unable to save preferences to file ('%s').\n"), settings);
    return kErrDiskFull;
  }
  ReachStep(SaveStep::kTemporaryWritten);
  // The current settings.xml becomes the backup, unless it held nothing
  // loadable: then the backup is the last good copy and stays, and the
  // damaged file is set aside for whoever wants to look at it.
  const std::string aside8 = m_setAside ? settings8 + ".damaged" : backup8;
  if (platform::PathKind(settings8.c_str()) != platform::kPathMissing &&
      !platform::MovePath(settings8.c_str(), aside8.c_str(), true)) {
    platform::DeletePath(temp8.c_str());
    Print(console, 6, W(u"Unable to rename current preferences file to backup name ('%s' to '%s').\n"), settings,
          &backup);
    return kErrFileIo;
  }
  ReachStep(SaveStep::kOldFileMoved);
  // Until this rename is done settings.xml is missing; a load in that state
  // reads the temporary file.
  if (!platform::MovePath(temp8.c_str(), settings8.c_str(), true)) {
    Print(console, 6, W(u"Unable to save preferences to file ('%s').\n"), settings);
    return kErrFileIo;
  }
  m_setAside = false;
  // The renames are on the disk once the folder is: a power loss after Save
  // returns keeps the new state.
  platform::SyncFolder(folder8.c_str());
  ReachStep(SaveStep::kDone);
  Print(console, 1, W(u"Saved preferences to file ('%s').\n"), settings);
  return 0;
}

// The state was read from the temporary file of an interrupted save, so
// that file is the only complete copy of it on disk: before the new save
// writes under the temporary name, the file is put in place as settings.xml
// (the old settings.xml going to the backup, or aside when damaged) and the
// folder synced. At every point in between, the next load still reads the
// same state: first the temporary file, newest of the three, then
// settings.xml. A temporary file that has gone meanwhile leaves nothing to
// keep.
bool PreferenceSystem::KeepLoadedTemporary(const std::string& settings, const std::string& backup,
                                           const std::string& temp, const std::string& folder) {
  if (platform::PathKind(temp.c_str()) != platform::kPathFile) {
    m_fromTemporary = false;
    return true;
  }
  const std::string aside = m_setAside ? settings + ".damaged" : backup;
  if (platform::PathKind(settings.c_str()) != platform::kPathMissing &&
      !platform::MovePath(settings.c_str(), aside.c_str(), true))
    return false;
  ReachStep(SaveStep::kLoadedOldFileMoved);
  if (!platform::MovePath(temp.c_str(), settings.c_str(), true)) return false;
  m_setAside = false;
  m_fromTemporary = false;
  platform::SyncFolder(folder.c_str());
  ReachStep(SaveStep::kLoadedTemporaryInPlace);
  return true;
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
