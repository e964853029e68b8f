/*
 * Holds one binding of the library's functions under a mutex: Bind and Unbind replace or clear it,
 * a Get that comes before both fills it, and callers work on the copy Get returns.
 */
#include "platform/art/LibArt.h"

#include <mutex>

#include "platform/Module.h"

namespace platform::libart {

namespace {

std::mutex g_lock;
bool g_tried = false;  // Bind or Unbind ran, so Get does not bind the soname on its own
void* g_module = nullptr;
Functions g_functions{};

// The caller holds g_lock. Copies that Get returned earlier are not cleared.
void UnbindLocked() {
  g_functions = Functions{};
  if (g_module) FreeModule(g_module);
  g_module = nullptr;
}

template <class F>
void Look(void* module, const char* name, F* out) {
  *out = reinterpret_cast<F>(FindSymbol(module, name));
}

bool BindLocked(const char* soname) {
  UnbindLocked();
  // Set before the load, so a failed attempt counts too: later Get calls return null pointers
  // instead of trying again.
  g_tried = true;
  ModuleError error;
  void* module = LoadModule(soname, &error);
  if (!module) return false;
  Functions f{};
  Look(module, "art_svp_render_aa", &f.svpRenderAa);
  Look(module, "art_svp_from_vpath", &f.svpFromVpath);
  Look(module, "art_svp_free", &f.svpFree);
  Look(module, "art_svp_vpath_stroke", &f.svpVpathStroke);
  g_module = module;
  g_functions = f;
  return true;
}

}  // namespace

bool Bind(const char* soname) {
  std::lock_guard<std::mutex> guard(g_lock);
  return BindLocked(soname);
}

void Unbind() {
  std::lock_guard<std::mutex> guard(g_lock);
  UnbindLocked();
  g_tried = true;
}

Functions Get() {
  std::lock_guard<std::mutex> guard(g_lock);
  // Not Bind, which would lock the non-recursive g_lock a second time.
  if (!g_tried) BindLocked(kSoname);
  return g_functions;
}

}  // namespace platform::libart
