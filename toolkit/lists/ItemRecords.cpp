/*
 * Keeps the ordered records of a container, each pairing an item with the entry that shows it, and
 * works out their cells and position flags. Changes to the set of items go through Insert,
 * RemoveItem or RemoveAll and end in Relayout, which calls the owner back. The owner's layout then
 * calls MeasureItems for the cells and AssignPositions for the flags before it copies the records
 * into its entries. The lock is recursive because that callback enters these methods again on the
 * same thread.
 */
#include "toolkit/lists/ItemRecords.h"

#include <algorithm>

namespace lists {

namespace {

void ReleaseRecord(ItemRecord* r) {
  if (r->entry) r->entry->Release();
  if (r->item) r->item->Release();
  r->entry = nullptr;
  r->item = nullptr;
}

}  // namespace

// The single item is tested first, because index 0 of 1 would otherwise count as first. With n = 3
// the indexes 0, 1, 2 give first, middle, last; with n = 2 there is no middle.
uint32_t PositionOf(size_t i, size_t n) {
  if (n == 1) return kItemOnly;
  if (i == 0) return kItemFirst;
  return i + 1 == n ? kItemLast : kItemMiddle;
}

ItemRecords::~ItemRecords() {
  for (auto r = m_records.rbegin(); r != m_records.rend(); ++r) ReleaseRecord(&*r);
}

// Called with the lock held. False only means that no layout ran now; the change itself stands and
// is picked up by a later layout.
bool ItemRecords::Relayout() {
  if (m_batchDepth > 0 || !m_owner->IsAttached()) return false;
  m_owner->Layout();
  return true;
}

uint32_t ItemRecords::GetCount() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return static_cast<uint32_t>(m_records.size());
}

IMenuItem* ItemRecords::GetItem(uint32_t index) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return index < m_records.size() ? m_records[index].item : nullptr;
}

// Null is refused because the other methods use a record's item without a check. The entry and the
// toggle bit stay with the position, and no layout is started: an entry already set up keeps its
// own copy of the old item until the next one.
bool ItemRecords::SetItem(uint32_t index, IMenuItem* item) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (index >= m_records.size() || !item) return false;
  item->AddRef();
  m_records[index].item->Release();
  m_records[index].item = item;
  return true;
}

void ItemRecords::Update(bool begin) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (begin) {
    ++m_batchDepth;
    return;
  }
  // Two begins and two ends take the depth through 1, 2, 1, 0, and only the last step lays out. An
  // end without a begin reaches -1, is put back to 0 and lays out too.
  if (--m_batchDepth <= 0) {
    m_batchDepth = 0;
    Relayout();
  }
}

bool ItemRecords::AddItem(IMenuItem* item) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return Insert(m_records.size(), item);
}

int32_t ItemRecords::InsertItem(uint32_t index, IMenuItem* item) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // Inserting takes an index below the count: appending is AddItem's.
  if (index >= m_records.size() || !Insert(index, item)) return -1;
  return static_cast<int32_t>(index);
}

// The caller holds the lock and has checked the index, which may equal the count to append. The
// entry arrives already counted, so only the item needs an AddRef here.
bool ItemRecords::Insert(size_t index, IMenuItem* item) {
  if (!item) return false;
  IElement* entry = m_owner->MakeEntry(item);
  if (!entry) return false;  // an item without its entry could never be shown or chosen
  item->AddRef();
  ItemRecord record;
  record.item = item;
  record.entry = entry;
  m_records.insert(m_records.begin() + static_cast<ptrdiff_t>(index), record);
  Relayout();
  return true;
}

bool ItemRecords::RemoveItem(uint32_t index) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (index >= m_records.size()) return false;
  ItemRecord gone = m_records[index];
  // The record leaves the list before its references are released and before the layout runs. The
  // owner's layout thus no longer finds the entry among the staying ones and closes it.
  m_records.erase(m_records.begin() + index);
  ReleaseRecord(&gone);
  Relayout();
  return true;
}

bool ItemRecords::RemoveAll() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (m_records.empty()) return false;
  while (!m_records.empty()) {
    ItemRecord gone = m_records.back();
    m_records.pop_back();
    ReleaseRecord(&gone);
  }
  Relayout();
  return true;
}

int32_t ItemRecords::IndexOfId(int32_t id) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // Searches from the front, so the lowest index wins when several items share an id.
  for (size_t i = 0; i < m_records.size(); ++i)
    if (m_records[i].item->GetId() == id) return static_cast<int32_t>(i);
  return -1;
}

void ItemRecords::SetMargins(const TRect* margins) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (margins) m_margins = *margins;
}

TRect ItemRecords::Margins() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return m_margins;
}

void ItemRecords::ResetBatch() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  m_batchDepth = 0;
}

bool ItemRecords::SetToggled(uint32_t index, bool on, bool* changed, IElement** entry) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  *changed = false;
  *entry = nullptr;
  if (index >= m_records.size()) return false;
  ItemRecord& r = m_records[index];
  // The XOR flips the bit, which is right only because it runs when the bit differs from the
  // wanted value. If it already matches, the answer is true with *changed false, and the caller
  // leaves the button alone.
  if (((r.positionFlags & kItemToggled) != 0) != on) {
    r.positionFlags ^= kItemToggled;
    *changed = true;
    *entry = r.entry;
  }
  return true;
}

IElement* ItemRecords::EntryAt(uint32_t index) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return index < m_records.size() ? m_records[index].entry : nullptr;
}

// Example, stacked, with top margin 2, bottom margin 3, the others 0 and an own width of 60: items
// of 50x10 and 80x20 get cells from y 2 to 12 and 12 to 32, both 80 wide, and the content size is
// 80x35. With an own width of 100 the cells become 100 wide, but the content size stays 80x35.
ItemSize ItemRecords::MeasureItems(IElement* element, bool vertical, bool compact, ItemSize own) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  int32_t x = m_margins.left;
  int32_t y = m_margins.top;
  for (ItemRecord& r : m_records) {
    ItemSize size{0, 0};
    r.item->Measure(&size, element, compact);
    if (vertical) {
      r.cell = TRect{0, y, 0, y + size.height};
      y += size.height;
      x = std::max(x, size.width);
    } else {
      r.cell = TRect{x, 0, x + size.width, 0};
      x += size.width;
      y = std::max(y, size.height);
    }
  }
  // A second pass is needed because the widest or highest item is known only after all of them
  // were measured.
  for (ItemRecord& r : m_records) {
    if (vertical)
      r.cell.right = std::max(x, own.width);
    else
      r.cell.bottom = std::max(y, own.height);
  }
  return ItemSize{x + m_margins.right, y + m_margins.bottom};
}

ItemSize ItemRecords::SumItemSizes(int32_t count, bool vertical) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
  // unsigned number and take in every cell.
  size_t n = std::min(static_cast<size_t>(std::max(count, 0)), m_records.size());
  ItemSize sum{0, 0};
  for (size_t i = 0; i < n; ++i) {
    const TRect& c = m_records[i].cell;
    if (vertical)
      sum.height += c.bottom - c.top;
    else
      sum.width += c.right - c.left;
  }
  return sum;
}

void ItemRecords::AssignPositions(bool horizontal) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  size_t n = m_records.size();
  for (size_t i = 0; i < n; ++i) {
    ItemRecord& r = m_records[i];
    r.index = static_cast<int32_t>(i);
    // Built afresh apart from the toggle bit, so a record that was last does not keep that mark
    // after another is added behind it.
    r.positionFlags = PositionOf(i, n) | (r.positionFlags & kItemToggled) | (horizontal ? uint32_t{kItemHorizontal} : 0u);
  }
}

}  // namespace lists
