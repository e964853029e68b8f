// SizedItem: an item for list and menu tests that measures a fixed size (half as wide when compact),
// draws a plain colour (a grey that darkens with its index, black while hovered or pressed) and
// counts its draws, so a test needs no font and can see where each item stands.
//
// Threading: the draw count is atomic.
#pragma once

#include <atomic>

#include "framework/foundation/QorObject.h"
#include "surface/ISurface.h"
#include "toolkit/IButton.h"
#include "toolkit/IMenu.h"
#include "toolkit/IMenuItem.h"

namespace testsupport {

class SizedItem final : public QorObject<SizedItem, IMenuItem> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IMenuItem>(IID_MenuItem)};
  SizedItem(int32_t id, int32_t width, int32_t height, uint32_t style = 0, IMenu* submenu = nullptr)
      : m_id(id), m_width(width), m_height(height), m_style(style), m_submenu(submenu) {
    if (m_submenu) m_submenu->AddRef();
  }
  ~SizedItem() {
    if (m_submenu) m_submenu->Release();
  }
  // A new item with the caller's one reference.
  static SizedItem* Make(int32_t id, int32_t width, int32_t height, uint32_t style = 0, IMenu* submenu = nullptr) {
    auto* item = new SizedItem(id, width, height, style, submenu);
    item->AddRef();
    return item;
  }

  ItemSize* Measure(ItemSize* out, IElement*, bool compact) override {
    *out = ItemSize{compact ? m_width / 2 : m_width, m_height};
    return out;
  }
  bool Draw(const TRect* rect, ISurface* surface, const ButtonFadeState* fade, IElement*, uint32_t,
            int32_t index) override {
    ++m_draws;
    bool lit = fade && fade->weights.Count() > 0 && fade->weights[0].face[kFaceNormal] < 0.5;
    uint32_t grey = static_cast<uint32_t>(0xE0 - 0x28 * (index % 4));
    uint32_t colour = lit ? 0xFF000000 : (0xFF000000 | grey << 16 | grey << 8 | grey);
    TRectF area{double(rect->left), double(rect->top), double(rect->right), double(rect->bottom)};
    return surface->FillRect(&area, colour, 15, 0, 256, false, nullptr);
  }
  int32_t GetId() override { return m_id; }
  uint32_t GetStyle(uint32_t) override { return m_style; }
  IMenu* GetSubMenu() override { return m_submenu; }
  IMenuItem* InitSubMenu(const TStringW&, IMenu*, uint32_t) override { return this; }
  IMenuItem* Init(const TStringW&, int32_t id, uint32_t) override {
    m_id = id;
    return this;
  }
  void GetText(TStringW*) override {}
  TStringW* GetTextPtr() override { return nullptr; }
  void SetId(int32_t id) override { m_id = id; }
  void GetSecondText(TStringW*) override {}
  TStringW* GetSecondTextPtr() override { return nullptr; }
  int Draws() const { return m_draws.load(); }

 private:
  int32_t m_id;
  int32_t m_width;
  int32_t m_height;
  uint32_t m_style;
  IMenu* m_submenu;  // counted
  std::atomic<int> m_draws{0};
};

}  // namespace testsupport
