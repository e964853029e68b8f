/*
 * Turns the chosen package IDs into script lines, a list of libraries and an edited log, without
 * writing to the log itself. PlanUninstall copies the log, loads the copy as XML and gives its
 * packages and files sections to a Planner, which takes one package after another out of the tree.
 * Each removal sees the counts and packages that earlier ones left, so two chosen packages sharing
 * a file are settled in one run. The first refusal is kept in the plan and stops further packages;
 * the edited tree is saved over the working copy only when nothing was refused.
 */
#include "uninstaller/UninstallLog.h"

#include <cstdint>
#include <cstdio>

#include "framework/foundation/QorClient.h"
#include "framework/foundation/TFile.h"
#include "framework/foundation/TextCompare.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/xml/IXmlDocument.h"
#include "platform/File.h"
#include "uninstaller/TextForms.h"

namespace {

using Text = TString<unsigned short>;

constexpr char kUninstallLog[] = "UninstallLog";
constexpr char kPackages[] = "packages";
constexpr char kPackage[] = "package";
constexpr char kFiles[] = "files";
constexpr char kFile[] = "file";
constexpr char kWinRegister[] = "WinRegister";
constexpr char kDir[] = "dir";
constexpr char kId[] = "ID";
constexpr char kPath[] = "path";
constexpr char kRoot[] = "root";
constexpr char kDest[] = "dest";
constexpr char kKey[] = "key";
constexpr char kCreated[] = "created";
constexpr char kQorRegister[] = "QorRegister";
constexpr char kRefCount[] = "RefCount";
// The working copy is written as 16-bit text, a line break inside every element that holds others,
// texts re-flowed.
constexpr uint32_t kSaveFlags = kXmlModeBreaks | kXmlReflowText;

// Compares unit by unit after folding, so texts of different lengths are never equal.
bool SameWithoutCase(const Text& a, const Text& b) {
  if (a.Length() != b.Length()) return false;
  for (int i = 0; i < a.Length(); ++i)
    if (FoldTextCase(a[i]) != FoldTextCase(b[i])) return false;
  return true;
}

Text Attribute(IXmlElement* element, const char* name) {
  Text out;
  element->GetAttribute(out, name, nullptr, true);
  return out;
}

QorPtr<IXmlDocument> NewDocument() {
  QorPtr<IXmlDocument> doc;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_XmlDocument, doc.Out(), nullptr) != kOk) doc.Reset();
  return doc;
}

// Any step that fails gives an empty pointer, so callers have one thing to test. The file is
// opened only once there is a document to load it into.
QorPtr<IXmlDocument> LoadDocument(const std::string& path) {
  QorPtr<IXmlDocument> doc = NewDocument();
  TFile file;
  if (!doc || !file.Open(path.c_str(), kFileModeRead | kFileModeOpenExisting | kFileModeSequential) ||
      doc->Load(&file, nullptr, nullptr) != kOk)
    doc.Reset();
  return doc;
}

// A null parent gives null, so lookups can be nested and tested once at the end, as in
// Child(Child(root, ...), ...).
IXmlElement* Child(IXmlElement* parent, const char* name) {
  return parent ? parent->FindChildNamed(name, 0, kXmlElement) : nullptr;
}

template <class Visit>
void ForEachChild(IXmlElement* parent, const char* name, Visit visit) {
  // Children may leave the parent while the walk goes on: take each before visiting it.
  std::vector<IXmlElement*> children;
  for (int i = 0; IXmlElement* c = parent->FindChildNamed(name, i, kXmlElement); ++i) children.push_back(c);
  for (IXmlElement* c : children) visit(c);
}

// The log's file copied to the working copy, which is made anew (never through a link).
bool CopyFile(const std::string& from, const std::string& to) {
  platform::NativeFile in, out;
  if (!in.Open(from.c_str(), platform::kFileRead, platform::FileCreate::OpenExisting, platform::FileHint::Sequential))
    return false;
  const int64_t size = in.Size();
  if (size < 0) return false;
  std::string bytes(static_cast<size_t>(size), '\0');
  size_t got = 0, written = 0;
  // A read that ends short fails the copy, since a cut-off log must not be planned from.
  if (size > 0 && (!in.Read(&bytes[0], bytes.size(), &got) || got != bytes.size())) return false;
  platform::DeletePath(to.c_str());
  // An empty log skips the write: written stays 0 and equals the size. Close counts as a step too,
  // because a write error may show only there.
  return out.Open(to.c_str(), platform::kFileWrite, platform::FileCreate::CreateNew, platform::FileHint::None) &&
         (bytes.empty() || out.Write(bytes.data(), bytes.size(), &written)) && written == bytes.size() && out.Close();
}

bool SaveDocument(IXmlDocument* doc, const std::string& path) {
  // The working copy that was loaded still lies at this path, and kFileModeCreateNew needs the
  // name to be free.
  platform::DeletePath(path.c_str());
  TFile file;
  return file.Open(path.c_str(), kFileModeRead | kFileModeWrite | kFileModeCreateNew) &&
         doc->Save(&file, XmlEncoding::kUtf16, kSaveFlags) > 0;
}

// A RefCount as it stands: decimal digits that fit 32 bits; false when missing or unreadable.
bool ReadRefCount(IXmlElement* entry, uint32_t* count) {
  XmlAttribute* a = entry->FindAttribute(kRefCount);
  if (!a || a->value.IsEmpty()) return false;
  uint64_t n = 0;
  for (int i = 0; i < a->value.Length(); ++i) {
    const unsigned c = a->value[i];
    if (c < '0' || c > '9') return false;
    // The sum has 64 bits and is tested after each digit, so it cannot wrap: 4294967295 passes,
    // while 4294967296 fails at its last digit. Leading zeros are accepted (007 reads as 7); a
    // sign or a blank is not.
    n = n * 10 + (c - '0');
    if (n > UINT32_MAX) return false;
  }
  *count = static_cast<uint32_t>(n);
  return true;
}

void WriteRefCount(IXmlElement* entry, uint32_t count) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", count);
  // The old attribute goes first, so that the entry does not carry two counts. Sixteen characters
  // are enough for the ten digits of the largest count.
  entry->RemoveAttribute(kRefCount);
  entry->InsertAttribute(kRefCount, Wide(text).Chars(), -1);
}

// An entry of a package, and the way the files section names the same thing.
struct EntryKey {
  // Matches compares this pointer, not the characters, so it must be the constant itself and not
  // another string with the same text.
  const char* element;  // kFile or kWinRegister
  Text path;            // files
  Text root, dest, key;  // registry entries
};

EntryKey FileKey(IXmlElement* e) { return EntryKey{kFile, Attribute(e, kPath), {}, {}, {}}; }
EntryKey RegistryKey(IXmlElement* e) {
  return EntryKey{kWinRegister, {}, Attribute(e, kRoot), Attribute(e, kDest), Attribute(e, kKey)};
}

bool Matches(const EntryKey& key, IXmlElement* e) {
  if (key.element == kFile) return Attribute(e, kPath) == key.path;
  return SameWithoutCase(Attribute(e, kRoot), key.root) && SameWithoutCase(Attribute(e, kDest), key.dest) &&
         SameWithoutCase(Attribute(e, kKey), key.key);
}

// The first match in document order wins; null when there is none.
IXmlElement* FindEntry(IXmlElement* parent, const EntryKey& key) {
  for (int i = 0; IXmlElement* e = parent->FindChildNamed(key.element, i, kXmlElement); ++i)
    if (Matches(key, e)) return e;
  return nullptr;
}

// How many packages of the log besides `except` list the entry.
uint32_t OtherUsers(IXmlElement* packages, IXmlElement* except, const EntryKey& key) {
  // A package that lists the entry twice still counts once. Packages already taken out in this run
  // are no longer in the tree and so do not count.
  uint32_t n = 0;
  for (int i = 0; IXmlElement* p = packages->FindChildNamed(kPackage, i, kXmlElement); ++i)
    if (p != except && FindEntry(p, key)) ++n;
  return n;
}

// Takes packages out of the loaded tree and writes the matching script lines. It borrows the
// places, the two sections and the plan, so all of them must outlive it.
class Planner {
 public:
  Planner(const InstallPlaces& places, IXmlElement* packages, IXmlElement* files, UninstallPlan* plan)
      : m_places(places), m_packages(packages), m_files(files), m_plan(plan) {}

  // The package stays in the tree until its entries are done and is not touched after RemoveChild.
  // Its folder lines follow its file lines, because a folder's contents have to go before the
  // folder.
  void RemovePackage(IXmlElement* package) {
    ForEachChild(package, kFile, [&](IXmlElement* e) { File(package, e); });
    ForEachChild(package, kWinRegister, [&](IXmlElement* e) { Registry(package, e); });
    ForEachChild(package, kDir, [&](IXmlElement* e) { Folder(e); });
    m_packages->RemoveChild(package);
  }
  bool Refused() const { return !m_plan->refused.empty(); }
  void Refuse(const std::string& why) {
    // Only the first reason is kept. The walk over the current package's entries still runs to its
    // end, and PlanUninstall then stops before the next package.
    if (!Refused()) m_plan->refused = why;
  }
  // line is Del or Rd of the script writer. The path must pass the root check before it reaches
  // the script, and the writer's own refusal of quotes and control characters becomes a refusal of
  // the whole log.
  void Path(const Text& path, bool (UninstallScriptWriter::*line)(const Text&)) {
    if (PathBelowRoot(m_places.root, Utf8(path)).empty()) {
      Refuse("the log names \"" + Utf8(path) + "\", which lies outside the installation " + m_places.root);
    } else if (!(m_plan->script.*line)(path)) {
      Refuse("the log names a path with a quote or a control character: \"" + Utf8(path) + "\"");
    }
  }

 private:
  // Whether this package is the entry's last user; a shared entry's count is lowered instead. The
  // files entry of a last user goes.
  bool LastUser(IXmlElement* package, const EntryKey& key) {
    IXmlElement* shared = FindEntry(m_files, key);
    // Without a files entry nothing is shared, so this package is the only user.
    if (!shared) return true;
    uint32_t count = 0;
    // The other packages that list the entry plus this one: with two others the count is 3, and 2
    // is written back. With no others it is 1, and the entry is removed below.
    if (!ReadRefCount(shared, &count) || count == 0) count = OtherUsers(m_packages, package, key) + 1;
    // With RefCount 2 and both packages chosen, the first lowers it to 1 and writes no line; the
    // second finds 1, removes the files entry and gets the del line.
    if (count > 1) {
      WriteRefCount(shared, count - 1);
      return false;
    }
    m_files->RemoveChild(shared);
    return true;
  }

  void File(IXmlElement* package, IXmlElement* e) {
    const EntryKey key = FileKey(e);
    if (!LastUser(package, key)) return;
    Path(key.path, &UninstallScriptWriter::Del);
    // Only the last user's library leaves the registration; for a shared one the file stays and so
    // must its registration. A missing attribute reads as false.
    if (e->GetAttributeBool(kQorRegister, false)) m_plan->unregister.push_back(key.path);
  }

  void Registry(IXmlElement* package, IXmlElement* e) {
    const EntryKey key = RegistryKey(e);
    if (!LastUser(package, key)) return;
    // An entry without the created mark counts as changed and gets a regrevert line, so a value is
    // deleted only when the log says the package made it.
    if (!m_plan->script.Registry(e->GetAttributeBool(kCreated, false), key.root, key.dest, key.key))
      Refuse("the log names a registry entry that cannot stand in the script: " + Utf8(key.root) + " \"" +
             Utf8(key.dest) + "\" \"" + Utf8(key.key) + "\"");
  }

  // Folders have no count: each removed package writes its rd lines, even when another package
  // lists the same folder.
  void Folder(IXmlElement* e) { Path(Attribute(e, kPath), &UninstallScriptWriter::Rd); }

  const InstallPlaces& m_places;
  IXmlElement* m_packages;
  IXmlElement* m_files;
  UninstallPlan* m_plan;
};

IXmlElement* FindPackage(IXmlElement* packages, const Text& id) {
  for (int i = 0; IXmlElement* p = packages->FindChildNamed(kPackage, i, kXmlElement); ++i)
    if (Attribute(p, kId) == id) return p;
  return nullptr;
}

}  // namespace

StringArrayW ReadPackageAttributes(const std::string& logPath, const char* attribute) {
  StringArrayW values;
  QorPtr<IXmlDocument> doc = LoadDocument(logPath);
  IXmlElement* packages = doc ? Child(Child(doc->GetRoot(), kUninstallLog), kPackages) : nullptr;
  if (!packages) return values;
  // A package without the attribute still takes its place in the list, so index i of the names and
  // of the IDs means the same package while the log is unchanged.
  for (int i = 0; IXmlElement* p = packages->FindChildNamed(kPackage, i, kXmlElement); ++i)
    values.Append(Attribute(p, attribute));
  return values;
}

PlanResult PlanUninstall(const InstallPlaces& places, const StringArrayW& ids, UninstallPlan* plan) {
  QorPtr<IXmlDocument> doc;
  if (!places.root.empty() && CopyFile(places.log, places.workingCopy)) doc = LoadDocument(places.workingCopy);
  IXmlElement* log = doc ? Child(doc->GetRoot(), kUninstallLog) : nullptr;
  IXmlElement* files = Child(log, kFiles);
  IXmlElement* packages = Child(log, kPackages);
  if (!files || !packages) {
    if (!places.root.empty()) platform::DeletePath(places.workingCopy.c_str());
    return PlanResult::kNotALog;
  }
  Planner planner(places, packages, files, plan);
  // Keeps a log that held no packages from the start from being deleted when no chosen ID was
  // found.
  bool removedAny = false;
  for (int i = 0; i < ids.Count() && !planner.Refused(); ++i) {
    // An ID that is not in the log is passed over; a repeated one finds nothing the second time,
    // because its package has left the tree.
    if (IXmlElement* package = FindPackage(packages, ids[i])) {
      planner.RemovePackage(package);
      removedAny = true;
    }
  }
  // The last package gone: the log goes too, so the installation folder is left as it was before.
  if (removedAny && !packages->FindChildNamed(kPackage, 0, kXmlElement)) {
    // These two lines come after every package's lines and pass the same root check as paths from
    // the log.
    planner.Path(Wide(places.workingCopy), &UninstallScriptWriter::Del);
    planner.Path(Wide(places.log), &UninstallScriptWriter::Del);
  }
  // The test for a refusal comes first, so a refused tree is never saved.
  if (planner.Refused() || !SaveDocument(doc.Get(), places.workingCopy)) {
    if (!planner.Refused()) plan->refused = "the working copy of the log could not be written";
    platform::DeletePath(places.workingCopy.c_str());
    return PlanResult::kRefused;
  }
  return PlanResult::kPlanned;
}
