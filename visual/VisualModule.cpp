/*
 * Stands between the handler, the instances and the plug-in's code. Guarded turns the first fault
 * in a plug-in into a lasting disable, RendererFor matches a player with a bound renderer, and
 * UnbindAll takes the renderers down while the library is still loaded.
 */
#include "visual/VisualModule.h"

#include "platform/CrashGuard.h"
#include "visual/VisualHandler.h"
#include "visual/VisualRenderer.h"

namespace visual {

VisualModule::VisualModule(VisualHandler* handler, IVisAudioStore* store, const std::string& path, ModuleKind kind,
                           const Guid& clsid)
    : m_handler(handler), m_store(store), m_path(path), m_kind(kind), m_clsid(clsid) {
  m_store->AddRef();
}

VisualModule::~VisualModule() {
  // Unbinding may still call the plug-in, to save settings or release it, so the library must be
  // loaded until it is done.
  UnbindAll();
  m_library.Unload();
  m_store->Release();
}

void VisualModule::Release() {
  if (m_refs.Drop() == 0) delete this;
}

TString<unsigned short> VisualModule::DisplayName() {
  LockGuard guard(m_lock);
  return m_name;
}

void VisualModule::SetDisplayName(const TString<unsigned short>& name) {
  LockGuard guard(m_lock);
  m_name = name;
}

bool VisualModule::Guarded(const char* step, void (*call)(void*), void* context) {
  if (Disabled()) return false;
  if (platform::RunGuarded(call, context) == platform::GuardedFault::kNone) return true;
  // Two threads may fault together; the exchange lets one of them report. RendererFor can reach
  // this with m_lock already held, so the lock has to admit its own thread again.
  LockGuard guard(m_lock);
  // The first fault disables the module; only it is reported.
  if (!m_disabled.exchange(true, std::memory_order_acq_rel)) {
    TString<char> name(m_name);
    const bool byPath = std::string(step) == "query" || name.IsEmpty();
    m_handler->ReportCrash(byPath ? m_path : std::string(name.Chars(), size_t(name.Length())), step);
  }
  return false;
}

VisualRenderer* VisualModule::RendererFor(IPlayer* player) {
  LockGuard guard(m_lock);
  VisualRenderer* chosen = nullptr;
  for (auto r = m_renderers.rbegin(); r != m_renderers.rend() && !chosen; ++r)
    if (!(*r)->HasHost() || (*r)->Shows(player)) chosen = *r;
  if (!chosen) {
    chosen = new VisualRenderer(this);
    m_renderers.push_back(chosen);
  }
  // A failed bind drops the renderer if it is the newest in the list, as one just made is.
  if (!chosen->Bind()) {
    if (m_renderers.back() == chosen) {
      m_renderers.pop_back();
      chosen->Release();
    }
    return nullptr;
  }
  if (!chosen->Shows(player)) chosen->GivePlayer(player);
  chosen->AddRef();
  return chosen;
}

void VisualModule::AdoptRenderer(VisualRenderer* renderer) {
  LockGuard guard(m_lock);
  m_renderers.push_back(renderer);
}

void VisualModule::UnbindAll() {
  std::vector<VisualRenderer*> renderers;
  {
    LockGuard guard(m_lock);
    // The swap leaves the list empty, so the destructor's call after an earlier unload finds
    // nothing to unbind twice.
    renderers.swap(m_renderers);
  }
  // Outside the module's lock: an unbind waits for a frame in progress, whose crash report takes it.
  for (auto r = renderers.rbegin(); r != renderers.rend(); ++r) (*r)->Unbind();
  for (VisualRenderer* r : renderers) r->Release();
}

}  // namespace visual
