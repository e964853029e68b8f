#pragma once
// ItemListElement: the toolkit's item list (IItemList.h), the factory's answer to IID_ItemList: a kind
// over a plain element whose items are shown stacked by ItemEntry children (two-state toggles that
// hover), and whose parent hears of a click on one as ChildNotify(kNotifyItemChosen, list, id).
//
// Layout (under the records' lock): the entries shown before whose items went are closed; the items are measured in
// the list; each entry gets its record and is attached at its cell with its toggle state restored;
// the list's content size becomes the measured size (margins added).
//
// Threading: as IItemList.h.

#include "toolkit/IItemList.h"
#include "toolkit/lists/ItemCollectionElement.h"

namespace lists {

class ItemListElement final : public ItemCollectionElement<IItemList> {
 public:
  explicit ItemListElement(IQorObject* outer, QCreateInstanceProc create = &QorClient::CreateInstance);

  void* GetInterface(const Guid& iid) override;

  // IElement
  bool Draw(ISurface* target, const DrawContext* context) override;
  int32_t Notify(int32_t code, intptr_t value) override;
  int32_t ChildNotify(int32_t code, IElement* child, intptr_t value) override;

  // IItemList
  bool IsItemSet(uint32_t index) override;
  bool SetItemToggled(uint32_t index, bool toggled) override;
  bool RedrawItem(uint32_t index) override;

  // How many layouts ran (for tests and benchmarks).
  int32_t LayoutCount() const { return m_layouts; }

 private:
  void Layout() override;

  void CloseShownEntries();
  // Carries each shown entry's button state into its record's toggle bit.
  void KeepToggleStates();

  int32_t m_layouts = 0;
};

// Sets element's content size to size (change mask kChangeContentSize, at once).
bool SetContentSize(IElement* element, ItemSize size);
// Lets every entry of shown go, closing those that are not among the staying records' entries.
void CloseEntries(std::vector<IElement*>* shown, const std::vector<ItemRecord>& staying);

}  // namespace lists
