#pragma once
// ItemCollectionElement<Face>: what the item list and the menu share: a kind over a plain element
// (Face is IItemList or IMenu) whose items are kept in ItemRecords and shown by ItemEntry children,
// with the IItemCollection slots, IndexOfId and SetMargins served from the records. The kind
// supplies its layout.
//
// Threading: as ItemRecords; the shown entries are under the records' lock.

#include <mutex>
#include <vector>

#include "toolkit/element/ElementBase.h"
#include "toolkit/lists/ItemEntry.h"
#include "toolkit/lists/ItemRecords.h"

namespace lists {

template <class Face>
class ItemCollectionElement : public ElementBaseOf<Face>, protected ItemRecords::Owner {
 public:
  ItemCollectionElement(IQorObject* outer, QCreateInstanceProc create)
      : ElementBaseOf<Face>(&IID_Element, outer, create), m_create(create) {}
  ~ItemCollectionElement() override {
    std::lock_guard<std::recursive_mutex> hold(m_records.Lock());
    for (IElement* e : m_shown) e->Release();
  }

  // IItemCollection
  uint32_t GetCount() override { return m_records.GetCount(); }
  IMenuItem* GetItem(uint32_t index) override { return m_records.GetItem(index); }
  bool SetItem(uint32_t index, IMenuItem* item) override { return m_records.SetItem(index, item); }
  void Update(bool begin) override { m_records.Update(begin); }
  bool AddItem(IMenuItem* item) override { return m_records.AddItem(item); }
  int32_t InsertItem(uint32_t index, IMenuItem* item) override { return m_records.InsertItem(index, item); }
  bool RemoveItem(uint32_t index) override { return m_records.RemoveItem(index); }
  bool RemoveAll() override { return m_records.RemoveAll(); }
  // IItemList and IMenu alike
  int32_t IndexOfId(int32_t id) override { return m_records.IndexOfId(id); }
  void SetMargins(const TRect* margins) override { m_records.SetMargins(margins); }

 protected:
  // ItemRecords::Owner (the layout is the kind's)
  IElement* MakeEntry(IMenuItem*) override { return NewItemEntry(m_create); }
  bool IsAttached() override { return this->QueryInfo(kInfoInWindow, nullptr, 0) != 0; }

  QCreateInstanceProc m_create;
  ItemRecords m_records{this};
  std::vector<IElement*> m_shown;  // counted; under the records' lock
};

}  // namespace lists
