// GroupWindow: a visual window as the visual control sees it (gui/visual/IVisualControl.h), for
// tests of the groups without the markup: it shows a module by holding an instance of it attached
// to its player, and keeps the post effects it was given (counted) in order.
//
// Threading: one test thread.
#pragma once

#include <utility>
#include <vector>

#include "gui/visual/IVisualControl.h"
#include "visual/IVisualHandler.h"

namespace testsupport {

class GroupWindow : public IVisualGroupWindow {
 public:
  GroupWindow(IVisualHandler* handler, IPlayer* player) : m_handler(handler), m_player(player) {}
  ~GroupWindow() {
    if (m_instance) m_instance->Release();
    for (auto& entry : m_effects) entry.second->Release();
  }
  GroupWindow(const GroupWindow&) = delete;
  GroupWindow& operator=(const GroupWindow&) = delete;

  uint32_t GetCurrentVisual() override { return m_module; }
  void SetVisual(uint32_t moduleId) override {
    IVisualInstance* made = nullptr;
    if (m_handler->CreateInstanceById(moduleId, &made) != kOk || !made) return;
    if (m_player) made->Attach(m_player, kVisualRendering);
    if (m_instance) m_instance->Release();
    m_instance = made;
    m_module = moduleId;
  }
  void SetPostEffect(const Guid& clsid, IVisualPostEffect* effect) override {
    for (auto at = m_effects.begin(); at != m_effects.end(); ++at)
      if (at->first == clsid) {
        at->second->Release();
        m_effects.erase(at);
        break;
      }
    if (!effect) return;
    effect->AddRef();
    m_effects.emplace_back(clsid, effect);
  }
  void GetPostEffects(TArray<Guid>* clsids) override {
    for (auto& entry : m_effects) clsids->Append(entry.first);
  }
  int SendFilterMessage(const unsigned short* message, int32_t value) override {
    messages.push_back(value);
    for (auto& entry : m_effects) {
      const int answer = entry.second->SendFilterMessage(message, value);
      if (answer < 0) return answer;
    }
    return kOk;
  }
  IPlayer* GetAssociatedPlayer() override { return m_player; }

  IVisualPostEffect* Effect(const Guid& clsid) const {
    for (auto& entry : m_effects)
      if (entry.first == clsid) return entry.second;
    return nullptr;
  }
  size_t EffectCount() const { return m_effects.size(); }

  std::vector<int32_t> messages;  // the values of the filter messages received

 private:
  IVisualHandler* m_handler;
  IPlayer* m_player;
  IVisualInstance* m_instance = nullptr;
  uint32_t m_module = 0;
  std::vector<std::pair<Guid, IVisualPostEffect*>> m_effects;
};

}  // namespace testsupport
