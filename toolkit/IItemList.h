// IItemList: an element showing IMenuItem objects one below the other and reporting the one chosen:
// its parent receives ChildNotify(kNotifyItemChosen, list, item id). Each item is shown by a child
// entry element (a two-state toggle button) that the list makes when the item is added.
//
// IItemCollection: the list's items, the second base of IItemList and of IMenu. Every operation runs
// under the list's own lock; indexes are compared unsigned with the count. A change lays the list out
// again (re-attaching every entry) while the list is attached and no batch is open: a caller adding
// many items brackets them with Update(true) ... Update(false) so the layout runs once.
//
// Threading: any thread. The lock is held across a layout, including the events sent to the entries.
//
// IItemCollection answers:
//   GetCount()              the number of items
//   GetItem(index)          the item, not counted; null out of range
//   SetItem(index, item)    the item replaces the old one (no layout); false out of range or for null
//   Update(begin)           begin: one batch deeper; end: one less, and at 0 (never below) the layout
//   AddItem(item)           appends (item counted); false for null
//   InsertItem(index, item) inserts before index and answers it; -1 when index is not below the count
//                           (appending is AddItem's) or for null
//   RemoveItem(index)       false out of range
//   RemoveAll()             false when there are no items
//
// IItemList answers, after the 37 IElement slots:
//   37 IndexOfId(id)                 the first item with that id; -1 when none
//   38 SetMargins(rect)              the four margins (no layout); the right and bottom margins add
//                                    to the content size
//   39 IsItemSet(index)              whether the entry's button is in its set state; false out of range
//   40 SetItemToggled(index, on)     sets the item's toggle state (kept across layouts) and its
//                                    entry's button state; false out of range
//   41 RedrawItem(index)             redraws the entry; false out of range
#pragma once

#include <cstdint>

#include "toolkit/IElement.h"
#include "toolkit/IMenuItem.h"

// {966F75E4-AA97-45F7-8A68-30CF7B41481F}
inline constexpr Guid IID_ItemList = {0x966F75E4, 0xAA97, 0x45F7, {0x8A, 0x68, 0x30, 0xCF, 0x7B, 0x41, 0x48, 0x1F}};
// {93905665-4F2C-4DD6-B15A-125B1CA37CA3}: the entry element that shows one item.
inline constexpr Guid IID_MenuElement = {0x93905665, 0x4F2C, 0x4DD6, {0xB1, 0x5A, 0x12, 0x5B, 0x1C, 0xA3, 0x7C, 0xA3}};

// The notification a list or menu sends its parent when an item was chosen (value: the item's id;
// a picker sends the index).
inline constexpr int32_t kNotifyItemChosen = 257;

class IItemCollection {
 public:
  virtual uint32_t GetCount() = 0;
  virtual IMenuItem* GetItem(uint32_t index) = 0;
  virtual bool SetItem(uint32_t index, IMenuItem* item) = 0;
  virtual void Update(bool begin) = 0;
  virtual bool AddItem(IMenuItem* item) = 0;
  virtual int32_t InsertItem(uint32_t index, IMenuItem* item) = 0;
  virtual bool RemoveItem(uint32_t index) = 0;
  virtual bool RemoveAll() = 0;

 protected:
  ~IItemCollection() = default;
};

class IItemList : public IElement, public IItemCollection {
 public:
  virtual int32_t IndexOfId(int32_t id) = 0;
  virtual void SetMargins(const TRect* margins) = 0;
  virtual bool IsItemSet(uint32_t index) = 0;
  virtual bool SetItemToggled(uint32_t index, bool toggled) = 0;
  virtual bool RedrawItem(uint32_t index) = 0;

 protected:
  ~IItemList() = default;
};
