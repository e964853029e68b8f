/*
 * Loads the framework library, keeps its creation function in g_create and routes object creation
 * through it. Attach and Detach change the binding under g_bindLock, while CreateInstance and
 * IsBound read the atomic pointer without the lock. The component functions put a count on top:
 * the first attach binds and the last detach tears down and unbinds. Objects can be created only
 * between a successful Attach and the matching Detach.
 */
#include "framework/foundation/QorClient.h"

#include <atomic>
#include <mutex>
#include <string>

#include "framework/IQorLibrary.h"
#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/DllHandle.h"
#include "framework/foundation/SharedPath.h"
#include "platform/Process.h"

namespace {

std::mutex g_bindLock;
DllHandle* g_framework = nullptr;
std::atomic<QCreateInstanceProc> g_create{nullptr};
bool g_loadedConfig = false;
std::atomic<int> g_componentAttachCount{0};

bool IsBlank(const TString<unsigned short>& s) { return !s.HasNonBlank(); }

}  // namespace

bool QorClient::Attach(const unsigned short* configDirectory, const unsigned short* hintDirectory) {
  std::lock_guard<std::mutex> guard(g_bindLock);
  // A repeated Attach keeps the existing binding and ignores the directories passed to it.
  if (g_create.load()) return true;
  TString<unsigned short> shared = GetSharedPath(hintDirectory);
  TString<char> path;
  if (IsBlank(shared))
    path = kFrameworkLibraryName;
  else
    path.AssignW(shared.Chars());

  DllHandle* framework = new DllHandle;
  if (framework->Load(path.Chars(), DllAttachMode::kAttachWhenExported, DllExtension::kAsGiven) != kDllLoaded) {
    delete framework;
    return false;
  }
  QCreateInstanceProc create = reinterpret_cast<QCreateInstanceProc>(framework->Symbol("QCreateInstance"));
  if (!create) {
    delete framework;  // detaches and frees it
    return false;
  }
  // Later bindings in this process must find the very same file, whatever the
  // current directory is by then: record the real absolute path of what was
  // loaded, never a relative one.
  std::string real = platform::ModulePathOf(reinterpret_cast<const void*>(create));
  // The path that was asked for is the fallback when the module's own path cannot be found; if
  // both are empty the variable stays as it was.
  if (real.empty()) real = platform::RealPath(path.Chars());
  if (!real.empty()) platform::SetEnvironment("QOR_SHARED_PATH", real.c_str());

  g_framework = framework;
  g_create = create;
  g_loadedConfig = false;
  IQorRegistrar* registrar = nullptr;
  if (create(CLSID_QorLibrary, IID_QorRegistrar, reinterpret_cast<void**>(&registrar), nullptr) == kOk && registrar) {
    // The directory has to be set before LoadConfig runs.
    if (configDirectory) registrar->SetConfigDirectory(configDirectory);
    // The configuration's outcome does not affect the binding: Attach still answers true, and the
    // flag only tells Detach whether to call UnloadAll.
    g_loadedConfig = registrar->LoadConfig() == 1;
    registrar->Release();
  }
  return true;
}

bool QorClient::Detach() {
  std::lock_guard<std::mutex> guard(g_bindLock);
  QCreateInstanceProc create = g_create.load();
  if (!create) return false;
  // Unloading comes first, while the framework is still loaded and its creation function can still
  // be called.
  if (g_loadedConfig) {
    IQorRegistrar* registrar = nullptr;
    if (create(CLSID_QorLibrary, IID_QorRegistrar, reinterpret_cast<void**>(&registrar), nullptr) == kOk && registrar) {
      registrar->UnloadAll();
      registrar->Release();
    }
  }
  // Cleared before the library is freed, so later calls get kErrOutOfResources. Nothing waits for
  // a call that has already read the pointer, so object creation must have ended before Detach.
  g_create = nullptr;
  g_loadedConfig = false;
  delete g_framework;  // DLLAttach(-1), then the library is freed
  g_framework = nullptr;
  return true;
}

bool QorClient::IsBound() { return g_create.load() != nullptr; }

int QorClient::CreateInstance(const Guid& clsid, const Guid& iid, void** out, IQorObject* outer) {
  QCreateInstanceProc create = g_create.load();
  if (!create) {
    // Clearing out lets callers such as CallEngine test the pointer alone.
    if (out) *out = nullptr;
    return kErrOutOfResources;
  }
  return create(clsid, iid, out, outer);
}

bool QorClient::GetRegistrar(IQorRegistrar** out) {
  *out = nullptr;
  return CreateInstance(CLSID_QorLibrary, IID_QorRegistrar, reinterpret_cast<void**>(out), nullptr) == kOk && *out;
}

bool QorClient::GetLibrary(IQorLibrary** out) {
  *out = nullptr;
  return CreateInstance(CLSID_QorLibrary, IID_QorLibrary, reinterpret_cast<void**>(out), nullptr) == kOk && *out;
}

namespace {

int ComponentAttach(int op, void (*setUp)(), void (*teardown)(), const unsigned short* configDirectory,
                    const unsigned short* hintDirectory) {
  if (op == 1) {
    // The value before the increment picks the first attach; later ones just count.
    if (g_componentAttachCount++ == 0) {
      if (!QorClient::Attach(configDirectory, hintDirectory)) return 0;
      if (setUp) setUp();
    }
    return 1;
  }
  if (op == -1) {
    // A detach at count 0 is ignored rather than taking the count negative.
    if (g_componentAttachCount.load() > 0 && g_componentAttachCount-- == 1) {
      // Runs while the framework is still bound, so it can release objects made there. It also
      // runs when the first attach failed to bind, so it must cope with a setUp that was not
      // called.
      if (teardown) teardown();
      QorClient::Detach();
    }
  }
  return 1;
}

}  // namespace

int QorComponentAttach(int op, void (*teardown)(), const unsigned short* configDirectory,
                       const unsigned short* hintDirectory) {
  return ComponentAttach(op, nullptr, teardown, configDirectory, hintDirectory);
}

int QorComponentAttachWithSetUp(int op, void (*setUp)(), void (*teardown)()) {
  return ComponentAttach(op, setUp, teardown, nullptr, nullptr);
}

// Handles op 1 itself because ComponentAttach leaves the count raised on failure; detaching is
// shared.
int QorComponentAttachOrUndo(int op, bool (*setUp)(), void (*teardown)()) {
  if (op != 1) return ComponentAttach(op, nullptr, teardown, nullptr, nullptr);
  if (g_componentAttachCount++ != 0) return 1;
  if (QorClient::Attach(nullptr, nullptr)) {
    if (!setUp || setUp()) return 1;
    // Called after a failed setUp, so it must accept a half-finished one. When the binding itself
    // fails it is not called.
    if (teardown) teardown();
    QorClient::Detach();
  }
  --g_componentAttachCount;
  return 0;
}
