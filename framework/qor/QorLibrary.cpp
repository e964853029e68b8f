/*
 * Maps class IDs to factories and makes objects through them, loading the library named in an
 * entry when its class is first asked for. An entry is either a class, with a factory or a path,
 * or a category that lists analogs. m_listLock guards the list and m_loadLock what the entries
 * hold; lookups return a counted entry, so the first lock can go before the second is taken.
 * QorAttach builds the process's shared library, and QorCreateInstance sends requests through it.
 * AddFactory and AddAnalog also write the configuration file unless the calling thread has
 * switched that off.
 */
#include "framework/qor/QorLibrary.h"

#include <mutex>
#include <new>

#include "framework/foundation/ExtensionHost.h"
#include "framework/foundation/PathUtils.h"
#include "framework/qor/ErrorStrings.h"
#include "platform/NamedMutex.h"

namespace {

std::mutex g_processLock;  // guards the process-wide pointers below
ErrorStrings* g_errors = nullptr;
std::atomic<int> g_attachCount{0};
QorLibrary* g_library = nullptr;
// Made at the first attach and closed at the last detach; the configuration code locks a mutex
// object of its own under the same name.
platform::NamedMutex* g_configMutex = nullptr;

}  // namespace

void QorLibrary::ReleaseEntries(TArray<QorLibraryEntry*>& entries) {
  for (int i = entries.Count() - 1; i >= 0; --i) entries[i]->Release();
  entries.SetCount(0);
}

ErrorStrings* AcquireErrorStrings() {
  std::lock_guard<std::mutex> guard(g_processLock);
  if (!g_errors) g_errors = new (std::nothrow) ErrorStrings;
  if (!g_errors) return nullptr;
  // A new registry starts with a count of 0, so this reference has to be added before the process
  // lock is left.
  g_errors->AddRef();
  return g_errors;
}

namespace {
void DropErrorStrings(ErrorStrings* errors) {
  if (!errors) return;
  std::lock_guard<std::mutex> guard(g_processLock);
  // The registry goes away with its last reference; the next QorLibrary then
  // makes a new one.
  if (errors->Release() == 0 && errors == g_errors) g_errors = nullptr;
}
}  // namespace

QorLibrary::QorLibrary(int target) : m_target(target) {
  m_errors = AcquireErrorStrings();
  // The library is its own factory for CLSID_QorLibrary, so its services are asked for like any
  // other class.
  RegisterFactory(CLSID_QorLibrary, FactoryFace());
}

QorLibrary::~QorLibrary() {
  TArray<void*> flags;
  // SetPersistent allocates one flag per thread; Collect gathers them all, which must happen
  // before Clear forgets them.
  m_persistent.Collect(flags);
  for (void* f : flags) delete static_cast<bool*>(f);
  m_persistent.Clear();
  ReleaseEntries(m_entries);
  DropErrorStrings(m_errors);
}

int QorLibrary::QueryInterface(const Guid& iid, void** out, bool addRef, void* after) {
  if (!out) return kErrInvalidParameter;
  return QorObject::QueryInterface(iid, out, addRef, after);
}

QorLibraryEntry* QorLibrary::FindLocked(const Guid& guid) const {
  for (QorLibraryEntry* e : m_entries)
    if (e->guid == guid) return e;
  return nullptr;
}

QorEntryRef QorLibrary::FindEntry(const Guid& guid) const {
  platform::ScopedRead guard(m_listLock);
  QorLibraryEntry* e = FindLocked(guid);
  // Counted before the read lock is left: from then on an unregistration can take the entry off
  // the list but not free it.
  if (e) e->AddRef();
  return QorEntryRef(e);
}

QorEntryRef QorLibrary::FindOrAddEntry(const Guid& guid) {
  // Search and append share one write lock; between two separate locks another thread could add
  // the same ID.
  platform::ScopedWrite guard(m_listLock);
  if (QorLibraryEntry* e = FindLocked(guid)) {
    e->AddRef();
    return QorEntryRef(e);
  }
  QorEntryRef made(new (std::nothrow) QorLibraryEntry);
  if (!made) return QorEntryRef();
  made->guid = guid;
  if (!m_entries.Append(made.Get())) return QorEntryRef();
  made->AddRef();  // the list's reference; the caller keeps the maker's
  return made;
}

int QorLibrary::RegisterFactory(const Guid& clsid, IQorFactory* factory) {
  QorEntryRef made(new (std::nothrow) QorLibraryEntry);
  if (!made) return kErrOutOfMemory;
  made->guid = clsid;
  platform::ScopedWrite guard(m_listLock);
  if (FindLocked(clsid)) return kErrAlreadyExists;
  if (!m_entries.Append(made.Get())) return kErrOutOfMemory;
  // No reader sees the entry before the lock is left, so the factory is set
  // and counted here, once the entry is sure to stay.
  made->factory = factory;
  // Counting its own face would make the library hold a reference to itself, and its count could
  // not reach zero while the entry stands.
  made->ownFactory = factory == FactoryFace();
  if (factory && !made->ownFactory) factory->AddRef();
  made.Detach();  // now the list's reference
  return kOk;
}

int QorLibrary::UnregisterFactory(const Guid& clsid) {
  // Declared outside the block so that the entry outlives the hold on m_listLock; its factory is
  // then dropped under m_loadLock, the lock CreateInstance reads it under.
  QorEntryRef removed;
  {
    platform::ScopedWrite guard(m_listLock);
    for (int i = 0; i < m_entries.Count(); ++i) {
      if (m_entries[i]->guid == clsid) {
        removed = QorEntryRef(m_entries[i]);  // takes over the list's reference
        m_entries.RemoveAt(i);
        break;
      }
    }
  }
  if (!removed) return kErrNotFound;
  LockGuard load(m_loadLock);
  removed->DropFactory();
  return kOk;
}

// Loads nothing: kOk with a null factory means that the ID is known but has no factory at the
// moment. With a null out this is a plain test for the ID.
int QorLibrary::GetFactory(const Guid& clsid, IQorFactory** out) {
  if (out) *out = nullptr;
  QorEntryRef e = FindEntry(clsid);
  if (!e) return kErrNotFound;
  LockGuard load(m_loadLock);
  if (out && e->factory) {
    e->factory->AddRef();
    *out = e->factory;
  }
  return kOk;
}

// Call with m_loadLock held. The old factory is dropped before its library is unloaded, because
// its code lives there. A failure keeps the path, so the next CreateInstance tries again.
bool QorLibrary::LoadEntryFactory(QorLibraryEntry* e) {
  e->DropFactory();
  e->dll.Unload();
  if (e->path.IsEmpty()) return false;
  TString<char> path(e->path);
  if (e->dll.Load(path.Chars(), DllAttachMode::kAttachWhenExported, DllExtension::kAsGiven) != kDllLoaded) return false;
  QOFactoryProc qofactory = reinterpret_cast<QOFactoryProc>(e->dll.Symbol("QOFactory"));
  IQorFactory* factory = nullptr;
  if (qofactory && qofactory(e->guid, &factory) == kOk && factory) {
    e->factory = factory;
    return true;
  }
  // A failing QOFactory may still have set the pointer, and that object has to go before the
  // library does.
  if (factory) factory->Release();
  e->dll.Unload();  // detaches (DLLAttach(-1)) and frees it
  return false;
}

int QorLibrary::CreateInstance(const Guid& clsid, const Guid& iid, void** out, IQorObject* outer) {
  if (out) *out = nullptr;
  QorPtr<IQorFactory> factory;
  {
    QorEntryRef e = FindEntry(clsid);
    if (!e) return kErrNotFound;
    LockGuard load(m_loadLock);
    if (e->IsCategory()) return kErrInvalidParameter;
    if (!e->factory && !LoadEntryFactory(e.Get())) return kErrOutOfResources;
    // This reference keeps the factory alive once the locks are gone, when another thread may
    // unregister the class.
    e->factory->AddRef();
    factory = QorPtr<IQorFactory>(e->factory);
  }
  // No lock is held while the factory makes the object.
  return factory->CreateInstance(iid, out, outer);
}

// An entry with a factory or a path is a class and answers kErrNotFound; a category without
// analogs answers kOk and 0.
int QorLibrary::GetAnalogCount(const Guid& category, int* count) {
  if (count) *count = 0;
  QorEntryRef e = FindEntry(category);
  if (!e) return kErrNotFound;
  LockGuard load(m_loadLock);
  if (e->factory || !e->path.IsEmpty()) return kErrNotFound;
  if (count) *count = e->analogs.Count();
  return kOk;
}

int QorLibrary::GetAnalog(const Guid& category, int index, Guid* clsid, TString<unsigned short>* name) {
  QorEntryRef e = FindEntry(category);
  if (!e) return kErrNotFound;
  LockGuard load(m_loadLock);
  // As unsigned, a negative index becomes a huge number (-1 turns into 4294967295), so one
  // comparison covers both ends.
  if (e->factory || !e->path.IsEmpty() || static_cast<unsigned>(index) >= static_cast<unsigned>(e->analogs.Count()))
    return kErrNotFound;
  if (clsid) *clsid = e->analogs[index].clsid;
  if (name) *name = e->analogs[index].name;
  return kOk;
}

int QorLibrary::SetListener(void* listener, bool add) {
  platform::ScopedWrite guard(m_listLock);
  return SetListed(m_listeners, listener, add);
}

int QorLibrary::GetDllPath(const Guid& clsid, TString<unsigned short>* path) {
  QorEntryRef e = FindEntry(clsid);
  if (!e) return kErrNotFound;
  LockGuard load(m_loadLock);
  if (e->path.IsEmpty()) return kErrNotFound;
  if (path) *path = e->path;
  return kOk;
}

// Here the library acts as its own factory. The extension host is new on each call, the error
// registry is the shared one, and any other ID is looked up on this same library, not on a new
// one.
int QorLibrary::CreateInstance(const Guid& iid, void** out, IQorObject*) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  if (iid == IID_ExtensionHost) {
    ExtensionHost* host = new (std::nothrow) ExtensionHost(&QorCreateInstance);
    if (!host) return kErrOutOfMemory;
    host->AddRef();
    *out = static_cast<IExtensionHost*>(host);
    return kOk;
  }
  if (iid == IID_ErrorStrings) {
    if (!m_errors) return kErrOutOfMemory;
    m_errors->AddRef();
    *out = static_cast<IErrorStrings*>(m_errors);
    return kOk;
  }
  return QueryInterface(iid, out, true, nullptr);
}

// Loads the library just long enough to call its RegisterQOR. For another target, that call gets a
// temporary QorLibrary instead of this one, released at the end. The result stays kErrUnknown when
// the library does not load, its path cannot be resolved or it has no RegisterQOR.
int QorLibrary::RegisterLibrary(bool add, const unsigned short* path, int target,
                                const unsigned short* configDirectory) {
  QorLibrary* registrations = this;
  if (target != kRegisterIntoThisRegistry) {
    registrations = new (std::nothrow) QorLibrary(target);
    if (!registrations) return kErrOutOfMemory;
    registrations->AddRef();
    if (configDirectory) registrations->SetConfigDirectory(configDirectory);
  }
  int rc = kErrUnknown;
  TString<char> narrow;
  narrow.AssignW(path);
  DllHandle dll;
  if (!narrow.IsEmpty() && dll.Load(narrow.Chars(), DllAttachMode::kPlainLoad, DllExtension::kAsGiven) == kDllLoaded) {
    TString<unsigned short> cwd;
    GetCurrentDirectoryPath(cwd);
    TString<unsigned short> absolute = ResolvePath(cwd.Chars(), path);
    RegisterQORProc registerQor = reinterpret_cast<RegisterQORProc>(dll.Symbol("RegisterQOR"));
    if (!absolute.IsEmpty() && registerQor) rc = registerQor(add, registrations->RegistrarFace(), absolute.Chars());
    dll.Unload();
  }
  if (registrations != this) registrations->Release();
  return rc;
}

int QorLibrary::AddFactory(bool add, const Guid& clsid, const unsigned short* path, const char* name) {
  if (!name) name = "";
  if (IsPersistent()) WriteFactoryLine(add, clsid, path, name);
  // Removing goes no further than the configuration file; an entry in memory stays until
  // UnregisterFactory or UnloadAll takes it.
  if (!add) return kOk;
  QorEntryRef e = FindOrAddEntry(clsid);
  if (!e) return kErrOutOfMemory;
  LockGuard load(m_loadLock);
  if (e->IsCategory()) return kErrUnknown;
  // The next CreateInstance loads the library again from the new path.
  e->DropFactory();
  e->dll.Unload();
  e->path.Assign(path);
  e->name.AssignA(name);
  return kOk;
}

int QorLibrary::AddAnalog(bool add, const Guid& category, const Guid& clsid, const char* name) {
  if (!name) name = "";
  if (IsPersistent()) WriteAnalogLine(add, category, clsid, name);
  // Removal only looks the category up, so it makes no empty one, and a missing category counts as
  // success.
  QorEntryRef e = add ? FindOrAddEntry(category) : FindEntry(category);
  if (!e) return add ? kErrOutOfMemory : kOk;
  LockGuard load(m_loadLock);
  if (e->factory || !e->path.IsEmpty()) return kErrUnknown;
  if (!add) {
    for (int i = e->analogs.Count() - 1; i >= 0; --i)
      if (e->analogs[i].clsid == clsid) e->analogs.RemoveAt(i);
    return kOk;
  }
  for (const AnalogRecord& a : e->analogs)
    if (a.clsid == clsid) return kOk;  // a listed pair keeps its name
  AnalogRecord* r = e->analogs.AppendNew();
  if (!r) return kErrOutOfMemory;
  r->clsid = clsid;
  r->name.AssignA(name);
  return kOk;
}

// The flag belongs to the calling thread, and only the first call on a thread allocates it. If
// that fails, the thread keeps the default of IsPersistent, which is true.
void QorLibrary::SetPersistent(bool persistent) {
  bool* flag = static_cast<bool*>(m_persistent.Get());
  if (!flag) {
    flag = new (std::nothrow) bool(persistent);
    if (!flag) return;
    if (!m_persistent.Set(flag)) {
      delete flag;
      return;
    }
  }
  *flag = persistent;
}

bool QorLibrary::IsPersistent() {
  bool* flag = static_cast<bool*>(m_persistent.Get());
  return flag ? *flag : true;
}

// Each call raises and returns the count, but only the first reads the files; another thread waits
// on the lock until they are in. From then on SetConfigDirectory is refused.
int QorLibrary::LoadConfig() {
  LockGuard load(m_loadLock);  // the files are read once per library
  if (m_loadConfigCount.load() == 0) LoadConfigLocked();
  return ++m_loadConfigCount;
}

int QorLibrary::UnloadAll() {
  TArray<QorLibraryEntry*> entries;
  {
    platform::ScopedWrite guard(m_listLock);
    // One swap empties the list, so lookups no longer find these entries while their factories are
    // dropped. The library's own CLSID_QorLibrary entry goes with them.
    entries.Swap(m_entries);
  }
  {
    LockGuard load(m_loadLock);
    for (int i = entries.Count() - 1; i >= 0; --i) {
      entries[i]->DropFactory();
      entries[i]->dll.Detach();
    }
  }
  ReleaseEntries(entries);
  return kOk;
}

int QorLibrary::SetConfigDirectory(const unsigned short* directory) {
  LockGuard load(m_loadLock);
  if (m_loadConfigCount.load() != 0) return kErrMustCloseFirst;
  m_configDirectory.Assign(directory);
  return kOk;
}

TString<unsigned short> QorLibrary::ConfigDirectory() const {
  LockGuard load(m_loadLock);
  return m_configDirectory;
}

// Attaches are counted: after two of them the first detach only brings the count to 1, and the
// second takes the library and the mutex down. A detach at count 0 changes nothing.
int QorAttach(int op) {
  std::unique_lock<std::mutex> guard(g_processLock);
  if (op == 1) {
    if (g_attachCount++ != 0) return 1;
    g_configMutex = new (std::nothrow) platform::NamedMutex;
    if (!g_configMutex || !g_configMutex->Create("QorLibraryConfig")) {
      delete g_configMutex;
      g_configMutex = nullptr;
      return 0;  // the count stays raised, as after any attach
    }
    guard.unlock();  // the library takes the process lock for the error registry
    QorLibrary* library = new (std::nothrow) QorLibrary(kRegisterIntoThisRegistry);
    guard.lock();
    if (!library) return 0;
    library->AddRef();
    g_library = library;
    return 1;
  }
  if (op == -1) {
    if (g_attachCount.load() <= 0 || --g_attachCount != 0) return 1;
    QorLibrary* library = g_library;
    // Cleared under the lock, so no new caller gets this library. The release then runs unlocked,
    // because the destructor takes the process lock in DropErrorStrings and one thread cannot lock
    // a std::mutex twice.
    g_library = nullptr;
    guard.unlock();
    if (library) library->Release();
    guard.lock();
    if (g_configMutex) g_configMutex->Close();
    delete g_configMutex;
    g_configMutex = nullptr;
  }
  return 1;
}

int QorCreateInstance(const Guid& clsid, const Guid& iid, void** out, IQorObject* outer) {
  QorLibrary* library;
  {
    std::lock_guard<std::mutex> guard(g_processLock);
    library = g_library;
    // The reference keeps a detach on another thread from ending the library during the call. The
    // call itself runs without the process lock, as making an object may lead back here.
    if (library) library->AddRef();
  }
  if (!library) {
    if (out) *out = nullptr;
    return kErrOutOfResources;
  }
  int rc = library->CreateInstance(clsid, iid, out, outer);
  library->Release();
  return rc;
}
