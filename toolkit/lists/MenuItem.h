#pragma once
// MenuItem: the toolkit's own item (IMenuItem.h): a text, a second text, an id, a style word and an
// optional submenu, measured and drawn with the "font" found upward from the element it is shown in.
//
// Measure: with the font's text width w and height h of the text, (w + 2h + 1, h + 5), or compact
// (a menu bar's entry) (w + 2 * (h / 2) + 1, h + 5); (0, 0) without an element or a font.
//
// Threading: the count is atomic; the other fields are set up before the item is shared.

#include "framework/foundation/QorObject.h"
#include "toolkit/IMenu.h"
#include "toolkit/IMenuItem.h"

class IFont;

namespace lists {

// The "font" an element shows its items with (searching upward), not counted; null when none.
IFont* ElementFont(IElement* element, const char* name = "font");

// Draws text in rect with the element's font (as ElementFont finds it), left-aligned, in colour
// (ARGB); false without a font.
bool DrawElementText(IElement* element, ISurface* surface, const TStringW& text, const TRect& rect, uint32_t colour);

class MenuItem final : public QorObject<MenuItem, IMenuItem> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IMenuItem>(IID_MenuItem)};

  MenuItem() = default;
  ~MenuItem();

  ItemSize* Measure(ItemSize* out, IElement* element, bool compact) override;
  bool Draw(const TRect* rect, ISurface* surface, const ButtonFadeState* fade, IElement* element,
            uint32_t positionFlags, int32_t index) override;
  int32_t GetId() override { return m_id; }
  uint32_t GetStyle(uint32_t) override { return m_style; }
  IMenu* GetSubMenu() override { return m_submenu; }
  IMenuItem* InitSubMenu(const TStringW& text, IMenu* submenu, uint32_t style) override;
  IMenuItem* Init(const TStringW& text, int32_t id, uint32_t style) override;
  void GetText(TStringW* out) override;
  TStringW* GetTextPtr() override { return &m_text; }
  void SetId(int32_t id) override { m_id = id; }
  void GetSecondText(TStringW* out) override;
  TStringW* GetSecondTextPtr() override { return &m_secondText; }

 private:
  TStringW m_text;
  TStringW m_secondText;
  IMenu* m_submenu = nullptr;  // counted
  int32_t m_id = 0;
  uint32_t m_style = 0;
  bool m_initialised = false;
};

}  // namespace lists
