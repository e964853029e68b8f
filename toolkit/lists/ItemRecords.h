#pragma once
// ItemRecords: the items of an item list or a menu (IItemCollection), each with the entry element
// that shows it, the batch depth and the margins, under one lock; and the measuring and position
// rules both containers lay their entries out with.
//
// A change lays out again through the owner's Layout while the owner is attached and no batch is
// open; the end of the outermost batch lays out once. The lock is recursive and held across the
// layout (the owner sends its entries their events under it; nothing in them calls back into the
// collection).
//
// Position flags: kItemOnly for a single item, else kItemFirst, kItemMiddle, kItemLast; a bar's
// entries add kItemHorizontal. The toggle bit (kItemToggled) a list keeps is carried across every
// layout, so a layout does not forget which items are set.
//
// Content sizes add the right and bottom margins to the extent of the cells.
//
// Threading: any thread; every operation takes the lock.

#include <cstdint>
#include <mutex>
#include <vector>

#include "toolkit/IElement.h"
#include "toolkit/IItemList.h"

namespace lists {

struct ItemRecord {
  IMenuItem* item = nullptr;  // counted
  TRect cell{0, 0, 0, 0};
  int32_t index = 0;
  uint32_t positionFlags = 0;
  IElement* entry = nullptr;  // counted
};

class ItemRecords {
 public:
  // What the container supplies: a new entry for an added item (counted; null when none could be
  // made, and the item is refused), whether it is attached, and its layout (called under the lock).
  class Owner {
   public:
    virtual IElement* MakeEntry(IMenuItem* item) = 0;
    virtual bool IsAttached() = 0;
    virtual void Layout() = 0;

   protected:
    ~Owner() = default;
  };

  explicit ItemRecords(Owner* owner) : m_owner(owner) {}
  ~ItemRecords();
  ItemRecords(const ItemRecords&) = delete;
  ItemRecords& operator=(const ItemRecords&) = delete;

  std::recursive_mutex& Lock() { return m_lock; }
  // The records, for the owner's layout (under the lock).
  std::vector<ItemRecord>& Records() { return m_records; }

  // IItemCollection
  uint32_t GetCount();
  IMenuItem* GetItem(uint32_t index);
  bool SetItem(uint32_t index, IMenuItem* item);
  void Update(bool begin);
  bool AddItem(IMenuItem* item);
  int32_t InsertItem(uint32_t index, IMenuItem* item);
  bool RemoveItem(uint32_t index);
  bool RemoveAll();

  int32_t IndexOfId(int32_t id);
  void SetMargins(const TRect* margins);
  TRect Margins();
  // Batch depth 0 (the container is being attached).
  void ResetBatch();
  // Whether the toggle bit of the item is set, and setting it (false out of range). A changed bit
  // is answered in *changed with the entry to tell (not counted; null without one).
  bool SetToggled(uint32_t index, bool on, bool* changed, IElement** entry);
  // The entry of an item, not counted; null out of range.
  IElement* EntryAt(uint32_t index);

  // Lays the cells out for items measured in element: stacked (vertical) or side by side, every cell
  // as wide (stacked) or as high (side by side) as the widest or highest item and at least the
  // container's own width or height. Answers the content size, margins added.
  ItemSize MeasureItems(IElement* element, bool vertical, bool compact, ItemSize own);
  // The summed heights (vertical) or widths of the first count cells (count cut to the item count).
  ItemSize SumItemSizes(int32_t count, bool vertical);
  // Indexes and position flags of every record; horizontal adds kItemHorizontal.
  void AssignPositions(bool horizontal);

 private:
  bool Relayout();  // the layout when attached and not batching
  bool Insert(size_t index, IMenuItem* item);

  Owner* m_owner;
  std::recursive_mutex m_lock;
  std::vector<ItemRecord> m_records;
  TRect m_margins{0, 0, 0, 0};
  int32_t m_batchDepth = 0;
};

// The position flags of record i of n (without the toggle and horizontal bits).
uint32_t PositionOf(size_t i, size_t n);

}  // namespace lists
