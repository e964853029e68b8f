#include "framework/qor/QorLibrary.h"

#include <mutex>
#include <new>

#include "framework/qor/ErrorStrings.h"
#include "framework/foundation/ExtensionHost.h"
#include "framework/foundation/PathUtils.h"
#include "platform/NamedMutex.h"

namespace {

// RAII for the list lock.
struct ReadLock {
  explicit ReadLock(platform::RwLock& l) : lock(l) { lock.LockRead(); }
  ~ReadLock() { lock.UnlockRead(); }
  platform::RwLock& lock;
};
struct WriteLock {
  explicit WriteLock(platform::RwLock& l) : lock(l) { lock.LockWrite(); }
  ~WriteLock() { lock.UnlockWrite(); }
  platform::RwLock& lock;
};

std::mutex g_processLock;  // guards the process-wide pointers below
ErrorStrings* g_errors = nullptr;
std::atomic<int> g_attachCount{0};
QorLibrary* g_library = nullptr;
platform::NamedMutex* g_configMutex = nullptr;

}  // namespace

void QorLibrary::ReleaseEntry(QorLibraryEntry* entry) {
  if (entry && --entry->refs == 0) {
    if (entry->factory && !entry->ownFactory) entry->factory->Release();
    entry->factory = nullptr;
    delete entry;  // the DllHandle detaches and frees the library
  }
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
  for (int i = m_entries.Count() - 1; i >= 0; --i) ReleaseEntry(m_entries[i]);
  m_entries.SetCount(0);
  DropErrorStrings(m_errors);
}

int QorLibrary::QueryInterface(const Guid& iid, void** out, bool addRef, void* after) {
  if (!out) return kErrInvalidParameter;
  return QorObject::QueryInterface(iid, out, addRef, after);
}

QorLibraryEntry* QorLibrary::FindEntry(const Guid& guid) const {
  ReadLock guard(m_listLock);
  for (QorLibraryEntry* e : m_entries) {
    if (e->guid == guid) {
      ++e->refs;
      return e;
    }
  }
  return nullptr;
}

QorLibraryEntry* QorLibrary::FindOrAddEntry(const Guid& guid) {
  WriteLock guard(m_listLock);
  for (QorLibraryEntry* e : m_entries) {
    if (e->guid == guid) {
      ++e->refs;
      return e;
    }
  }
  QorLibraryEntry* e = new (std::nothrow) QorLibraryEntry;
  if (!e) return nullptr;
  e->guid = guid;
  if (!m_entries.Append(e)) {
    delete e;
    return nullptr;
  }
  ++e->refs;  // one for the list, one for the caller
  return e;
}

void QorLibrary::DropFactory(QorLibraryEntry* entry) {
  if (entry->factory && !entry->ownFactory) entry->factory->Release();
  entry->factory = nullptr;
  entry->ownFactory = false;
}

int QorLibrary::RegisterFactory(const Guid& clsid, IQorFactory* factory) {
  QorLibraryEntry* e = new (std::nothrow) QorLibraryEntry;
  if (!e) return -3;
  e->guid = clsid;
  e->factory = factory;
  e->ownFactory = factory == FactoryFace();
  {
    WriteLock guard(m_listLock);
    for (QorLibraryEntry* x : m_entries) {
      if (x->guid == clsid) {
        e->factory = nullptr;
        delete e;
        return -6;
      }
    }
    if (!m_entries.Append(e)) {
      e->factory = nullptr;
      delete e;
      return -3;
    }
  }
  if (factory && !e->ownFactory) factory->AddRef();
  return 0;
}

int QorLibrary::UnregisterFactory(const Guid& clsid) {
  QorLibraryEntry* removed = nullptr;
  {
    WriteLock guard(m_listLock);
    for (int i = 0; i < m_entries.Count(); ++i) {
      if (m_entries[i]->guid == clsid) {
        removed = m_entries[i];
        m_entries.RemoveAt(i);
        break;
      }
    }
  }
  if (!removed) return -5;
  {
    LockGuard load(m_loadLock);
    DropFactory(removed);
  }
  ReleaseEntry(removed);
  return 0;
}

int QorLibrary::GetFactory(const Guid& clsid, IQorFactory** out) {
  if (out) *out = nullptr;
  QorLibraryEntry* e = FindEntry(clsid);
  if (!e) return -5;
  {
    LockGuard load(m_loadLock);
    if (out && e->factory) {
      e->factory->AddRef();
      *out = e->factory;
    }
  }
  ReleaseEntry(e);
  return 0;
}

bool QorLibrary::LoadEntryFactory(QorLibraryEntry* e) {
  DropFactory(e);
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
  QorLibraryEntry* e = FindEntry(clsid);
  if (!e) return -5;
  IQorFactory* factory = nullptr;
  int rc = 0;
  {
    LockGuard load(m_loadLock);
    if (e->IsCategory()) {
      rc = -9;
    } else if (!e->factory && !LoadEntryFactory(e)) {
      rc = -4;
    } else {
      factory = e->factory;
      factory->AddRef();
    }
  }
  ReleaseEntry(e);
  if (rc < 0) return rc;
  rc = factory->CreateInstance(iid, out, outer);
  factory->Release();
  return rc;
}

int QorLibrary::GetAnalogCount(const Guid& category, int* count) {
  if (count) *count = 0;
  QorLibraryEntry* e = FindEntry(category);
  if (!e) return -5;
  int rc = 0;
  {
    LockGuard load(m_loadLock);
    if (e->factory || !e->path.IsEmpty())
      rc = -5;
    else if (count)
      *count = e->analogs.Count();
  }
  ReleaseEntry(e);
  return rc;
}

int QorLibrary::GetAnalog(const Guid& category, int index, Guid* clsid, TString<unsigned short>* name) {
  QorLibraryEntry* e = FindEntry(category);
  if (!e) return -5;
  int rc = 0;
  {
    LockGuard load(m_loadLock);
    if (e->factory || !e->path.IsEmpty() || static_cast<unsigned>(index) >= static_cast<unsigned>(e->analogs.Count())) {
      rc = -5;
    } else {
      if (clsid) *clsid = e->analogs[index].clsid;
      if (name) *name = e->analogs[index].name;
    }
  }
  ReleaseEntry(e);
  return rc;
}

int QorLibrary::SetListener(void* listener, bool add) {
  WriteLock guard(m_listLock);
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
  QorLibraryEntry* e = FindEntry(clsid);
  if (!e) return -5;
  int rc = 0;
  {
    LockGuard load(m_loadLock);
    if (e->path.IsEmpty())
      rc = -5;
    else if (path)
      *path = e->path;
  }
  ReleaseEntry(e);
  return rc;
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

int QorLibrary::RegisterLibrary(bool add, const unsigned short* path, int target, const unsigned short* configDirectory) {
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
  QorLibraryEntry* e = FindOrAddEntry(clsid);
  if (!e) return -3;
  int rc = 0;
  {
    LockGuard load(m_loadLock);
    if (e->IsCategory()) {
      rc = -1;
    } else {
      // The next CreateInstance loads the library again from the new path.
      DropFactory(e);
      e->dll.Unload();
      e->path.Assign(path);
      e->name.AssignA(name);
    }
  }
  ReleaseEntry(e);
  return rc;
}

int QorLibrary::AddAnalog(bool add, const Guid& category, const Guid& clsid, const char* name) {
  if (!name) name = "";
  if (IsPersistent()) WriteAnalogLine(add, category, clsid, name);
  QorLibraryEntry* e = add ? FindOrAddEntry(category) : FindEntry(category);
  if (!e) return add ? -3 : 0;
  int rc = 0;
  {
    LockGuard load(m_loadLock);
    if (e->factory || !e->path.IsEmpty()) {
      rc = -1;
    } else if (add) {
      bool listed = false;
      for (const AnalogRecord& a : e->analogs) listed = listed || a.clsid == clsid;
      if (!listed) {
        AnalogRecord* r = e->analogs.AppendNew();
        if (!r) {
          rc = -3;
        } else {
          r->clsid = clsid;
          r->name.AssignA(name);
        }
      }
    } else {
      for (int i = e->analogs.Count() - 1; i >= 0; --i)
        if (e->analogs[i].clsid == clsid) e->analogs.RemoveAt(i);
    }
  }
  ReleaseEntry(e);
  return rc;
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
    WriteLock guard(m_listLock);
    entries.Swap(m_entries);
  }
  {
    LockGuard load(m_loadLock);
    for (int i = entries.Count() - 1; i >= 0; --i) {
      DropFactory(entries[i]);
      entries[i]->dll.Detach();
    }
  }
  for (int i = entries.Count() - 1; i >= 0; --i) ReleaseEntry(entries[i]);
  entries.SetCount(0);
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
