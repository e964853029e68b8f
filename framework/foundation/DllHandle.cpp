#include "framework/foundation/DllHandle.h"

#include "platform/Module.h"

namespace {

DllLoadResult LoadFailure(platform::ModuleError error) {
  switch (error) {
    case platform::ModuleError::FileNotFound:
      return kDllFileNotFound;
    case platform::ModuleError::OutOfMemory:
      return kDllOutOfMemory;
    default:
      return kDllLoadFailed;
  }
}

}  // namespace

DllLoadResult DllHandle::Load(const char* path, DllAttachMode mode, DllExtension extension) {
  if (!path || !*path) return kDllFileNotFound;
  Unload();
  TString<char> file(path);
  if (extension == DllExtension::kAddSuffix) file += ".so";

  platform::ModuleError error = platform::ModuleError::None;
  void* module = platform::LoadModule(file.Chars(), &error);
  if (mode != DllAttachMode::kPlainLoad) {
    DllAttachProc attach =
        module ? reinterpret_cast<DllAttachProc>(platform::FindSymbol(module, "DLLAttach")) : nullptr;
    if (attach) {
      if (attach(1) == 0) {
        // A library that refuses to attach has undone its own attach; it is
        // not left loaded.
        platform::FreeModule(module);
        return kDllAttachRefused;
      }
    } else if (mode == DllAttachMode::kAttachRequired) {
      if (module) platform::FreeModule(module);
      return kDllAttachMissing;
    }
  }
  if (!module) return LoadFailure(error);
  m_module = module;
  m_mode = mode;
  return kDllLoaded;
}

bool DllHandle::Detach() {
  if (!m_module || !Attached()) return false;
  DllAttachProc attach = reinterpret_cast<DllAttachProc>(platform::FindSymbol(m_module, "DLLAttach"));
  if (attach) attach(-1);
  m_mode = DllAttachMode::kPlainLoad;
  return true;
}

void DllHandle::Unload() {
  if (!m_module) return;
  Detach();
  // dlclose fails only for a handle that is not a library's; forget the
  // handle either way so it is never closed twice.
  platform::FreeModule(m_module);
  m_module = nullptr;
  m_mode = DllAttachMode::kPlainLoad;
}

void* DllHandle::Symbol(const char* name) const { return m_module ? platform::FindSymbol(m_module, name) : nullptr; }
