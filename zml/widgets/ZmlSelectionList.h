// ZmlSelectionList: the window type "SelectionList", the list box of skins: a scrolling list of
// text items, each selected or not by itself. A markup window over the toolkit's item list
// (IItemList), which places one toggle entry per item (markup menu items drawn from this window's
// "off" and "on" looks, the toggled state fading to the "on" look), keeps the selected states and
// scrolls on hover. The window draws its background, raises "OnItemSelected" (the clicked item's
// index as text) and gives scripts the item methods (ZmlItemMethods.h) with GetSelectionArray,
// IsItemIndexSelected, IsItemSelected, SelectItemIndex and SelectItem, beside GetHover, SetHover
// and the 42 window methods. Scripts change selections without an event. A vertical and a
// horizontal markup scroll bar (ZmlScrollBar.h), 10 pixels thick along the right and bottom edges,
// scroll the list; they take their look from the interface at every configuration.
//
// Threading: as ZmlWindowCore; the looks are written only while configuring, the items are the
// toolkit list's, guarded by its lock.
//
// Ownership: as ZmlWindowCore; the window holds one reference on its background and each look
// image. The items point into its look table; they are drawn only while the window is in its window.
#pragma once

#include "toolkit/IItemList.h"
#include "zml/widgets/ZmlItemMethods.h"
#include "zml/widgets/ZmlScrollBar.h"
#include "zml/widgets/ZmlWindow.h"

class ZmlSelectionList final : public ZmlWindowOf<ElementBaseOf<IItemList>>, public zml_item_methods::ItemOwner {
 public:
  explicit ZmlSelectionList(IQorObject* outer);
  ~ZmlSelectionList() override;

  int Build();
  void Configure(IZmlWindowDefinition* definition, IZmlInterfaceDefinition* interfaceDefinition) override;

  void* GetInterface(const Guid& iid) override;
  bool Draw(ISurface* target, const DrawContext* context) override;
  int32_t Notify(int32_t code, intptr_t value) override;
  int32_t ChildNotify(int32_t code, IElement* child, intptr_t value) override;

  // The toolkit list's, forwarded.
  uint32_t GetCount() override;
  IMenuItem* GetItem(uint32_t index) override;
  bool SetItem(uint32_t index, IMenuItem* item) override;
  void Update(bool begin) override;
  bool AddItem(IMenuItem* item) override;
  int32_t InsertItem(uint32_t index, IMenuItem* item) override;
  bool RemoveItem(uint32_t index) override;
  bool RemoveAll() override;
  int32_t IndexOfId(int32_t id) override;
  void SetMargins(const TRect* margins) override;
  bool IsItemSet(uint32_t index) override;
  bool SetItemToggled(uint32_t index, bool toggled) override;
  bool RedrawItem(uint32_t index) override;

  // ItemOwner
  IItemCollection* Items() override { return this; }
  QorPtr<IZmlMenuItem> NewItem(const zml_item_methods::Text& text, IScriptObject* data) override;
  void Changed(int32_t index) override;

 private:
  // The toolkit list below this window (not counted), or null.
  IItemList* List();
  void ReleaseImages();

  // Places the two scroll bars along the right and bottom edges, scrolling this list.
  void PlaceScrollBars();

  IZmlImageStyle* m_background = nullptr;  // counted
  QorPtr<IElement> m_vertical;             // ZmlScrollBar faces
  QorPtr<IElement> m_horizontal;
  // Off looks (only, first, middle, last), then on looks; each image counted once per look.
  ZmlItemLook m_looks[kZmlItemLooksWithOn];
  int32_t m_fadeDuration = 0;
  bool m_shadow = true;
  int32_t m_nextId = 1;
};
