#include "framework/foundation/DllHandle.h"

#include "platform/Module.h"

int DllHandle::Load(const char* path, int mode, bool addExtension) {
  if (!path || !*path) return -1;
  Unload();
  TString<char> file(path);
  if (addExtension) file += ".so";

  platform::ModuleError error = platform::ModuleError::None;
  void* module = platform::LoadModule(file.Chars(), &error);
  if (mode == 1 || mode == 2) {
    DllAttachProc attach = module ? reinterpret_cast<DllAttachProc>(platform::FindSymbol(module, "DLLAttach")) : nullptr;
    if (attach) {
      if (attach(1) == 0) {
        // A library that refuses to attach has undone its own attach; it is
        // not left loaded.
        platform::FreeModule(module);
        return -5;
      }
    } else if (mode == 2) {
      if (module) platform::FreeModule(module);
      return -4;
    }
  }
  if (!module) {
    switch (error) {
      case platform::ModuleError::FileNotFound: return -1;
      case platform::ModuleError::OutOfMemory: return -2;
      default: return -3;
    }
  }
  m_module = module;
  m_mode = mode;
  return 0;
}

bool DllHandle::Detach() {
  if (!m_module || (m_mode != 1 && m_mode != 2)) return false;
  DllAttachProc attach = reinterpret_cast<DllAttachProc>(platform::FindSymbol(m_module, "DLLAttach"));
  if (attach) attach(-1);
  m_mode = 0;
  return true;
}

void DllHandle::Unload() {
  if (!m_module) return;
  Detach();
  // dlclose fails only for a handle that is not a library's; forget the
  // handle either way so it is never closed twice.
  platform::FreeModule(m_module);
  m_module = nullptr;
  m_mode = 0;
}

void* DllHandle::Symbol(const char* name) const { return m_module ? platform::FindSymbol(m_module, name) : nullptr; }
