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
  RegisterFactory(CLSID_QorLibrary, FactoryFace());
}

QorLibrary::~QorLibrary() {
  TArray<void*> flags;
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
  if (e) e->AddRef();
  return QorEntryRef(e);
}

QorEntryRef QorLibrary::FindOrAddEntry(const Guid& guid) {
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
  if (!made) return -3;
  made->guid = clsid;
  platform::ScopedWrite guard(m_listLock);
  if (FindLocked(clsid)) return -6;
  if (!m_entries.Append(made.Get())) return -3;
  // No reader sees the entry before the lock is left, so the factory is set
  // and counted here, once the entry is sure to stay.
  made->factory = factory;
  made->ownFactory = factory == FactoryFace();
  if (factory && !made->ownFactory) factory->AddRef();
  made.Detach();  // now the list's reference
  return 0;
}

int QorLibrary::UnregisterFactory(const Guid& clsid) {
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
  if (!removed) return -5;
  LockGuard load(m_loadLock);
  removed->DropFactory();
  return 0;
}

int QorLibrary::GetFactory(const Guid& clsid, IQorFactory** out) {
  if (out) *out = nullptr;
  QorEntryRef e = FindEntry(clsid);
  if (!e) return -5;
  LockGuard load(m_loadLock);
  if (out && e->factory) {
    e->factory->AddRef();
    *out = e->factory;
  }
  return 0;
}

bool QorLibrary::LoadEntryFactory(QorLibraryEntry* e) {
  e->DropFactory();
  e->dll.Unload();
  if (e->path.IsEmpty()) return false;
  TString<char> path(e->path);
  if (e->dll.Load(path.Chars(), 1, false) != 0) return false;
  QOFactoryProc qofactory = reinterpret_cast<QOFactoryProc>(e->dll.Symbol("QOFactory"));
  IQorFactory* factory = nullptr;
  if (qofactory && qofactory(e->guid, &factory) == 0 && factory) {
    e->factory = factory;
    return true;
  }
  if (factory) factory->Release();
  e->dll.Unload();  // detaches (DLLAttach(-1)) and frees it
  return false;
}

int QorLibrary::CreateInstance(const Guid& clsid, const Guid& iid, void** out, IQorObject* outer) {
  if (out) *out = nullptr;
  QorPtr<IQorFactory> factory;
  {
    QorEntryRef e = FindEntry(clsid);
    if (!e) return -5;
    LockGuard load(m_loadLock);
    if (e->IsCategory()) return -9;
    if (!e->factory && !LoadEntryFactory(e.Get())) return -4;
    e->factory->AddRef();
    factory = QorPtr<IQorFactory>(e->factory);
  }
  // No lock is held while the factory makes the object.
  return factory->CreateInstance(iid, out, outer);
}

int QorLibrary::GetAnalogCount(const Guid& category, int* count) {
  if (count) *count = 0;
  QorEntryRef e = FindEntry(category);
  if (!e) return -5;
  LockGuard load(m_loadLock);
  if (e->factory || !e->path.IsEmpty()) return -5;
  if (count) *count = e->analogs.Count();
  return 0;
}

int QorLibrary::GetAnalog(const Guid& category, int index, Guid* clsid, TString<unsigned short>* name) {
  QorEntryRef e = FindEntry(category);
  if (!e) return -5;
  LockGuard load(m_loadLock);
  if (e->factory || !e->path.IsEmpty() || static_cast<unsigned>(index) >= static_cast<unsigned>(e->analogs.Count()))
    return -5;
  if (clsid) *clsid = e->analogs[index].clsid;
  if (name) *name = e->analogs[index].name;
  return 0;
}

int QorLibrary::SetListener(void* listener, bool add) {
  platform::ScopedWrite guard(m_listLock);
  int at = m_listeners.Find(listener);
  if (add) {
    if (at >= 0) return -6;
    return m_listeners.Append(listener) ? 0 : -3;
  }
  if (at < 0) return -5;
  m_listeners.RemoveAt(at);
  return 0;
}

int QorLibrary::GetDllPath(const Guid& clsid, TString<unsigned short>* path) {
  QorEntryRef e = FindEntry(clsid);
  if (!e) return -5;
  LockGuard load(m_loadLock);
  if (e->path.IsEmpty()) return -5;
  if (path) *path = e->path;
  return 0;
}

int QorLibrary::CreateInstance(const Guid& iid, void** out, IQorObject*) {
  if (!out) return -9;
  *out = nullptr;
  if (iid == IID_ExtensionHost) {
    ExtensionHost* host = new (std::nothrow) ExtensionHost(&QorCreateInstance);
    if (!host) return -3;
    host->AddRef();
    *out = static_cast<IExtensionHost*>(host);
    return 0;
  }
  if (iid == IID_ErrorStrings) {
    if (!m_errors) return -3;
    m_errors->AddRef();
    *out = static_cast<IErrorStrings*>(m_errors);
    return 0;
  }
  return QueryInterface(iid, out, true, nullptr);
}

int QorLibrary::RegisterLibrary(bool add, const unsigned short* path, int target,
                                const unsigned short* configDirectory) {
  QorLibrary* registrations = this;
  if (target != 0) {
    registrations = new (std::nothrow) QorLibrary(target);
    if (!registrations) return -3;
    registrations->AddRef();
    if (configDirectory) registrations->SetConfigDirectory(configDirectory);
  }
  int rc = -1;
  TString<char> narrow;
  narrow.AssignW(path);
  DllHandle dll;
  if (!narrow.IsEmpty() && dll.Load(narrow.Chars(), 0, false) == 0) {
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
  if (!add) return 0;
  QorEntryRef e = FindOrAddEntry(clsid);
  if (!e) return -3;
  LockGuard load(m_loadLock);
  if (e->IsCategory()) return -1;
  // The next CreateInstance loads the library again from the new path.
  e->DropFactory();
  e->dll.Unload();
  e->path.Assign(path);
  e->name.AssignA(name);
  return 0;
}

int QorLibrary::AddAnalog(bool add, const Guid& category, const Guid& clsid, const char* name) {
  if (!name) name = "";
  if (IsPersistent()) WriteAnalogLine(add, category, clsid, name);
  QorEntryRef e = add ? FindOrAddEntry(category) : FindEntry(category);
  if (!e) return add ? -3 : 0;
  LockGuard load(m_loadLock);
  if (e->factory || !e->path.IsEmpty()) return -1;
  if (!add) {
    for (int i = e->analogs.Count() - 1; i >= 0; --i)
      if (e->analogs[i].clsid == clsid) e->analogs.RemoveAt(i);
    return 0;
  }
  for (const AnalogRecord& a : e->analogs)
    if (a.clsid == clsid) return 0;  // a listed pair keeps its name
  AnalogRecord* r = e->analogs.AppendNew();
  if (!r) return -3;
  r->clsid = clsid;
  r->name.AssignA(name);
  return 0;
}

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

int QorLibrary::LoadConfig() {
  LockGuard load(m_loadLock);  // the files are read once per library
  if (m_loadConfigCount.load() == 0) LoadConfigLocked();
  return ++m_loadConfigCount;
}

int QorLibrary::UnloadAll() {
  TArray<QorLibraryEntry*> entries;
  {
    platform::ScopedWrite guard(m_listLock);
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
  return 0;
}

int QorLibrary::SetConfigDirectory(const unsigned short* directory) {
  LockGuard load(m_loadLock);
  if (m_loadConfigCount.load() != 0) return -23;
  m_configDirectory.Assign(directory);
  return 0;
}

TString<unsigned short> QorLibrary::ConfigDirectory() const {
  LockGuard load(m_loadLock);
  return m_configDirectory;
}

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
    QorLibrary* library = new (std::nothrow) QorLibrary(0);
    guard.lock();
    if (!library) return 0;
    library->AddRef();
    g_library = library;
    return 1;
  }
  if (op == -1) {
    if (g_attachCount.load() <= 0 || --g_attachCount != 0) return 1;
    QorLibrary* library = g_library;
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
    if (library) library->AddRef();
  }
  if (!library) {
    if (out) *out = nullptr;
    return -4;
  }
  int rc = library->CreateInstance(clsid, iid, out, outer);
  library->Release();
  return rc;
}
