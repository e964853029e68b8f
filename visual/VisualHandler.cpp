/*
 * Keeps the list of loaded visual modules, makes instances of them and walks the post effects.
 * Loading goes from a path pattern through the matching files to LoadModule, which tries each file
 * as a first-version module and then as a library of registered component classes. A module in use
 * is not normally unloaded but marked, and ReleaseUse unloads it when its last use ends; loading
 * its file again takes the mark away. m_listLock guards the list, the marks and the use counts, so
 * the private helpers that touch them expect it to be held. Ids and listeners have locks of their
 * own.
 */
#include "visual/VisualHandler.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "framework/IQorRegistrar.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "framework/foundation/Wildcard.h"
#include "gui/IQuarnGui.h"
#include "gui/IStatusListener.h"
#include "platform/File.h"
#include "platform/Module.h"
#include "visual/PluginIds.h"
#include "visual/VisualFolders.h"
#include "visual/VisualInstance.h"
#include "visual/VisualModule.h"
#include "visual/VisualRenderer.h"

namespace visual {

namespace {

// The library's handler. It is made and destroyed without a lock of this library held: both call
// the framework, whose load lock is held around the library's last detach.
std::atomic<VisualHandler*> g_instance{nullptr};

std::string Narrow(const TString<unsigned short>& text) {
  TString<char> narrow(text);
  return std::string(narrow.Chars(), size_t(narrow.Length()));
}

// A path against the current directory ("." dropped, ".." taking the previous component away).
TString<unsigned short> Absolute(const unsigned short* path) {
  TString<unsigned short> cwd;
  GetCurrentDirectoryPath(cwd);
  return ResolvePath(cwd.Chars(), path);
}

}  // namespace

// Threads may race to make the handler: each builds one, the exchange publishes a single winner,
// and the losers delete theirs. A failed exchange puts the winner into expected, which is why that
// is returned.
VisualHandler* VisualHandler::Instance() {
  if (VisualHandler* handler = g_instance.load(std::memory_order_acquire)) return handler;
  VisualHandler* made = new (std::nothrow) VisualHandler();
  if (!made) return nullptr;
  VisualHandler* expected = nullptr;
  if (g_instance.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
  delete made;  // another thread's was published first
  return expected;
}

// The pointer is cleared before the delete, so Instance cannot hand out a handler that is being
// destroyed; with no handler this deletes null, which does nothing.
void VisualHandler::DestroyInstance() { delete g_instance.exchange(nullptr, std::memory_order_acq_rel); }

VisualHandler::VisualHandler() : m_store(new VisAudioStore()), m_settingsFile(VisSettingsFile()) {
  m_store->AddRef();
  if (QorClient::GetLibrary(&m_library) && m_library) m_library->SetListener(&m_registryListener, true);
}

VisualHandler::~VisualHandler() {
  if (m_library) {
    // Registry notices are stopped first, while the modules and the store still exist.
    m_library->SetListener(&m_registryListener, false);
  }
  // The last detach holds the framework's load lock, which loading takes inside the list lock;
  // no other thread may use the library now, so the list is emptied without its lock.
  while (!m_modules.empty()) Unload(m_modules.size() - 1);
  // The store is released after the modules are unloaded, because they were given its pointer.
  if (m_library) m_library->Release();
  m_store->Release();
}

int VisualHandler::QueryInterface(const Guid& iid, void** out, bool addRef, void*) {
  if (out) *out = nullptr;
  if (iid != IID_VisualHandler) return kErrUnknownType;
  if (out) *out = static_cast<IVisualHandler*>(this);
  if (addRef) AddRef();
  return kOk;
}

// The handler lives until the library's last detach, whatever its count says.
int VisualHandler::AddRef() { return 2; }
int VisualHandler::Release() { return 1; }

// Modules and instances draw their ids from this one counter, so an instance never shares a number
// with a module made around it.
uint32_t VisualHandler::NextId() {
  LockGuard guard(m_idLock);
  return m_nextId++;
}

// The ID walk ------------------------------------------------------------------------

VisualModule* VisualHandler::Find(uint32_t id) {
  for (VisualModule* m : m_modules)
    if (m->id == id) return m;
  return nullptr;
}

// Answers the list's size for an unknown id, which callers must test before using it as an index.
size_t VisualHandler::IndexOf(uint32_t id) {
  for (size_t i = 0; i < m_modules.size(); ++i)
    if (m_modules[i]->id == id) return i;
  return m_modules.size();
}

// Marked modules stay in the list while they are in use, but the walks step over them and no new
// instance is made of them.
bool VisualHandler::Usable(const VisualModule* module) const { return !module->marked && !module->Disabled(); }

int32_t VisualHandler::GetModuleCount() {
  LockGuard guard(m_listLock);
  return int32_t(m_modules.size());
}

uint32_t VisualHandler::GetNextModuleId(uint32_t id) {
  LockGuard guard(m_listLock);
  if (id == 0) return m_modules.empty() ? 0 : m_modules.front()->id;
  // For an unknown id the walk starts past the end and so answers 0.
  for (size_t i = IndexOf(id) + 1; i < m_modules.size(); ++i)
    if (Usable(m_modules[i])) return m_modules[i]->id;
  return 0;
}

uint32_t VisualHandler::GetPrevModuleId(uint32_t id) {
  LockGuard guard(m_listLock);
  if (id == 0) return m_modules.empty() ? 0 : m_modules.back()->id;
  const size_t at = IndexOf(id);
  // Without this test an unknown id would start the backward walk at the end of the list and
  // answer the last usable module.
  if (at == m_modules.size()) return 0;
  for (size_t i = at; i-- > 0;)
    if (Usable(m_modules[i])) return m_modules[i]->id;
  return 0;
}

int32_t VisualHandler::GetModuleFlag(uint32_t id, int32_t index) {
  LockGuard guard(m_listLock);
  VisualModule* m = Find(id);
  // The index counts from 1: index 1 reads flags[0] and index 3 reads flags[2]. An unknown id or
  // any other index gives 0.
  return m && index >= 1 && index <= 3 ? m->flags[index - 1] : 0;
}

// Instances ------------------------------------------------------------------------

int VisualHandler::NewInstance(VisualModule* module, IVisualInstance** out) {
  // The list lock must be held, so that the module cannot be unloaded between the lookup and the
  // count. Each use counted here is given back through ReleaseUse.
  VisualInstance* instance = new VisualInstance(module, NextId());
  instance->AddRef();
  ++module->useCount;
  *out = instance;
  return kOk;
}

int VisualHandler::CreateInstanceById(uint32_t id, IVisualInstance** out) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  LockGuard guard(m_listLock);
  VisualModule* m = Find(id);
  if (!m || !Usable(m)) return kErrNotFound;
  return NewInstance(m, out);
}

int VisualHandler::CreateInstanceByName(const unsigned short* name, IVisualInstance** out) {
  if (!out) return kErrInvalidParameter;
  *out = nullptr;
  LockGuard guard(m_listLock);
  const unsigned short empty[] = {0};
  for (VisualModule* m : m_modules) {
    if (CompareTextW(m->DisplayName().Chars(), name ? name : empty, false) != 0) continue;
    // The first module with the name decides: if it is marked or disabled the search ends there,
    // even if a later one has the same name.
    return Usable(m) ? NewInstance(m, out) : kErrNotFound;
  }
  return kErrNotFound;
}

void VisualHandler::ReleaseUse(VisualModule* module) {
  LockGuard guard(m_listLock);
  // A module that is not marked stays loaded with no uses, ready for the next instance.
  if (--module->useCount > 0 || !module->marked) return;
  // A forced UnloadModules may already have taken the module out of the list while it was in use,
  // so it is looked up and left alone when absent.
  auto at = std::find(m_modules.begin(), m_modules.end(), module);
  if (at != m_modules.end()) Unload(size_t(at - m_modules.begin()));
}

void VisualHandler::MarkForUnload(VisualModule* module) {
  LockGuard guard(m_listLock);
  // Nothing is unloaded here; a module in use goes when ReleaseUse ends its last use.
  module->marked = true;
}

// Loading --------------------------------------------------------------------------

int VisualHandler::LoadModules(const unsigned short* pattern) {
  if (!pattern || !pattern[0]) return kOk;
  const TString<unsigned short> absolute = Absolute(pattern);
  const std::string folder = Narrow(ExtractDirectory(absolute.Chars()));
  // The lock is held for the whole folder walk, so other threads see the list before or after the
  // load, never between two files.
  LockGuard guard(m_listLock);
  LoadAnswers answers;
  LoadMatching(folder.empty() ? std::string("/") : folder, FileNameOfPath(absolute.Chars()), &answers);
  // One added module makes the whole call a success. If three files match and two fail, the answer
  // is still kOk; if nothing was added, it is the last failure met.
  return answers.added || answers.failure == 0 ? kOk : answers.failure;
}

// The folder's matching files in name order, then its folders' (links are never followed into
// folders, so the walk ends).
void VisualHandler::LoadMatching(const std::string& folder, const TString<unsigned short>& name, LoadAnswers* answers) {
  std::vector<platform::DirEntry> entries;
  platform::ListDirectory(folder.c_str(), [&](const platform::DirEntry& e) {
    entries.push_back(e);
    return true;
  });
  std::sort(entries.begin(), entries.end(),
            [](const platform::DirEntry& a, const platform::DirEntry& b) { return a.name < b.name; });
  // The name pattern is applied to files alone; the second loop enters every subfolder whatever
  // its name.
  for (const platform::DirEntry& e : entries) {
    if (e.isDirectory) continue;
    TString<unsigned short> file;
    file.AssignA(e.name.c_str());
    if (WildcardMatchW(name.Chars(), file.Chars(), -1) != 0) continue;
    const int rc = LoadModule(folder + "/" + e.name, &answers->added);
    if (rc < 0) answers->failure = rc;
  }
  for (const platform::DirEntry& e : entries)
    if (e.isDirectory) LoadMatching(folder + "/" + e.name, name, answers);
}

int VisualHandler::LoadAllModules(int32_t) {
  const std::string installed = InstalledVisFolder();
  if (installed.empty()) return kErrUnknown;
  TString<unsigned short> pattern;
  pattern.AssignA((installed + "/*.zvp").c_str());
  // The answer is dropped on purpose of the flow: a failure in the installed folder does not keep
  // the user's folder from being loaded.
  LoadModules(pattern.Chars());
  const std::string own = UserVisFolder();
  if (!own.empty()) {
    pattern.AssignA((own + "/*.zvp").c_str());
    LoadModules(pattern.Chars());
  }
  return kOk;
}

int VisualHandler::LoadModule(const std::string& path, bool* added) {
  // A file listed here is passed over as a success with nothing added, so its code is not run
  // again.
  if (std::find(m_faultedFiles.begin(), m_faultedFiles.end(), path) != m_faultedFiles.end()) return kOk;
  VisualModule* first = new VisualModule(this, m_store, path, ModuleKind::kFirstVersion, kNullGuid);
  const int rc = first->Library().Load(path, PluginAttach::kPlain);
  if (rc < 0) {
    first->Release();
    return rc;
  }
  // The same file answers the same handle, so an equal handle means that this module is already
  // here. It is kept, any pending unload is cancelled, and the new object is dropped.
  for (VisualModule* m : m_modules) {
    if (m->IsFirstVersion() && m->Library().Handle() == first->Library().Handle()) {
      m->marked = false;
      first->Release();
      return kErrAlreadyExists;
    }
  }
  bool any = AddFirstVersion(first);
  bool loadedBefore = false;
  if (first->Disabled()) {
    // Its QueryModule faulted: the file is not called again, not even for its classes.
    m_faultedFiles.push_back(path);
  } else if (AddComponents(path, &loadedBefore) > 0) {
    any = true;
  }
  first->Release();  // the list holds its own reference when it took the module
  if (any) *added = true;
  // The file gave nothing new, but at least one of its component classes was already in the list.
  if (!any && loadedBefore) return kErrAlreadyExists;
  return any ? kOk : rc;
}

// The caller keeps its own reference whatever the answer. The id is drawn only after Bind
// succeeds, and the extra AddRef is the list's share.
bool VisualHandler::AddFirstVersion(VisualModule* module) {
  if (!module->Library().Symbol("QueryModule")) return false;
  VisualRenderer* renderer = new VisualRenderer(module);
  if (!renderer->Bind()) {
    renderer->Release();
    return false;
  }
  module->AdoptRenderer(renderer);
  module->id = NextId();
  module->AddRef();
  m_modules.push_back(module);
  return true;
}

VisualModule* VisualHandler::LoadedAs(const std::string& path, const Guid& clsid) {
  for (VisualModule* m : m_modules)
    if (!m->IsFirstVersion() && m->ClassId() == clsid && m->Path() == path) return m;
  return nullptr;
}

int VisualHandler::AddComponents(const std::string& path, bool* loadedBefore) {
  if (!m_library) return 0;
  TString<unsigned short> widePath;
  widePath.AssignA(path.c_str());
  IQorRegistrar* registrar = nullptr;
  if (QorClient::GetRegistrar(&registrar) && registrar) {
    // Registering puts the file's classes into the framework's category, which is then searched;
    // the answer is not tested, since the classes found below decide.
    registrar->RegisterLibrary(true, widePath.Chars(), kRegisterIntoThisRegistry, nullptr);
    registrar->Release();
  }
  int count = 0;
  if (m_library->GetAnalogCount(CATID_VisualPlugins, &count) < 0) return 0;
  int added = 0;
  for (int i = count - 1; i >= 0; --i) {
    Guid clsid{};
    TString<unsigned short> dll;
    if (m_library->GetAnalog(CATID_VisualPlugins, i, &clsid, nullptr) < 0) continue;
    // The category holds the classes of every registered plug-in, so those belonging to other
    // files are passed over here.
    if (m_library->GetDllPath(clsid, &dll) < 0 || Narrow(dll) != path) continue;
    if (VisualModule* loaded = LoadedAs(path, clsid)) {
      // The class is already loaded: its pending unload is cancelled and no second module is made.
      loaded->marked = false;
      *loadedBefore = true;
      continue;
    }
    VisualModule* module = new VisualModule(this, m_store, path, ModuleKind::kComponent, clsid);
    VisualRenderer* renderer = nullptr;
    // Each component module holds its own attached load, so one file with two classes is loaded
    // twice and each module can be unloaded by itself.
    if (module->Library().Load(path, PluginAttach::kAttach) == 0) {
      renderer = new VisualRenderer(module);
      if (!renderer->Bind()) {
        renderer->Release();
        renderer = nullptr;
      }
    }
    if (!renderer) {
      module->Release();
      continue;
    }
    module->AdoptRenderer(renderer);
    module->id = NextId();
    // No AddRef here, unlike AddFirstVersion: the reference from the module's creation passes to
    // the list.
    m_modules.push_back(module);
    ++added;
  }
  return added;
}

// Unloading ------------------------------------------------------------------------

void VisualHandler::Unload(size_t index) {
  VisualModule* module = m_modules[index];
  m_modules.erase(m_modules.begin() + long(index));
  // UnbindAll must run while the library's code is still loaded. The module's reference is
  // released last, since both calls before it need the object.
  module->UnbindAll();
  module->Library().Unload();
  module->Release();
}

int VisualHandler::UnloadModuleById(uint32_t id) {
  LockGuard guard(m_listLock);
  const size_t at = IndexOf(id);
  if (at == m_modules.size()) return kErrNotFound;
  // Both outcomes answer kOk, so success can also mean that the module will go later, when its
  // last use ends.
  if (m_modules[at]->useCount == 0)
    Unload(at);
  else
    m_modules[at]->marked = true;
  return kOk;
}

int VisualHandler::UnloadModuleByPath(const unsigned short* path) {
  if (!path) return kErrNotFound;
  // A load of a library that is loaded answers the handle it was loaded with. Only a library that
  // is loaded already is probed: the path may come from a script, and loading any other file would
  // run its code only to find that none of its modules is here.
  const std::string file = Narrow(Absolute(path));
  if (!platform::IsModuleLoaded(file.c_str())) return kErrNotFound;
  // Declared before the lock guard, so it is destroyed after it: the probe's own load is freed
  // once the list lock is released.
  PluginLibrary probe;
  if (probe.Load(file, PluginAttach::kPlain) < 0) return kErrNotFound;
  LockGuard guard(m_listLock);
  bool found = false;
  // One file can hold several modules, so the whole list is searched. Going backwards, an erased
  // entry shifts only those already visited.
  for (size_t i = m_modules.size(); i-- > 0;) {
    if (m_modules[i]->Library().Handle() != probe.Handle()) continue;
    found = true;
    if (m_modules[i]->useCount == 0)
      Unload(i);
    else
      m_modules[i]->marked = true;
  }
  return found ? kOk : kErrNotFound;
}

int VisualHandler::UnloadUnused() { return UnloadModules(false); }

// With force, modules go even while instances use them; otherwise those in use are only marked.
int VisualHandler::UnloadModules(bool force) {
  LockGuard guard(m_listLock);
  for (size_t i = m_modules.size(); i-- > 0;) {
    if (force || m_modules[i]->useCount == 0)
      Unload(i);
    else
      m_modules[i]->marked = true;
  }
  return kOk;
}

// The rest -------------------------------------------------------------------------

int VisualHandler::GetAudioStore(IVisAudioStore** out) {
  // The store is handed out without a reference added; the handler's own keeps it alive.
  if (!out) return kErrInvalidParameter;
  *out = m_store;
  return kOk;
}

// The caller passes the previous effect and its class, or a null effect to start. At the end
// *effect becomes null, *clsid keeps its value and the answer is still kOk.
int VisualHandler::GetNextPostEffect(IVisualPostEffect** effect, Guid* clsid) {
  if (!effect || !clsid) return kErrInvalidParameter;
  int count = 0;
  if (!m_library || m_library->GetAnalogCount(CATID_VisPostEffects, &count) < 0) count = 0;
  int from = 0;
  if (*effect) {
    from = count;  // a class that is not a member: nothing follows it
    // The place is found again by class on each call, so no index is kept between calls. If the
    // previous class is member 0 of 3, the search goes on from 1.
    for (int i = 0; i < count; ++i) {
      Guid member{};
      if (m_library->GetAnalog(CATID_VisPostEffects, i, &member, nullptr) >= 0 && member == *clsid) {
        from = i + 1;
        break;
      }
    }
  }
  IVisualPostEffect* made = nullptr;
  for (int i = from; i < count && !made; ++i) {
    Guid member{};
    void* object = nullptr;
    if (m_library->GetAnalog(CATID_VisPostEffects, i, &member, nullptr) < 0) continue;
    // A class that cannot be made is skipped, so one broken effect does not end the walk.
    if (QorClient::CreateInstance(member, IID_VisualPostEffect, &object, nullptr) < 0 || !object) continue;
    made = static_cast<IVisualPostEffect*>(object);
    *clsid = member;
  }
  // The walk takes over the caller's reference to the previous effect, which must not be used
  // after this call.
  if (*effect) (*effect)->Release();
  *effect = made;
  return kOk;
}

int VisualHandler::SetListener(IVisualHandlerListener* listener, bool add) {
  LockGuard guard(m_listenerLock);
  auto at = std::find(m_listeners.begin(), m_listeners.end(), listener);
  if (add) {
    if (at != m_listeners.end()) return kErrAlreadyExists;
    m_listeners.push_back(listener);
  } else {
    if (at == m_listeners.end()) return kErrNotFound;
    m_listeners.erase(at);
  }
  return kOk;
}

void VisualHandler::TellListeners() {
  // The lock is held during the calls, so a listener removed by another thread is not called after
  // its SetListener has returned.
  LockGuard guard(m_listenerLock);
  for (IVisualHandlerListener* l : m_listeners) l->OnVisualsChanged();
}

void VisualHandler::PrepareSettingsFolder() {
  const size_t slash = m_settingsFile.find_last_of('/');
  // An empty settings path has no slash, and then no folder is made.
  if (slash != std::string::npos) platform::MakePrivateFolders(m_settingsFile.substr(0, slash).c_str());
}

// The message goes to the status line if the GUI can be had and offers one; otherwise the report
// is dropped silently.
void VisualHandler::ReportCrash(const std::string& name, const char* step) {
  const std::string text = "Visual '" + name + "' crashed! (in " + step + ")";
  void* gui = nullptr;
  if (QorClient::CreateInstance(CLSID_Zimbrel2, IID_QuarnGui, &gui, nullptr) < 0 || !gui) return;
  IQorObject* object = static_cast<IQorObject*>(gui);
  void* face = nullptr;
  if (object->QueryInterface(IID_StatusListener, &face, true, nullptr) >= 0 && face) {
    TString<unsigned short> line;
    line.AssignA(text.c_str());
    IStatusListener* status = static_cast<IStatusListener*>(face);
    status->ShowText(line.Chars(), kStatusError);
    status->Release();
  }
  object->Release();
}

}  // namespace visual
