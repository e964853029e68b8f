// VisualInstance: what callers hold of a module (IVisualInstance), with its render face
// (IVisualRender). It gets its renderer from the module at its first Attach, keeps the player it is
// attached to and its render area's key, and its own sizes asked for (so two windows of different
// sizes showing one renderer each get their area).
//
// Threading: the instance's lock guards the renderer, the player and the mode; a render takes them
// under it and renders outside it.
//
// Ownership: counted; it counts its module, its renderer and its player. Its last Release lowers the
// module's use count (a marked module is unloaded at 0) and removes its area from the renderer.
#pragma once

#include <cstdint>

#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/RefCount.h"
#include "visual/IVisualHandler.h"
#include "visual/VisualRenderer.h"

namespace visual {

class VisualModule;

class VisualInstance final : public IVisualInstance {
 public:
  VisualInstance(VisualModule* module, uint32_t key);  // counts the module; the use count is the caller's

  int QueryInterface(const Guid&, void** out, bool, void*) override;
  int AddRef() override { return m_refs.Add(); }
  int Release() override;

  bool Attach(IPlayer* player, int32_t mode) override;
  int GetName(TString<unsigned short>* out) override;
  int GetAuthor(TString<unsigned short>* out) override;
  double GetVersion() override { return 1.0; }
  uint32_t GetModuleVersion() override;
  uint32_t GetModuleId() override;
  int SetString(const unsigned short*, const unsigned short*) override { return kErrNotFound; }
  bool NeedsRender() override;
  int32_t GetModuleFlag(int32_t index) override;
  IVisualRender* GetRenderFace() override;
  int MarkModuleForUnload() override;

  int32_t Render(ISurface* target, const TRect& destination, const PostEffectList* effects, const VisualBlend& blend);

 private:
  // The render face: its counting slots are the instance's.
  class RenderFace final : public IVisualRender {
   public:
    explicit RenderFace(VisualInstance* owner) : m_owner(owner) {}
    int QueryInterface(const Guid&, void** out, bool, void*) override {
      if (out) *out = nullptr;
      return kErrUnknownType;
    }
    int AddRef() override { return m_owner->AddRef(); }
    int Release() override { return m_owner->Release(); }
    int32_t Render(ISurface* target, TRect destination, const PostEffectList* effects,
                   const VisualBlend& blend) override {
      return m_owner->Render(target, destination, effects, blend);
    }

   private:
    VisualInstance* m_owner;
  };

  ~VisualInstance();
  // Under the lock: the renderer and player of a render in mode 1, counted; false otherwise.
  bool TakeRendering(VisualRenderer** renderer, IPlayer** player);

  RefCount m_refs;
  VisualModule* const m_module;
  const uint32_t m_key;
  RenderFace m_renderFace{this};
  CriticalSection m_lock;
  VisualRenderer* m_renderer = nullptr;
  IPlayer* m_player = nullptr;
  int32_t m_mode = kVisualDetached;
  SizeRequests m_requests;       // under m_renderLock
  CriticalSection m_renderLock;  // serialises this instance's renders, which share m_requests
};

}  // namespace visual
