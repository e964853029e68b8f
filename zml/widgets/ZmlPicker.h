// ZmlPicker: the window type "Picker", the drop-down list of skins. A markup window over the
// toolkit's picker (IPickerMenu), which keeps the items (markup menu items drawn from this window's
// looks) and the current index, opens the popup "PickerMenu" at a left press and draws the current
// item. The window draws its picker background behind that and its menu background behind the
// popup's items, raises "OnItemSelected" (the chosen index as text) and gives scripts the item
// methods (ZmlItemMethods.h) with GetCurrentItem, GetCurrentItemIndex, SetCurrentItem and
// SetCurrentItemIndex, beside GetHover, SetHover and the 42 window methods.
//
// Threading: as ZmlWindowCore; the looks are written only while configuring (the toolkit draws
// the items on the window's thread), the items are the toolkit picker's, guarded there.
//
// Ownership: as ZmlWindowCore; the window holds one reference on each background and look image.
// The items point into its look table; they are drawn only while the window is in its window.
#pragma once

#include "toolkit/IPickerMenu.h"
#include "zml/widgets/ZmlButtonKind.h"
#include "zml/widgets/ZmlItemMethods.h"

class ZmlPicker final : public ZmlButtonKindOf<IPickerMenu>, public zml_item_methods::ItemOwner {
 public:
  explicit ZmlPicker(IQorObject* outer);
  ~ZmlPicker() override;

  int Build();
  void Configure(IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interfaceDefinition) override;

  bool Draw(ISurface* target, const DrawContext* context) override;
  int32_t Notify(int32_t code, intptr_t value) override;

  // The toolkit picker's, forwarded.
  IMenu* GetMenu() override;
  bool Redraw() override;
  int32_t GetSelection() override;
  int32_t SetSelection(int32_t index) override;
  bool SetValue(int32_t value) override;
  int32_t GetValue() override;
  // The window's own: the menu background behind the popup's items.
  bool DrawMenuBackground(IMenu* dropdown, ISurface* target, const DrawContext* context) override;

  // ItemOwner
  IItemCollection* Items() override;
  QorPtr<IZmlMenuItem> NewItem(const zml_item_methods::Text& text, IScriptObject* data) override;
  void Changed(int32_t index) override;

 private:
  IPickerMenu* Picker() { return Lower(); }
  void ReleaseImages();

  IZmlImageStyle* m_menuBackground = nullptr;    // counted
  IZmlImageStyle* m_pickerBackground = nullptr;  // counted
  // Only, first, middle, last; each image counted once per record.
  ZmlItemLook m_looks[kZmlItemPositionLooks];
  int32_t m_fadeDuration = 0;
  bool m_shadow = true;
  int32_t m_nextId = 1;
};
