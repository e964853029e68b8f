/*
 * Joins one caller to one module: Attach picks the renderer and settles the mode, and the render
 * calls work only while that mode is kVisualRendering. NeedsRender and Render both go through
 * TakeRendering, so a frame finishes with the renderer and player it began with, even if another
 * thread attaches elsewhere meanwhile. Name, ID and flag queries are answered from the module.
 */
#include "visual/VisualInstance.h"

#include "core/player/IPlayer.h"
#include "visual/VisualHandler.h"
#include "visual/VisualModule.h"

namespace visual {

VisualInstance::VisualInstance(VisualModule* module, uint32_t key) : m_module(module), m_key(key) {
  m_module->AddRef();
}

// ReleaseUse may unload a marked module, so the instance's own references to the renderer and the
// module are given up only after it. The renderer goes before the module it points to.
VisualInstance::~VisualInstance() {
  if (m_player) m_player->Release();
  if (m_renderer) m_renderer->RemoveArea(m_key);
  m_module->Handler()->ReleaseUse(m_module);
  if (m_renderer) m_renderer->Release();
  m_module->Release();
}

int VisualInstance::QueryInterface(const Guid&, void** out, bool, void*) {
  if (out) *out = nullptr;
  return kErrUnknownType;
}

int VisualInstance::Release() {
  const int n = m_refs.Drop();
  if (n == 0) delete this;
  return n;
}

bool VisualInstance::Attach(IPlayer* player, int32_t mode) {
  LockGuard guard(m_lock);
  if (!m_renderer && player && mode != kVisualDetached) m_renderer = m_module->RendererFor(player);
  int32_t taken = kVisualDetached;
  // A first-version module renders whatever attached mode was asked for. A component visual has to
  // accept the mode; a refusal leaves the instance detached, its former player let go, and Attach
  // returns false.
  if (m_renderer && player && mode != kVisualDetached)
    taken = m_module->IsFirstVersion() ? kVisualRendering : (m_renderer->AcceptsMode(mode) ? mode : kVisualDetached);
  if (m_player) m_player->Release();
  m_player = nullptr;
  m_mode = taken;
  if (taken == kVisualDetached) return false;
  m_player = player;
  m_player->AddRef();
  if (!m_module->IsFirstVersion()) {
    if (taken == kVisualRendering)
      m_renderer->Start();
    else
      m_renderer->Stop();
  }
  return true;
}

int VisualInstance::GetName(TString<unsigned short>* out) {
  if (!out) return kErrInvalidParameter;
  *out = m_module->DisplayName();
  return kOk;
}

int VisualInstance::GetAuthor(TString<unsigned short>* out) {
  if (!out) return kErrInvalidParameter;
  return out->Assign(W(u"unknown")) ? kOk : kErrOutOfMemory;
}

uint32_t VisualInstance::GetModuleVersion() { return m_module->version; }

uint32_t VisualInstance::GetModuleId() { return m_module->id; }

int32_t VisualInstance::GetModuleFlag(int32_t index) {
  // Index 1 reads flags[0] and index 3 reads flags[2]; 0, 4 or a negative index gives 0.
  return index >= 1 && index <= 3 ? m_module->flags[index - 1] : 0;
}

int VisualInstance::MarkModuleForUnload() {
  m_module->Handler()->MarkForUnload(m_module);
  return kOk;
}

bool VisualInstance::TakeRendering(VisualRenderer** renderer, IPlayer** player) {
  LockGuard guard(m_lock);
  if (m_mode != kVisualRendering || !m_renderer || !m_player) return false;
  *renderer = m_renderer;
  *player = m_player;
  m_renderer->AddRef();
  m_player->AddRef();
  return true;
}

IVisualRender* VisualInstance::GetRenderFace() {
  LockGuard guard(m_lock);
  if (m_mode != kVisualRendering) return nullptr;
  // The face counts on the instance, so this reference is the caller's and is given back through
  // the face's Release.
  AddRef();
  return &m_renderFace;
}

bool VisualInstance::NeedsRender() {
  VisualRenderer* renderer = nullptr;
  IPlayer* player = nullptr;
  if (!TakeRendering(&renderer, &player)) return false;
  const bool needs = renderer->NeedsRender(player);
  player->Release();
  renderer->Release();
  return needs;
}

int32_t VisualInstance::Render(ISurface* target, const TRect& destination, const PostEffectList* effects,
                               const VisualBlend& blend) {
  VisualRenderer* renderer = nullptr;
  IPlayer* player = nullptr;
  if (!TakeRendering(&renderer, &player)) return kErrUnknown;  // not attached in mode 1
  int32_t frames;
  {
    LockGuard guard(m_renderLock);
    frames = renderer->Render(player, m_key, &m_requests, target, destination, effects, blend);
  }
  player->Release();
  renderer->Release();
  return frames;
}

}  // namespace visual
