#pragma once
// ZmlMenuItem, ZmlMenuItemEx: list and menu items measured and drawn from a table of looks
// (IZmlMenuItem.h), the Ex item with an icon chosen by its check mark.
//
// Measure (out, element, compact), with h the line height and w the single-line width of the label
// in the element's "font" (searched upward): the label needs W0 = w + 2h + 1 (compact, a menu bar's
// entry: w + 2 * (h / 2) + 1) by H0 = h + 5. Drawing pads the item by p = h (compact h / 2) at the
// sides and places the label by each look's alignment A and offset O over what is left, so a look
// shows the label whole when width * (A.right - A.left) + O.right - O.left >= W0, that is for
//   width  = (W0 + O.left - O.right) / (A.right - A.left)   (truncated; 0 when A.right <= A.left)
//   height = (H0 + O.top - O.bottom) / (A.bottom - A.top)
// The answer is the largest width and the largest height over the four position looks.
//
// Draw (rect, surface, fade, element, positionFlags):
//   1. the picked look's image, and its "on" look's image as the second state, through the state
//      image drawing with the fade's weights; without "on" looks the one image in every state (a
//      look whose image leaves pixels uncovered is drawn over what the target holds);
//   2. the label in the padded rectangle (R.left + p, R.top + 2, R.right - p, R.bottom - 2), its top
//      moved down by (height - h) / 2 to centre one line, placed by the look's text alignment and
//      offset; in the inactive colour while the element is disabled, else with f = 1 - the rest
//      weight of the fade's first state, each channel f * colourA + (1 - f) * colourB (truncated);
//   3. with the shadow on, the label first one pixel right and down in black with alpha
//      L * 192 / 256 (integers, L = 0.3086 R + 0.6094 G + 0.082 B of the text colour, truncated):
//      191 for white, none for black;
//   4. (Ex) the icon of the look (the checked one when checked) over R placed by the icon alignment
//      and offset, with or without a label.

#include <atomic>

#include "framework/foundation/QorObject.h"
#include "zml/widgets/IZmlMenuItem.h"

class IFont;

namespace zml_items {

// The look the position flags pick from a table (IZmlMenuItem.h), or -1 for none.
int32_t LookIndex(uint32_t positionFlags);
// The shadow's alpha under a label of the colour: 0 for no shadow.
uint32_t ShadowAlpha(uint32_t colour);
// Where the label of a line height h is drawn in the item rectangle r.
TRect LabelRect(const TRect& r, const ZmlItemLook& look, int32_t h, bool compact);

}  // namespace zml_items

// The fields and operations the two item classes share; Self adds what it draws after the label.
template <class Self, class Face>
class ZmlMenuItemBase : public QorObject<Self, Face> {
 public:
  ~ZmlMenuItemBase();

  ItemSize* Measure(ItemSize* out, IElement* element, bool compact) override;
  bool Draw(const TRect* rect, ISurface* surface, const ButtonFadeState* fade, IElement* element,
            uint32_t positionFlags, int32_t index) override;
  int32_t GetId() override { return m_id; }
  uint32_t GetStyle(uint32_t positionFlags) override;
  IMenu* GetSubMenu() override;
  IMenuItem* InitSubMenu(const TStringW& text, IMenu* submenu, uint32_t style) override;
  IMenuItem* Init(const TStringW& text, int32_t id, uint32_t style) override;
  void GetText(TStringW* out) override { *out = m_text; }
  TStringW* GetTextPtr() override { return &m_text; }
  void SetId(int32_t id) override { m_id = id; }
  void GetSecondText(TStringW* out) override { *out = m_secondText; }
  TStringW* GetSecondTextPtr() override { return &m_secondText; }

  IQorObject* GetUserObject() override { return m_userObject; }
  void SetWithObject(const TStringW& text, const ZmlItemLook* looks, IQorObject* userObject, uint32_t value,
                     bool twoImages) override;
  void Set(const TStringW& text, const ZmlItemLook* looks, int32_t id, uint32_t value, bool twoImages) override;
  void SetShadow(bool on) override { SetFlag(kShadow, on); }
  void SetText(const TStringW& text) override { m_text = text; }
  void SetAttachment(IQorObject* object) override { Hold(m_attachment, object); }
  IQorObject* GetAttachment() override { return m_attachment; }

 protected:
  enum ItemFlag : uint8_t { kTwoImages = 0x1, kShadow = 0x2, kChecked = 0x4 };

  void SetFlag(uint8_t flag, bool on) { m_flags = on ? uint8_t(m_flags | flag) : uint8_t(m_flags & ~flag); }
  bool HasFlag(uint8_t flag) const { return (m_flags & flag) != 0; }
  // The look the position flags pick, or null.
  const ZmlItemLook* PickLook(uint32_t positionFlags) const;
  // Draws the label in the look; false when there is no label or no font.
  bool DrawLabel(const TRect& r, ISurface* surface, const ButtonFadeState* fade, IElement* element,
                 const ZmlItemLook& look, bool compact);

 private:
  static void Hold(IQorObject*& slot, IQorObject* object);
  void SetLooks(const ZmlItemLook* looks, bool twoImages);

  TStringW m_text;
  TStringW m_secondText;               // the toolkit's second text slot; never drawn
  IQorObject* m_attachment = nullptr;  // counted
  IQorObject* m_userObject = nullptr;  // counted
  uint32_t m_value = 0;
  int32_t m_id = 0;
  const ZmlItemLook* m_looks = nullptr;  // the owner's
  uint8_t m_flags = 0;
};

class ZmlMenuItem final : public ZmlMenuItemBase<ZmlMenuItem, IZmlMenuItem> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IMenuItem>(IID_MenuItem)};

  // The plain item draws nothing after its label.
  void DrawAfterLabel(const TRect&, ISurface*, const ButtonFadeState*, const ZmlItemLook&) {}
};

class ZmlMenuItemEx final : public ZmlMenuItemBase<ZmlMenuItemEx, IZmlMenuItemEx> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IMenuItem>(IID_MenuItem)};

  void SetChecked(bool on) override { SetFlag(kChecked, on); }
  bool IsChecked() override { return HasFlag(kChecked); }
  // The look's icon for the check mark, placed over the item.
  void DrawAfterLabel(const TRect& r, ISurface* surface, const ButtonFadeState* fade, const ZmlItemLook& look);
};
