// The library configuration file qorlib.conf: factory lines (class ID, library
// path, name) and analog lines (category, class ID, name), read once per
// library and rewritten whole, under the system-wide mutex "QorLibraryConfig",
// whenever a persistent registration is made.
#include <cstdio>
#include <string>

#include "framework/foundation/FormatNarrow.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/SharedPath.h"
#include "framework/foundation/TFile.h"
#include "framework/foundation/Tokenize.h"
#include "framework/qor/QorLibrary.h"
#include "platform/File.h"
#include "platform/NamedMutex.h"

namespace {

constexpr unsigned kModeReadConfig = 0xA5;   // read, share read, open existing, sequential
constexpr unsigned kModeWriteConfig = 0xB3;  // read and write, open always, sequential, no sharing

const unsigned short* ConfigFileName() {
  static const unsigned short name[] = {'q', 'o', 'r', 'l', 'i', 'b', '.', 'c', 'o', 'n', 'f', 0};
  return name;
}

// A file others may write could hand this process any library to load: such a
// file is not read and not written.
bool RefusedAsUnsafe(const TString<unsigned short>& path) {
  TString<char> narrow(path);
  if (!platform::IsWritableByOthers(narrow.Chars())) return false;
  std::fprintf(stderr, "Warning: ignoring the library configuration %s: other users can write to it.\n",
               narrow.Chars());
  return true;
}

bool IsKeyword(const TString<char>& token, const char* keyword) {
  return CompareText(token.Chars(), keyword, false) == 0;
}

bool ParseGuid(const TString<char>& token, Guid* out) { return out->FromStringA(token.Chars()); }

TString<char> FactoryLine(const Guid& clsid, const unsigned short* path, const char* name) {
  TString<char> line, narrowPath;
  narrowPath.AssignW(path);
  line.Format("factory %s \"%s\" \"%s\"", clsid.ToStringA().Chars(), narrowPath.Chars(), name);
  return line;
}

TString<char> AnalogLine(const Guid& category, const Guid& clsid, const char* name) {
  TString<char> line;
  line.Format("analog %s %s \"%s\"", category.ToStringA().Chars(), clsid.ToStringA().Chars(), name);
  return line;
}

// The mutex "QorLibraryConfig", held for the length of a scope (waiting
// without limit); a library used before the framework's first attach makes its
// own. A mutex whose lock file cannot be made leaves the work unguarded.
class ConfigLock {
 public:
  ConfigLock() : m_held(Created(m_mutex)) {}

 private:
  static platform::NamedMutex& Created(platform::NamedMutex& mutex) {
    mutex.Create("QorLibraryConfig");
    return mutex;
  }

  // Must stand before m_held: members are built in this order and destroyed in reverse, so the
  // lock is let go before its mutex goes.
  platform::NamedMutex m_mutex;
  platform::ScopedNamedLock m_held;
};

}  // namespace

// True means that the file was opened, whatever its lines held.
bool QorLibrary::ReadConfigFile(const TString<unsigned short>& path) {
  if (path.IsEmpty() || RefusedAsUnsafe(path)) return false;
  TFile file;
  if (!file.Open(path.Chars(), kModeReadConfig)) return false;
  StringArray<char> lines;
  file.ReadLines(lines);
  for (const TString<char>& line : lines) ParseConfigLine(line.Chars());
  return true;
}

// Called by LoadConfig with m_loadLock held. The mutex keeps another process from rewriting a file
// halfway through the read.
void QorLibrary::LoadConfigLocked() {
  ConfigLock lock;
  LoadConfigFiles();
}

// QOR_LIBRARY_PATH names a file, the configuration directory a place to look for qorlib.conf; the
// first of the two that can be read stands alone. Otherwise the system, application data and
// shared files are read in that order and add up. Since ParseConfigLine overwrites, a class listed
// in two of them ends with the path and name from the later file.
void QorLibrary::LoadConfigFiles() {
  TString<char> env;
  if (ReadEnvironmentVariable("QOR_LIBRARY_PATH", env) && ReadConfigFile(TString<unsigned short>(env))) return;
  TString<unsigned short> dir = ConfigDirectory();
  if (!dir.IsEmpty() && ReadConfigFile(MakePath(dir.Chars(), ConfigFileName()))) return;
  ReadConfigFile(MakePath(GetSystemDirectoryPath().Chars(), ConfigFileName()));
  ReadConfigFile(MakePath(GetAppDataPath().Chars(), ConfigFileName()));
  TString<unsigned short> shared = GetSharedDirectory();
  if (!shared.IsEmpty()) ReadConfigFile(MakePath(shared.Chars(), ConfigFileName()));
}

// Turns one line into a registry entry without loading any library. A line with an unknown
// keyword, a wrong number of tokens or a malformed ID is skipped, so it does not stop the lines
// after it.
void QorLibrary::ParseConfigLine(const char* line) {
  StringArray<char> t;
  if (Tokenize(line, -1, TokenizerConfig::ForLibraryConfig, t) < 2) return;
  if (t.Count() == 4 && IsKeyword(t[0], "factory")) {
    Guid clsid;
    // A line whose library file is missing adds no entry and leaves an existing one as it was.
    if (!ParseGuid(t[1], &clsid) || !FileExists(t[2].Chars())) return;
    QorEntryRef e = FindOrAddEntry(clsid);
    if (!e) return;
    // LoadConfig already holds this lock on the same thread, so it has to allow its owner in
    // again.
    LockGuard load(m_loadLock);
    e->path.AssignA(t[2].Chars());
    e->name.AssignA(t[3].Chars());
  } else if (t.Count() == 4 && IsKeyword(t[0], "analog")) {
    Guid category, clsid;
    if (!ParseGuid(t[1], &category) || !ParseGuid(t[2], &clsid)) return;
    QorEntryRef e = FindOrAddEntry(category);
    if (!e) return;
    LockGuard load(m_loadLock);
    bool found = false;
    for (AnalogRecord& a : e->analogs) {
      if (a.clsid == clsid) {
        a.name.AssignA(t[3].Chars());
        found = true;
      }
    }
    if (found) return;
    AnalogRecord* r = e->analogs.AppendNew();
    if (!r) return;
    r->clsid = clsid;
    r->name.AssignA(t[3].Chars());
  }
}

// Picks the first place that opens for writing, in the order LoadConfigFiles reads them. The open
// mode creates a missing file, so a place need not have one yet. A library aimed at the
// configuration directory passes over QOR_LIBRARY_PATH, which would otherwise win.
bool QorLibrary::OpenConfigForWrite(TFile& file) {
  auto tryOpen = [&](const TString<unsigned short>& path) {
    return !path.IsEmpty() && !RefusedAsUnsafe(path) && file.Open(path.Chars(), kModeWriteConfig);
  };
  TString<char> env;
  if (m_target != kRegisterIntoConfigDirectory && ReadEnvironmentVariable("QOR_LIBRARY_PATH", env) &&
      tryOpen(TString<unsigned short>(env)))
    return true;
  TString<unsigned short> dir = ConfigDirectory();
  if (!dir.IsEmpty() && tryOpen(MakePath(dir.Chars(), ConfigFileName()))) return true;
  if (tryOpen(MakePath(GetSystemDirectoryPath().Chars(), ConfigFileName()))) return true;
  TString<unsigned short> appData = GetAppDataPath();
  if (!appData.IsEmpty()) {
    // Opening the file can create it but not the directories above it.
    CreateDirectories(appData.Chars());
    if (tryOpen(MakePath(appData.Chars(), ConfigFileName()))) return true;
  }
  TString<unsigned short> shared = GetSharedDirectory();
  return !shared.IsEmpty() && tryOpen(MakePath(shared.Chars(), ConfigFileName()));
}

// Reading, editing and writing happen under one hold of the mutex; with two holds, another process
// could write in between and have its change overwritten. When no file can be opened, edit is not
// called.
template <typename Edit>
bool QorLibrary::RewriteConfig(Edit edit) {
  ConfigLock lock;
  TFile file;
  if (!OpenConfigForWrite(file)) return false;
  StringArray<char> lines;
  file.ReadLines(lines);
  edit(lines);
  bool ok = file.Seek(0, TFile::kFromStart) == 0 && file.WriteLines(lines);
  // An edit that removes lines can leave the text shorter than before; without this cut the end of
  // the old text would remain behind the new one.
  file.Truncate();
  file.Close();
  return ok;
}

// Adding drops the factory lines the class already has and appends the new one at the end, so the
// class is left with a single line. Removing also drops the analog lines that name the class, as
// category or as member.
bool QorLibrary::WriteFactoryLine(bool add, const Guid& clsid, const unsigned short* path, const char* name) {
  // Lines always name the library by its absolute path.
  TString<unsigned short> cwd;
  GetCurrentDirectoryPath(cwd);
  TString<unsigned short> absolute = ResolvePath(cwd.Chars(), path);
  return RewriteConfig([&](StringArray<char>& lines) {
    for (int i = 0; i < lines.Count();) {
      StringArray<char> t;
      int n = Tokenize(lines[i].Chars(), -1, TokenizerConfig::ForLibraryConfig, t);
      Guid g;
      bool remove = false;
      if (n >= 2 && IsKeyword(t[0], "factory") && ParseGuid(t[1], &g) && g == clsid) remove = true;
      if (!add && n >= 3 && IsKeyword(t[0], "analog")) {
        Guid category, member;
        if ((ParseGuid(t[1], &category) && category == clsid) || (ParseGuid(t[2], &member) && member == clsid))
          remove = true;
      }
      if (remove)
        lines.RemoveAt(i);  // the next line now stands at i
      else
        ++i;
    }
    if (add) lines.Append(FactoryLine(clsid, absolute.Chars(), name));
  });
}

// Adding overwrites the first line of the pair in place, which keeps its position, and appends
// only when there is none. Removing drops each line of the pair.
bool QorLibrary::WriteAnalogLine(bool add, const Guid& category, const Guid& clsid, const char* name) {
  return RewriteConfig([&](StringArray<char>& lines) {
    bool replaced = false;
    for (int i = 0; i < lines.Count();) {
      StringArray<char> t;
      int n = Tokenize(lines[i].Chars(), -1, TokenizerConfig::ForLibraryConfig, t);
      Guid c, m;
      bool match = n == 4 && IsKeyword(t[0], "analog") && ParseGuid(t[1], &c) && ParseGuid(t[2], &m) && c == category &&
                   m == clsid;
      if (match && add) {
        lines[i] = AnalogLine(category, clsid, name);
        replaced = true;
        break;
      }
      if (match)
        lines.RemoveAt(i);
      else
        ++i;
    }
    if (add && !replaced) lines.Append(AnalogLine(category, clsid, name));
  });
}
