/*
 * Builds and keeps the list of installed interfaces, taking each one from its package's index
 * document or, for a package file that has not changed, from the record kept in the file registry.
 * Init walks the known records first and then has ScanFolder pick up new or modified packages.
 * Whatever the source, nothing joins m_list without passing MakeRoom, which keeps unique names
 * unique. The list and the registry are shared under m_lock, which inner calls take again on the
 * same thread, so it must be re-entrant. Records may be touched only while the registry is loaded,
 * and Refresh runs after the lock is released.
 */
#include "gui/packages/InterfaceEnumerator.h"

#include <functional>

#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "gui/app/GuiServices.h"
#include "gui/app/QuarnGui.h"
#include "gui/packages/PackageDocuments.h"
#include "gui/packages/PackageKinds.h"
#include "ioworks/log/IConsoleLog.h"
#include "ioworks/prefs/IPrefs.h"
#include "ioworks/xml/IXmlElement.h"
#include "platform/File.h"
#include "platform/Time.h"

namespace gui {

namespace {

// The attributes of an interface element of a package's record, beside its exports and remotes.
constexpr char kCountAttribute[] = "interfacecount";
// These two names serve both the package's own document and the cached record, which is why Pairs
// can read either one.
constexpr char kExportElement[] = "zimbrel2_frame";
constexpr char kRemoteElement[] = "remote";

// Passing false compares without case, as the extension test does, so two unique names or paths
// that differ only in case count as the same.
bool SameName(const TString<unsigned short>& a, const TString<unsigned short>& b) {
  return CompareTextW(a.Chars(), b.Chars(), false) == 0;
}

// The answer of GetAttribute is dropped, so a caller that must tell a missing attribute from an
// empty one asks FindAttribute first.
TString<unsigned short> Attribute(IXmlElement* element, const char* name) {
  TString<unsigned short> value;
  element->GetAttribute(value, name, nullptr, false);
  return value;
}

// The pairs of the elements named kind below parent whose "name" and "window" are both present,
// in the order given.
std::vector<WindowExport> Pairs(IXmlElement* parent, const char* kind, bool lastFirst) {
  std::vector<WindowExport> pairs;
  const int n = parent->CountChildrenNamed(kind, kXmlElement);
  for (int k = 0; k < n; ++k) {
    // With three children and lastFirst set, k = 0, 1, 2 fetches children 2, 1, 0. Incomplete
    // children are skipped, so the result may be shorter than n.
    IXmlElement* child = parent->FindChildNamed(kind, lastFirst ? n - 1 - k : k, kXmlElement);
    if (!child || !child->FindAttribute("name") || !child->FindAttribute("window")) continue;
    pairs.push_back(WindowExport{Attribute(child, "name"), Attribute(child, "window")});
  }
  return pairs;
}

// Stops at the first element that cannot be inserted; the pairs written before it stay in the
// record.
void AppendPairs(IXmlElement* parent, const char* kind, const std::vector<WindowExport>& pairs) {
  for (const WindowExport& pair : pairs) {
    IXmlElement* child = parent->InsertChild(kind, kXmlElement, -1);
    if (!child) return;
    child->InsertAttribute("name", pair.name.Chars(), -1);
    child->InsertAttribute("window", pair.window.Chars(), -1);
  }
}

// The record a package's cache element keeps of one interface.
void WriteCacheEntry(IXmlElement* cache, const InterfaceInfo& info) {
  IXmlElement* entry = cache->InsertChild("interface", kXmlElement, -1);
  if (!entry) return;
  // The texts are stored as they stand in info, after ReadInterface has filled empty credits from
  // the language's words, so a restored interface shows the words of the language it was read in.
  entry->InsertAttribute("author", info.author.Chars(), -1);
  entry->InsertAttribute("url_title", info.urlTitle.Chars(), -1);
  entry->InsertAttribute("url", info.url.Chars(), -1);
  entry->InsertAttribute("cosmetic_name", info.cosmeticName.Chars(), -1);
  entry->InsertAttribute("unique_name", info.uniqueName.Chars(), -1);
  entry->InsertAttribute("path", info.path.Chars(), -1);
  AppendPairs(entry, kExportElement, info.exports);
  AppendPairs(entry, kRemoteElement, info.remotes);
}

// The count goes first and AddPackage writes it back last. AddFromCache refuses a record without
// it, so a half-rebuilt record is not taken for a complete one.
void ClearCacheElement(IXmlElement* cache) {
  cache->RemoveAttribute(kCountAttribute);
  // Child 0 is removed each time because the rest move up. The break ends the loop if a removal
  // does nothing, since the count would then never reach zero.
  while (cache->CountChildren(kXmlElement) > 0)
    if (cache->RemoveChildAt(0, kXmlElement) == kXmlNothingRemoved) break;
}

TString<unsigned short> FromA(const char* text) {
  TString<unsigned short> wide;
  wide.AssignA(text);
  return wide;
}

// Starts the ids at the performance counter in milliseconds, XORed with a fixed pattern, so
// separate runs are unlikely to begin at the same id. A count of 1000 ms (0x3E8) gives 0xAAAAA942.
// The divisor falls back to 1 when the frequency is below 1000 and the division yields zero.
uint32_t FirstId() {
  const int64_t perMs = platform::PerformanceFrequency() / 1000;
  return static_cast<uint32_t>(platform::PerformanceCounter() / (perMs ? perMs : 1)) ^ 0xAAAAAAAAu;
}

// Asks the file system on each call; a path that does not exist is not a folder.
bool IsFolder(const TString<unsigned short>& path) {
  return platform::PathKind(TString<char>(path).Chars()) == platform::kPathDirectory;
}

}  // namespace

// One package being read: its path, its cache element (or none), its document and what came of it.
struct InterfaceEnumerator::PackageRead {
  TString<unsigned short> path;
  IXmlElement* cache = nullptr;
  // Borrowed from the LoadedDocument in AddPackage, and so valid only inside the branch where the
  // interfaces are read.
  IZmlDocument* document = nullptr;
  PackageStamp stamp;
  TString<unsigned short> warnings;
  int added = 0;
};

InterfaceEnumerator::InterfaceEnumerator(GuiServices& services) : m_services(services), m_nextId(FirstId()) {}

InterfaceEnumerator::~InterfaceEnumerator() { CloseRegistry(); }

// Empty when there is no preference section, which ScanFolder takes as nothing to search.
TString<unsigned short> InterfaceEnumerator::InterfaceFolder() const {
  TString<unsigned short> folder;
  if (m_services.quarnSection) m_services.quarnSection->GetStringW(W(u"interface_path"), folder);
  return folder;
}

// Does nothing when the registry is already loaded, so nested callers share the open one.
// m_registry is set only after Load succeeds; a non-null pointer therefore means usable records.
// The caller holds m_lock.
bool InterfaceEnumerator::LoadRegistry() {
  if (m_registry) return true;
  if (!m_services.quarnSection) return false;
  QorPtr<IFileRegistry> registry;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_FileRegistry, registry.Out(), nullptr) != kOk || !registry)
    return false;
  if (registry->Load(m_services.quarnSection.Get()) < 0) return false;
  m_registry = registry;
  return true;
}

void InterfaceEnumerator::CloseRegistry() {
  if (!m_registry) return;
  m_registry->Close();
  m_registry.Reset();
}

bool InterfaceEnumerator::Init() {
  if (m_services.quarnSection)
    m_services.quarnSection->EnsureStringW(W(u"interface_path"),
                                           MakePath(m_services.executableDirectory.Chars(), W(u"interfaces")));
  bool found = false;
  {
    // Held over the whole search so that other threads see the list either before or after it. The
    // scope ends before Refresh is called.
    LockGuard guard(m_lock);
    // Paths dealt with in the first pass. Their records may still carry the modified flag, and
    // ScanFolder would read them a second time without this list.
    std::vector<TString<unsigned short>> handled;
    if (LoadRegistry()) {
      // What was read before: unchanged package files from their records, the rest read again.
      // Folder packages are always read again: a folder's own time does not change when a file
      // inside it is rewritten, so its record cannot tell whether its index still holds.
      RegisteredFile* record = nullptr;
      for (int i = 0; m_registry->GetAt(i, &record); ++i) {
        // A record without an info element has nowhere to keep interfaces, and one flagged as gone
        // has no package left to read.
        if (!record->info || (record->flags & kRegisteredGone)) continue;
        if (!IsInterfacePackage(record->path)) continue;
        if ((record->flags & kRegisteredUnchanged) && !IsFolder(record->path))
          AddFromCache(record->path, record->info);
        else
          AddPackage(record->path, record->info);
        handled.push_back(record->path);
      }
      ScanFolder(InterfaceFolder(), handled);
    }
    CloseRegistry();
    // Taken while the lock is still held, because m_list may change as soon as it is released. If
    // the registry could not be loaded, no package was looked at and the list gains nothing.
    found = !m_list.empty();
    if (found) m_services.Log(kConsoleInfo, W(u"%u Interface(s) found\n"), static_cast<unsigned>(m_list.size()));
  }
  if (!found) {
    if (m_services.console) m_services.console->Write(kConsoleError, W(u"Error: - no interfaces found\n"), true);
    return false;
  }
  Refresh();
  return true;
}

void InterfaceEnumerator::ScanFolder(const TString<unsigned short>& folder,
                                     std::vector<TString<unsigned short>>& handled) {
  // The caller must have loaded the registry, as it is used here without a check.
  if (folder.IsEmpty()) return;
  for (const char* extension : kPackageExtensions) {
    // Gives one pattern per package kind, such as "*.daf" and "*.zip". Folders have no such
    // extension to go by, so a separate scan below collects them all and IsInterfacePackage sorts
    // them out.
    TString<unsigned short> pattern = MakePath(folder.Chars(), W(u"*."));
    pattern += FromA(extension);
    m_registry->Scan(pattern.Chars(), 0);
  }
  m_registry->Scan(MakePath(folder.Chars(), W(u"*")).Chars(), kFindDirectories | kFindNoFiles);
  std::vector<TString<unsigned short>> forget;
  RegisteredFile* record = nullptr;
  for (int i = 0; m_registry->GetAt(i, &record); ++i) {
    // Unchanged records are passed over here, since Init has already dealt with those that are
    // packages.
    if (!record->info || !(record->flags & (kRegisteredNew | kRegisteredModified))) continue;
    bool seen = false;
    for (const TString<unsigned short>& path : handled) seen = seen || SameName(path, record->path);
    if (seen) continue;
    // A folder without an index is no package: it is not remembered.
    if (!IsInterfacePackage(record->path)) {
      forget.push_back(record->path);
      continue;
    }
    AddPackage(record->path, record->info);
    handled.push_back(record->path);
  }
  // Removal waits until the walk is over, because taking records out while stepping by index could
  // make GetAt skip some. The paths are copies, so they do not depend on the records.
  for (const TString<unsigned short>& path : forget) m_registry->Remove(path.Chars(), 0);
}

// Reads one package and logs the outcome itself, so callers need not report a failure again. cache
// may be null, in which case nothing is recorded; otherwise the old record is replaced, but only
// once the new document has loaded.
int InterfaceEnumerator::AddPackage(const TString<unsigned short>& path, IXmlElement* cache) {
  PackageRead read;
  read.path = path;
  read.cache = cache;
  QorPtr<IArchive> package;
  if (platform::PathKind(TString<char>(path).Chars()) == platform::kPathMissing) {
    read.warnings = W(u"package does not exist");
  } else if (!(package = OpenPackage(path))) {
    read.warnings = W(u"invalid package format");
  } else {
    const LoadedDocument loaded = LoadPackageDocument(m_services, package.Get(), kPackageIndex);
    if (!loaded.document) {
      read.warnings = W(u"ZML Parse error");
      // An unavailable resource without a message means the index document is absent; in other
      // cases the loader's own message is passed on.
      if (loaded.answer == kErrResourceUnavailable && loaded.message.IsEmpty())
        read.warnings.AppendFormat(W(u"\t\n %S not found in package!\n"), kPackageIndex);
      else {
        read.warnings += W(u"\t\n");
        read.warnings += loaded.message;
      }
    } else {
      read.document = loaded.document.Get();
      // One stamp serves all interfaces of the package. If two of them share a unique name, the
      // second is not newer than the first and MakeRoom refuses it.
      read.stamp = StampOf(path);
      if (cache) ClearCacheElement(cache);
      const int count = read.document->GetInterfaceCount();
      for (int i = 0; i < count; ++i) ReadInterface(read, i);
      if (cache) {
        TString<unsigned short> number;
        // Counts what the document declares, including interfaces that were refused. AddFromCache
        // tests only that the attribute is there, not its number.
        number.Format(W(u"%u"), static_cast<unsigned>(count));
        cache->InsertAttribute(kCountAttribute, number.Chars(), -1);
      }
    }
  }
  // Three outcomes: interfaces added with remarks are logged as a warning, none added is logged as
  // a failure with the reason gathered, and a package added without remarks logs nothing.
  if (read.added > 0 && !read.warnings.IsEmpty())
    m_services.Log(kConsoleWarning, W(u"warning: %s\n"), read.warnings.Chars());
  else if (read.added == 0)
    m_services.Log(kConsoleWarning, W(u"warning: failed to add interface from %s -- %s\n"), path.Chars(),
                   read.warnings.Chars());
  return read.added;
}

void InterfaceEnumerator::ReadInterface(PackageRead& read, int index) {
  QorPtr<IZmlInterfaceDefinition> definition;
  if (read.document->GetInterface(index, reinterpret_cast<IZmlInterfaceDefinition**>(definition.Out())) != kOk ||
      !definition)
    return;
  InterfaceInfo info;
  info.path = read.path;
  info.stamp = read.stamp;
  // The name is read before the other attributes because it decides whether the interface may be
  // installed.
  definition->GetAttribute(info.uniqueName, "unique_name");
  bool skipped = false;
  // A name of 12 characters is refused and one of 13 passes; a missing name has length 0 and fails
  // here too.
  if (info.uniqueName.Length() < kMinUniqueNameLength) {
    read.warnings.AppendFormat(
        W(u"Interface unique_name \"%s\" is not suitable (<= 12 chars)!  This interface was not added.\n"),
        info.uniqueName.Chars());
    skipped = true;
  } else if (!MakeRoom(info, &read.warnings)) {
    skipped = true;
  }
  // Refused interfaces use up an id as well, so ids can have gaps and must not be treated as
  // positions in the list.
  info.id = m_nextId++;
  // The interface's credits, else the language's words for an interface that names none.
  const struct {
    TString<unsigned short>* field;
    const char* attribute;
    const char* fallback;
  } kCredits[] = {{&info.author, "author", "default_interface/author"},
                  {&info.urlTitle, "author_url_title", "default_interface/url_title"},
                  {&info.url, "author_url", "default_interface/url"},
                  {&info.cosmeticName, "cosmetic_name", "default_interface/cosmetic_name"}};
  for (const auto& credit : kCredits) {
    definition->GetAttribute(*credit.field, credit.attribute);
    if (credit.field->IsEmpty()) *credit.field = m_services.Text(credit.fallback);
  }
  QorPtr<IXmlElement> exports;  // counted for us: it holds the document it belongs to
  // Missing exports do not keep an interface out: it is logged and installed with both lists
  // empty.
  if (definition->GetExports(reinterpret_cast<IXmlElement**>(exports.Out())) < 0 || !exports) {
    m_services.Log(kConsoleWarning, W(u"warning: no exports found in %s -- did you forget to add the <exports> tag?\n"),
                   read.path.Chars());
  } else {
    // The document's order is reversed here and the record is written from the reversed list, so
    // AddFromCache reads forward to arrive at the same order.
    info.exports = Pairs(exports.Get(), kExportElement, true);
    info.remotes = Pairs(exports.Get(), kRemoteElement, true);
  }
  // This must come after MakeRoom. When a changed package is read again, the old and new interface
  // share one record, and the removal deletes entries by unique name; an entry written earlier
  // would be deleted with the old one. Refused interfaces are recorded too, so that an unchanged
  // file can still supply them at a later start if the name has become free.
  if (read.cache) WriteCacheEntry(read.cache, info);
  if (skipped) return;
  m_list.push_back(info);
  ++read.added;
}

bool InterfaceEnumerator::MakeRoom(const InterfaceInfo& info, TString<unsigned short>* warnings) {
  const InterfaceInfo* installed = nullptr;
  for (const InterfaceInfo& i : m_list)
    if (SameName(i.uniqueName, info.uniqueName)) installed = &i;
  // Since every addition goes through this check, the list holds at most one interface per unique
  // name.
  if (!installed) return true;
  // A tie goes to the one already installed: a package written within the same second is not
  // newer.
  if (!info.stamp.NewerThan(installed->stamp)) {
    if (warnings)
      warnings->AppendFormat(W(u"Interface unique_name \"%s\" is not unique!  This interface was not added.\n"),
                             info.uniqueName.Chars());
    return false;
  }
  if (warnings)
    warnings->AppendFormat(W(u"Interface unique_name \"%s\" is not unique!  Replacing older interface.\n"),
                           info.uniqueName.Chars());
  // Also deletes the older interface's entry from its record and takes m_lock a second time. The
  // argument belongs to the caller's info, not to the list element being erased, so it stays
  // valid.
  RemoveByUniqueName(info.uniqueName);
  return true;
}

int InterfaceEnumerator::AddFromCache(const TString<unsigned short>& path, IXmlElement* cache) {
  // No count means the record was never completed, so nothing in it is used.
  if (!cache->FindAttribute(kCountAttribute)) return 0;
  int added = 0;
  const int n = cache->CountChildrenNamed("interface", kXmlElement);
  for (int i = 0; i < n; ++i) {
    IXmlElement* entry = cache->FindChildNamed("interface", i, kXmlElement);
    if (!entry) continue;
    InterfaceInfo info;
    info.id = m_nextId++;
    const struct {
      TString<unsigned short>* field;
      const char* attribute;
      const char* fallback;
    } kFields[] = {{&info.author, "author", "default_skin/author"},
                   {&info.urlTitle, "url_title", "default_skin/url_title"},
                   {&info.url, "url", "default_skin/url"},
                   {&info.cosmeticName, "cosmetic_name", "default_skin/cosmetic_name"},
                   {&info.uniqueName, "unique_name", "default_skin/unique_name"}};
    for (const auto& f : kFields) {
      // Only a missing attribute gets the fallback text; one that is present but empty stays
      // empty.
      if (entry->FindAttribute(f.attribute))
        *f.field = Attribute(entry, f.attribute);
      else
        *f.field = m_services.Text(f.fallback);
    }
    info.path = entry->FindAttribute("path") ? Attribute(entry, "path") : path;
    info.exports = Pairs(entry, kExportElement, false);
    info.remotes = Pairs(entry, kRemoteElement, false);
    // Taken afresh from the file rather than from the record. A package that has vanished gets an
    // all-zero stamp and cannot replace an installed interface.
    info.stamp = StampOf(info.path);
    // The record keeps the interfaces that were refused too (a short name, a duplicate): they
    // are held to the same rules as when they were read.
    if (info.uniqueName.Length() < kMinUniqueNameLength || !MakeRoom(info, nullptr)) continue;
    m_list.push_back(info);
    ++added;
  }
  return added;
}

int InterfaceEnumerator::AddInterfaces(const TString<unsigned short>& path) {
  int added = 0;
  {
    LockGuard guard(m_lock);
    // Counts packages tried, not interfaces added. AddPackage logs its own failures, so the
    // warning below is kept for the case where no package was tried.
    int read = 0;
    if (IsFolder(path)) {
      // A folder is read directly and without a record, so the registry is not loaded for it here.
      added = AddPackage(path, nullptr);
      read = 1;
    } else if (LoadRegistry()) {
      m_registry->Scan(path.Chars(), kFindDirectories);
      std::vector<TString<unsigned short>> found;
      RegisteredFile* record = nullptr;
      for (int i = 0; m_registry->GetAt(i, &record); ++i)
        if (record->info && (record->flags & kRegisteredSeen) &&
            (record->flags & (kRegisteredNew | kRegisteredModified))) {
          added += AddPackage(record->path, record->info);
          ++read;
        }
      CloseRegistry();
    }
    if (read == 0)
      m_services.Log(kConsoleWarning, W(u"warning: failed to add interface from %s -- %s\n"), path.Chars(),
                     W(u"package does not exist"));
  }
  Refresh();
  return added;
}

int InterfaceEnumerator::RemovePath(const TString<unsigned short>& path) {
  LockGuard guard(m_lock);
  if (LoadRegistry()) {
    // The record goes first, then the interfaces in the list. RemoveWhere loads the registry again
    // by itself for each interface it drops.
    m_registry->Remove(path.Chars(), IsFolder(path) ? 1u : 0u);
    CloseRegistry();
  }
  // The separator keeps neighbours apart: removing "skins" matches "skins/a.zip" but not
  // "skins2/a.zip", because only the first below.Length() characters are compared.
  TString<unsigned short> below = path;
  below += W(u"/");
  // Holds the old size for now; the number removed is its difference from the size afterwards.
  const int removed = static_cast<int>(m_list.size());
  RemoveWhere([&](const InterfaceInfo& info) {
    return SameName(info.path, path) || CompareTextW(info.path.Chars(), below.Chars(), false, below.Length()) == 0;
  });
  return removed - static_cast<int>(m_list.size());
}

bool InterfaceEnumerator::RemoveWhere(const std::function<bool(const InterfaceInfo&)>& match) {
  bool any = false;
  // Runs from the end so that an erase shifts only elements already visited. With three entries i
  // takes 2, 1, 0, and the test before the decrement ends the loop without wrapping the unsigned
  // index. The caller holds m_lock.
  for (size_t i = m_list.size(); i-- > 0;) {
    if (!match(m_list[i])) continue;
    // Copied because the erase destroys the element, while RemoveFromCache still needs its path
    // and unique name.
    const InterfaceInfo info = m_list[i];
    m_list.erase(m_list.begin() + static_cast<long>(i));
    RemoveFromCache(info);
    any = true;
  }
  return any;
}

void InterfaceEnumerator::RemoveFromCache(const InterfaceInfo& info) {
  // During Init or AddInterfaces the registry is already open and being walked, so only a call
  // that loaded it here may close it.
  const bool loadedHere = !m_registry;
  if (!LoadRegistry()) return;
  RegisteredFile* record = nullptr;
  if (m_registry->Find(info.path.Chars(), &record) && record->info)
    record->info->RemoveChildWithAttribute("interface", "unique_name", info.uniqueName.Chars(), 0, kXmlElement);
  if (loadedHere) CloseRegistry();
}

bool InterfaceEnumerator::RemoveById(uint32_t id) {
  LockGuard guard(m_lock);
  return RemoveWhere([id](const InterfaceInfo& info) { return info.id == id; });
}

bool InterfaceEnumerator::RemoveByUniqueName(const TString<unsigned short>& uniqueName) {
  LockGuard guard(m_lock);
  return RemoveWhere([&](const InterfaceInfo& info) { return SameName(info.uniqueName, uniqueName); });
}

bool InterfaceEnumerator::FindByUniqueName(const TString<unsigned short>& uniqueName, InterfaceInfo* out) const {
  // An empty name is answered at once, without taking the lock. out may be null when only the
  // presence matters.
  if (uniqueName.IsEmpty()) return false;
  LockGuard guard(m_lock);
  for (const InterfaceInfo& info : m_list)
    if (SameName(info.uniqueName, uniqueName)) {
      if (out) *out = info;
      return true;
    }
  return false;
}

bool InterfaceEnumerator::GetInfo(uint32_t id, InterfaceInfo* out) const {
  LockGuard guard(m_lock);
  for (const InterfaceInfo& info : m_list)
    if (info.id == id) {
      if (out) *out = info;
      return true;
    }
  return false;
}

std::vector<uint32_t> InterfaceEnumerator::ListIds() const {
  LockGuard guard(m_lock);
  std::vector<uint32_t> ids;
  for (const InterfaceInfo& info : m_list) ids.push_back(info.id);
  return ids;
}

std::vector<InterfaceInfo> InterfaceEnumerator::List() const {
  LockGuard guard(m_lock);
  return m_list;
}

void InterfaceEnumerator::Refresh() {
  // There may be no GUI object, and then there is nobody to tell. The counted pointer keeps it
  // alive during the call.
  QorPtr<QuarnGui> gui = m_services.Gui();
  if (gui) gui->RefreshInterfaceObjects();
}

// ---- PackageStamp ----

bool PackageStamp::NewerThan(const PackageStamp& other) const {
  // Whole seconds are compared, so 109999999 and 100000000 both fall in second 10 and neither is
  // newer, while 110000000 falls in second 11 and is newer than both.
  constexpr int64_t kPerSecond = 10000000;  // 100 ns units
  return lastWrite / kPerSecond > other.lastWrite / kPerSecond;
}

PackageStamp StampOf(const TString<unsigned short>& path) {
  PackageStamp stamp;
  const TString<char> native(path);
  platform::FileIdentity identity{};
  // Both queries must succeed. If either fails, a blank stamp is returned instead of a half-filled
  // one.
  if (!platform::LastWriteTime(native.Chars(), &stamp.lastWrite) ||
      !platform::GetFileIdentity(native.Chars(), &identity))
    return PackageStamp();
  stamp.device = identity.device;
  stamp.inode = identity.inode;
  return stamp;
}

}  // namespace gui
