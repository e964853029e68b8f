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
#include "toolkit/element/ElementBase.h"
#include "toolkit/lists/ItemRecords.h"

namespace lists {

class ItemListElement final : public ElementBaseOf<IItemList>, private ItemRecords::Owner {
 public:
  explicit ItemListElement(IQorObject* outer, QCreateInstanceProc create = &QorClient::CreateInstance);
  ~ItemListElement() override;

  void* GetInterface(const Guid& iid) override;

  // IElement
  bool Draw(ISurface* target, const DrawContext* context) override;
  int32_t Notify(int32_t code, intptr_t value) override;
  int32_t ChildNotify(int32_t code, IElement* child, intptr_t value) override;

  // IItemCollection
  uint32_t GetCount() override { return m_records.GetCount(); }
  IMenuItem* GetItem(uint32_t index) override { return m_records.GetItem(index); }
  bool SetItem(uint32_t index, IMenuItem* item) override { return m_records.SetItem(index, item); }
  void Update(bool begin) override { m_records.Update(begin); }
  bool AddItem(IMenuItem* item) override { return m_records.AddItem(item); }
  int32_t InsertItem(uint32_t index, IMenuItem* item) override { return m_records.InsertItem(index, item); }
  bool RemoveItem(uint32_t index) override { return m_records.RemoveItem(index); }
  bool RemoveAll() override { return m_records.RemoveAll(); }

  // IItemList
  int32_t IndexOfId(int32_t id) override { return m_records.IndexOfId(id); }
  void SetMargins(const TRect* margins) override { m_records.SetMargins(margins); }
  bool IsItemSet(uint32_t index) override;
  bool SetItemToggled(uint32_t index, bool toggled) override;
  bool RedrawItem(uint32_t index) override;

  // How many layouts ran (for tests and benchmarks).
  int32_t LayoutCount() const { return m_layouts; }

 private:
  // ItemRecords::Owner
  IElement* MakeEntry(IMenuItem* item) override;
  bool IsAttached() override;
  void Layout() override;

  void CloseShownEntries();
  // Carries each shown entry's button state into its record's toggle bit.
  void KeepToggleStates();

  QCreateInstanceProc m_create;
  ItemRecords m_records{this};
  std::vector<IElement*> m_shown;  // counted; under the records' lock
  int32_t m_layouts = 0;
};

// Sets element's content size to size (change mask kChangeContentSize, at once).
bool SetContentSize(IElement* element, ItemSize size);
// Lets every entry of shown go, closing those that are not among the staying records' entries.
void CloseEntries(std::vector<IElement*>* shown, const std::vector<ItemRecord>& staying);

}  // namespace lists
