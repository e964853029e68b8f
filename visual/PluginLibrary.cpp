/*
 * Loads a plug-in library through the platform layer, looks up its symbols and frees it again,
 * keeping the handle only once the whole load has succeeded.
 */
#include "visual/PluginLibrary.h"

#include "platform/Module.h"

namespace visual {

namespace {

typedef int (*AttachProc)(int op);

constexpr int kLoadMissing = -1;
constexpr int kLoadOutOfMemory = -2;
constexpr int kLoadFailed = -3;

}  // namespace

int PluginLibrary::Load(const std::string& path, PluginAttach attach) {
  Unload();
  platform::ModuleError error = platform::ModuleError::None;
  void* handle = platform::LoadModule(path.c_str(), &error);
  if (!handle) {
    if (error == platform::ModuleError::FileNotFound) return kLoadMissing;
    if (error == platform::ModuleError::OutOfMemory) return kLoadOutOfMemory;
    return kLoadFailed;
  }
  if (attach == PluginAttach::kAttach) {
    AttachProc attachProc = reinterpret_cast<AttachProc>(platform::FindSymbol(handle, "DLLAttach"));
    // Only an answer of 0 refuses the attach; the library is then freed at once, without the -1
    // call.
    if (attachProc && attachProc(1) == 0) {
      platform::FreeModule(handle);
      return kLoadFailed;
    }
    // A library without DLLAttach still loads, but m_attached stays false, so Unload makes no
    // detach call for it.
    m_attached = attachProc != nullptr;
  }
  m_handle = handle;
  return 0;
}

void PluginLibrary::Unload() {
  if (!m_handle) return;
  if (m_attached) {
    if (AttachProc attachProc = reinterpret_cast<AttachProc>(platform::FindSymbol(m_handle, "DLLAttach")))
      attachProc(-1);
  }
  platform::FreeModule(m_handle);
  m_handle = nullptr;
  m_attached = false;
}

void* PluginLibrary::Symbol(const char* name) const {
  return m_handle ? platform::FindSymbol(m_handle, name) : nullptr;
}

}  // namespace visual
