// ForwardedMenu, MenuSource: kinds over the toolkit's menu (IMenu.h) in the same extension host.
//
// ForwardedMenu passes every IMenu and item-list operation to the toolkit menu below it in its
// host; the kinds built on it replace what they draw and how they are told of their attach. The
// menu bar (MenuWindow) is one; MenuSource is the other: the drop-down list of a bar's sub-menu.
// A MenuSource paints a flat 0x88888888 fill while unstyled, else its background image (none: it
// paints nothing of its own, and its own sub-menus open without a background of theirs either).
//
// Threading: as IMenu (the toolkit menu guards its items); the background is set once, before
// the list is shown.
//
// Ownership: a MenuSource is made stand-alone: host, toolkit menu and kind end together with the
// last reference, which is its entry's (MenuLooks' AddSubMenuItem). It holds its background image.
#pragma once

#include "framework/foundation/QorObject.h"
#include "toolkit/IMenu.h"
#include "toolkit/element/ElementBase.h"

class IZmlImageStyle;

namespace gui {

class ForwardedMenu : public ElementBaseOf<IMenu> {
 public:
  explicit ForwardedMenu(IQorObject* outer) : ElementBaseOf<IMenu>(&IID_Menu, outer) {}

  void* GetInterface(const Guid& iid) override;

  bool Popup(IElement* owner, const TStringW& name, const TPoint* point, int32_t minWidth, uint32_t mode) override {
    return Below() && Below()->Popup(owner, name, point, minWidth, mode);
  }
  bool Close() override { return Below() && Below()->Close(); }
  void SetMargins(const TRect* margins) override {
    if (Below()) Below()->SetMargins(margins);
  }
  ItemSize* MeasureItems(ItemSize* out, IElement* element, bool vertical) override;
  ItemSize* SumItemSizes(ItemSize* out, int32_t count, bool vertical) override;
  int32_t IndexOfId(int32_t id) override { return Below() ? Below()->IndexOfId(id) : -1; }

  uint32_t GetCount() override { return Below() ? Below()->GetCount() : 0; }
  IMenuItem* GetItem(uint32_t index) override { return Below() ? Below()->GetItem(index) : nullptr; }
  bool SetItem(uint32_t index, IMenuItem* item) override { return Below() && Below()->SetItem(index, item); }
  void Update(bool begin) override {
    if (Below()) Below()->Update(begin);
  }
  bool AddItem(IMenuItem* item) override { return Below() && Below()->AddItem(item); }
  int32_t InsertItem(uint32_t index, IMenuItem* item) override {
    return Below() ? Below()->InsertItem(index, item) : -1;
  }
  bool RemoveItem(uint32_t index) override { return Below() && Below()->RemoveItem(index); }
  bool RemoveAll() override { return Below() && Below()->RemoveAll(); }

 protected:
  // The toolkit menu below this kind (not counted); null without one.
  IMenu* Below();
};

class MenuSource final : public ForwardedMenu {
 public:
  MenuSource() : ForwardedMenu(nullptr) {}

  // A new list (counted once for the caller); null when it could not be made.
  static QorPtr<IMenu> Make();
  // The kind behind a list Make made (not counted); null for another menu.
  static MenuSource* From(IMenu* menu);

  // Styles the list: it paints this image (none: nothing of its own) from now on.
  void SetBackground(IZmlImageStyle* image);

  void* GetInterface(const Guid& iid) override;
  bool Draw(ISurface* target, const DrawContext* context) override;
  int32_t Notify(int32_t code, intptr_t value) override;

 private:
  QorPtr<IZmlImageStyle> m_background;
  bool m_unstyled = true;
};

// Paints the image over the rectangle in its normal state; false without an image or area.
bool DrawImage(IZmlImageStyle* image, ISurface* target, const TRect& rect);
// Whether what lies below shows through the image (a missing image shows everything).
bool LetsThrough(IZmlImageStyle* image);

}  // namespace gui
