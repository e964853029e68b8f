/*
 * Keeps a table's rows, columns, sort order, selection and cursor, and turns changes to them into
 * redraws and notices. Rows are held in position order; m_order, empty while unsorted, maps a
 * displayed place to a position, while selection, cursor and anchor go by key and so survive moves
 * and sorts. An operation changes the records under m_rowLock, with m_selectionLock taken second
 * where both are needed, notes the consequences in an Effects and calls Carry() once the locks are
 * gone. Hooks go through Outer(), so that a derived table hears them. m_generation tells a running
 * Resort() that its snapshot is out of date.
 */
#include "toolkit/lists/TableElement.h"

#include <algorithm>
#include <numeric>

#include "toolkit/IRegion.h"
#include "toolkit/IToolkit.h"
#include "toolkit/TovrinFactory.h"
#include "toolkit/element/Scrolling.h"
#include "toolkit/lists/TableWindows.h"

namespace {

void ReleaseAll(std::vector<IQorObject*>* objects) {
  for (IQorObject* o : *objects)
    if (o) o->Release();
  objects->clear();
}

}  // namespace

TableElement::TableElement(IQorObject* outer) : ElementBase(&IID_Element, outer, &CreateInTovrin) {}

TableElement::~TableElement() {
  if (m_editRow) m_editRow->Release();
  if (m_headings) m_headings->Release();
  if (m_contents) m_contents->Release();
  // A sort key holds its own reference beside the one in m_columns, so a column that is sorted by
  // is released once for each.
  for (SortKey& s : m_sort) s.column->Release();
  for (ITableColumn* c : m_columns) c->Release();
  for (DraggedRow& d : m_dragged) d.row->Release();
  for (RowRecord& r : m_rows) r.row->Release();
}

void* TableElement::GetInterface(const Guid& iid) {
  if (iid == IID_Table) return static_cast<ITable*>(this);
  return ElementBase::GetInterface(iid);
}

// Asks the host with a null after argument and so gets the outermost table, which may be a derived
// one over this; calls made through it reach the overrides. The pointer is not counted. Without a
// host or an answer the table serves itself.
ITable* TableElement::Outer() {
  void* outer = nullptr;
  if (Host() && Host()->QueryInterface(IID_Table, &outer, false, nullptr) == kOk && outer)
    return static_cast<ITable*>(outer);
  return this;
}

// ---- carrying out what an operation collected (no lock held) ----

void TableElement::Carry(Effects* fx) {
  // No lock may be held here: rows, columns and hooks can call back into the table, and a
  // std::mutex must not be locked twice by one thread.
  ITable* outer = Outer();
  // The row ends its edit before the reference taken over from m_editRow is given up, since that
  // may be the last one.
  if (fx->endEdit && fx->editRow) fx->editRow->EndEdit(fx->endEdit);
  if (fx->editRow) fx->editRow->Release();
  ReleaseAll(&fx->release);
  // The content size comes before the redraws, because RedrawRows() reads it for a band that
  // reaches the last row.
  if (fx->contentSize) UpdateContentSize();
  if (fx->resort) Resort();
  if (fx->redrawAll) {
    RedrawHeadings();
    outer->RedrawRows(0, -1);
  } else {
    for (auto [start, end] : fx->redraw) outer->RedrawRows(start, end);
  }
  if (fx->ensureCursorVisible) {
    OptionalKey cursor;
    {
      // Copied under the lock and used after it: EnsureRowVisible() takes the row lock, and taking
      // that under m_selectionLock would reverse the order used elsewhere.
      std::lock_guard<std::mutex> s(m_selectionLock);
      cursor = m_cursor;
    }
    if (cursor) outer->EnsureRowVisible(*cursor);
  }
  if (fx->cursorChanged) outer->CursorChanged(*fx->cursorChanged);
  if (fx->selectionChanged) outer->SelectionChanged();
}

// ---- lookups under the row lock ----

int32_t TableElement::RowAtLocked(int32_t display) const { return m_order.empty() ? display : m_order[display]; }

// The reverse of RowAtLocked() by a linear search: with m_order {2, 0, 1}, position 0 is displayed
// at place 1. An unsorted table needs no search, as the two numbers agree.
int32_t TableElement::DisplayOfPositionLocked(int32_t position) const {
  if (m_order.empty()) return position;
  auto at = std::find(m_order.begin(), m_order.end(), position);
  return at == m_order.end() ? -1 : static_cast<int32_t>(at - m_order.begin());
}

int32_t TableElement::PositionOfKeyLocked(uint32_t key) const {
  for (size_t i = 0; i < m_rows.size(); ++i)
    if (m_rows[i].key == key) return static_cast<int32_t>(i);
  return -1;
}

int32_t TableElement::DisplayOfKeyLocked(uint32_t key) const {
  int32_t p = PositionOfKeyLocked(key);
  return p < 0 ? -1 : DisplayOfPositionLocked(p);
}

// Both ends are included, may come in either order and are cut to the rows there are: 5 and 2 in a
// table of four rows give the keys shown at 2 and 3.
std::vector<uint32_t> TableElement::KeysBetweenLocked(int32_t a, int32_t b) const {
  if (a > b) std::swap(a, b);
  std::vector<uint32_t> keys;
  for (int32_t i = std::max(a, 0); i <= b && i < static_cast<int32_t>(m_rows.size()); ++i)
    keys.push_back(m_rows[RowAtLocked(i)].key);
  return keys;
}

// ---- selection rules (under both locks) ----

void TableElement::RedrawKeyLocked(OptionalKey key, Effects* fx) const {
  if (!key) return;
  int32_t d = DisplayOfKeyLocked(*key);
  if (d >= 0) fx->redraw.emplace_back(d, d + 1);
}

void TableElement::EndEditLocked(Effects* fx) {
  if (!m_editRow) return;
  fx->endEdit = m_editHandle;
  fx->editRow = m_editRow;  // the reference passes to the effects
  m_editRow = nullptr;
  m_editHandle = 0;
  m_editColumn = -1;
}

void TableElement::SetSelectionLocked(std::vector<uint32_t> keys, Effects* fx) {
  // m_selection must stay sorted and without duplicates: lower_bound, set_symmetric_difference and
  // set_difference all rely on it.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  if (keys.empty()) EndEditLocked(fx);
  std::vector<uint32_t> changed;
  // Just the rows whose state differs are redrawn: going from {2, 5, 9} to {5, 7} gives 2, 7 and
  // 9, while 5 stays as it is.
  std::set_symmetric_difference(m_selection.begin(), m_selection.end(), keys.begin(), keys.end(),
                                std::back_inserter(changed));
  for (uint32_t k : changed) RedrawKeyLocked(k, fx);
  m_selection = std::move(keys);
  fx->selectionChanged = true;
}

void TableElement::SetCursorLocked(OptionalKey key, Effects* fx) {
  // Setting the same cursor again changes nothing, and above all does not end an edit in progress.
  if (key == m_cursor) return;
  EndEditLocked(fx);
  RedrawKeyLocked(m_cursor, fx);
  m_cursor = key;
  RedrawKeyLocked(m_cursor, fx);
  if (key) fx->cursorChanged = key;
}

void TableElement::ToggleLocked(uint32_t key, Effects* fx) {
  auto at = std::lower_bound(m_selection.begin(), m_selection.end(), key);
  if (at != m_selection.end() && *at == key) m_selection.erase(at);
  else m_selection.insert(at, key);
  RedrawKeyLocked(key, fx);
}

void TableElement::ClickRowLocked(int32_t display, uint32_t modifiers, Effects* fx) {
  if (display < 0 || display >= static_cast<int32_t>(m_rows.size())) {
    SetSelectionLocked({}, fx);
    return;
  }
  const uint32_t key = m_rows[RowAtLocked(display)].key;
  // Control is tested first and so wins over shift; it leaves cursor and anchor where they are.
  if (modifiers & kInputControl) {
    ToggleLocked(key, fx);
  } else if (modifiers & kInputShift) {
    // Without an anchor the cursor is the range's other end; without either the row alone.
    if (!m_anchor) m_anchor = m_cursor ? m_cursor : OptionalKey(key);
    // The anchor stays put between shift clicks: with the cursor at 2, a click at 5 selects 2 to 5
    // and a next one at 3 selects 2 to 3. If the anchor's row is gone, the clicked row alone is
    // selected.
    int32_t from = DisplayOfKeyLocked(*m_anchor);
    SetSelectionLocked(KeysBetweenLocked(from < 0 ? display : from, display), fx);
    SetCursorLocked(key, fx);
  } else {
    SetCursorLocked(key, fx);
    m_anchor.reset();
    SetSelectionLocked({key}, fx);
  }
}

// ---- rows ----

int32_t TableElement::GetRowCount() {
  std::lock_guard<std::mutex> r(m_rowLock);
  return static_cast<int32_t>(m_rows.size());
}

bool TableElement::GetRows(int32_t start, ITableRow** out, int32_t count) {
  std::lock_guard<std::mutex> r(m_rowLock);
  const int64_t n = static_cast<int64_t>(m_rows.size());
  // The sum is taken in 64 bits so that a large count cannot overflow past the check. A start at
  // the row count is refused even for a count of 0, so an empty table answers false.
  if (!out || start < 0 || count < 0 || start >= n || int64_t{start} + count > n) return false;
  for (int32_t i = 0; i < count; ++i) {
    out[i] = m_rows[start + i].row;
    // The caller gets a reference of its own to each row and must release it.
    out[i]->AddRef();
  }
  return true;
}

bool TableElement::SetRows(int32_t start, ITableRow* const* rows, int32_t count) {
  if (!rows || count < 0) return false;
  // Keys are fetched and the array is checked before any lock: GetKey() calls into the row, and a
  // null entry is found while nothing has changed yet.
  std::vector<uint32_t> keys(count);
  for (int32_t i = 0; i < count; ++i) {
    if (!rows[i]) return false;
    keys[i] = rows[i]->GetKey();
  }
  Effects fx;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    std::lock_guard<std::mutex> s(m_selectionLock);
    const int64_t n = static_cast<int64_t>(m_rows.size());
    if (start < 0 || start >= n || int64_t{start} + count > n) return false;
    for (int32_t i = 0; i < count; ++i) {
      RowRecord& place = m_rows[start + i];
      const uint32_t old = place.key;
      if (m_cursor == old) m_cursor.reset();
      if (m_anchor == old) m_anchor.reset();
      auto at = std::lower_bound(m_selection.begin(), m_selection.end(), old);
      if (at != m_selection.end() && *at == old) m_selection.erase(at);
      // The old row's release waits for Carry(), as it may destroy the row and run foreign code.
      // This also keeps a row alive that is put back into its own place.
      fx.release.push_back(place.row);
      rows[i]->AddRef();
      place = RowRecord{rows[i], keys[i]};
      if (!m_cursor) m_cursor = keys[i];
      int32_t d = DisplayOfPositionLocked(start + i);
      if (d >= 0) fx.redraw.emplace_back(d, d + 1);
    }
    ++m_generation;
    fx.resort = !m_sort.empty();
  }
  Carry(&fx);
  return true;
}

bool TableElement::AddRows(ITableRow* const* rows, int32_t count) {
  return InsertRows(GetRowCount(), rows, count) != -1;
}

int32_t TableElement::InsertRows(int32_t position, ITableRow* const* rows, int32_t count) {
  if ((count > 0 && !rows) || count < 0) return -1;
  std::vector<RowRecord> made;
  made.reserve(count);
  for (int32_t i = 0; i < count; ++i) {
    if (!rows[i]) return -1;
    made.push_back(RowRecord{rows[i], rows[i]->GetKey()});
  }
  Effects fx;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    std::lock_guard<std::mutex> s(m_selectionLock);
    if (position < 0 || position > static_cast<int32_t>(m_rows.size())) return -1;
    for (RowRecord& m : made) m.row->AddRef();
    // The display order keeps its places: later positions move up by count, and the new rows are
    // shown last until the sort places them.
    if (!m_order.empty()) {
      // For example, two rows inserted at position 1 turn {2, 0, 1} into {4, 0, 3} and then into
      // {4, 0, 3, 1, 2}.
      for (int32_t& p : m_order)
        if (p >= position) p += count;
      for (int32_t i = 0; i < count; ++i) m_order.push_back(position + i);
    }
    m_rows.insert(m_rows.begin() + position, made.begin(), made.end());
    if (!m_cursor && count > 0) {
      m_cursor = made[0].key;
      m_anchor.reset();
    }
    ++m_generation;
    fx.resort = !m_sort.empty();
    fx.contentSize = true;
    // Unsorted, only the rows from position on have moved. With a display order the new rows can
    // end up anywhere, so the redraw starts at the top.
    fx.redraw.emplace_back(m_order.empty() ? position : 0, -1);
  }
  Carry(&fx);
  return position;
}

bool TableElement::RemoveRows(int32_t position, int32_t count) {
  Effects fx;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    std::lock_guard<std::mutex> s(m_selectionLock);
    const int64_t n = static_cast<int64_t>(m_rows.size());
    if (position < 0 || count < 0 || position >= n || int64_t{position} + count > n) return false;
    if (count == 0) return true;
    const int32_t firstDisplay = DisplayOfPositionLocked(position);
    bool cursorGone = !m_cursor;
    std::vector<uint32_t> removed;
    for (int32_t i = position; i < position + count; ++i) {
      const uint32_t key = m_rows[i].key;
      removed.push_back(key);
      if (m_cursor == key) cursorGone = true;
      if (m_anchor == key) m_anchor.reset();
      fx.release.push_back(m_rows[i].row);
    }
    std::sort(removed.begin(), removed.end());
    std::vector<uint32_t> kept;
    std::set_difference(m_selection.begin(), m_selection.end(), removed.begin(), removed.end(),
                        std::back_inserter(kept));
    if (kept.size() != m_selection.size()) fx.selectionChanged = true;
    m_selection = std::move(kept);
    m_rows.erase(m_rows.begin() + position, m_rows.begin() + position + count);
    if (!m_order.empty()) {
      // Dropping positions keeps the others in their sorted sequence, so no new sort is needed.
      // Removing position 1 from {3, 0, 2, 1} leaves {2, 0, 1}.
      std::vector<int32_t> order;
      order.reserve(m_rows.size());
      for (int32_t p : m_order)
        if (p < position) order.push_back(p);
        else if (p >= position + count) order.push_back(p - count);
      m_order = std::move(order);
    }
    if (cursorGone) {
      const int32_t rows = static_cast<int32_t>(m_rows.size());
      OptionalKey next;
      // RowAtLocked() reads m_order, so this must follow the renumbering above. The cursor goes to
      // the row now shown at the first removed place, or else to the last: of ten unsorted rows,
      // removing 8 and 9 moves a cursor on 9 to row 7.
      if (rows > 0) next = m_rows[RowAtLocked(std::min(firstDisplay, rows - 1))].key;
      m_cursor.reset();  // the old key has no row any more: nothing of it to redraw
      SetCursorLocked(next, &fx);
      m_anchor.reset();
    }
    ++m_generation;
    fx.contentSize = true;
    fx.redraw.emplace_back(0, -1);
  }
  Carry(&fx);
  return true;
}

bool TableElement::MoveRows(int32_t target, int32_t start, int32_t count) {
  Effects fx;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    const int64_t n = static_cast<int64_t>(m_rows.size());
    if (start < 0 || count < 0 || target < 0 || int64_t{start} + count > n || target > n) return false;
    if (target > start && target < start + count) return false;
    // target counts places as they were before the move, so the block's own rows are taken off
    // when it moves down: A B C D E F with target 5, start 1 and count 2 gives 3, and A D E B C F.
    // Either end of the block is allowed as target and changes nothing.
    if (target >= start + count) target -= count;
    std::vector<RowRecord> block(m_rows.begin() + start, m_rows.begin() + start + count);
    m_rows.erase(m_rows.begin() + start, m_rows.begin() + start + count);
    m_rows.insert(m_rows.begin() + target, block.begin(), block.end());
    if (!m_order.empty()) {
      std::iota(m_order.begin(), m_order.end(), 0);  // re-sorted below
    }
    ++m_generation;
    fx.resort = !m_sort.empty();
    fx.redraw.emplace_back(0, -1);
  }
  Carry(&fx);
  return true;
}

int32_t TableElement::IndexOfKey(uint32_t key) {
  std::lock_guard<std::mutex> r(m_rowLock);
  return PositionOfKeyLocked(key);
}

int32_t TableElement::DisplayIndexOfKey(uint32_t key) {
  std::lock_guard<std::mutex> r(m_rowLock);
  return DisplayOfKeyLocked(key);
}

bool TableElement::RemoveAllRows() {
  Effects fx;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    std::lock_guard<std::mutex> s(m_selectionLock);
    for (RowRecord& rec : m_rows) fx.release.push_back(rec.row);
    m_rows.clear();
    m_order.clear();
    if (!m_selection.empty()) fx.selectionChanged = true;
    m_selection.clear();
    EndEditLocked(&fx);
    m_cursor.reset();
    m_anchor.reset();
    ++m_generation;
    fx.contentSize = true;
    fx.redraw.emplace_back(0, -1);
  }
  Carry(&fx);
  return true;
}

bool TableElement::RowsChanged(int32_t start, int32_t count) {
  Effects fx;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    if (start < 0 || count < 0 || int64_t{start} + count > static_cast<int64_t>(m_rows.size())) return false;
    // In a sorted table the new contents may belong elsewhere, and Resort() redraws all of it. The
    // raised generation makes a sort already running discard an order based on the old contents.
    // Unsorted, positions are display places and can be redrawn directly.
    if (!m_sort.empty()) {
      ++m_generation;
      fx.resort = true;
    } else {
      fx.redraw.emplace_back(start, start + count);
    }
  }
  Carry(&fx);
  return true;
}

// ---- sorting ----

void TableElement::Resort() {
  ITable* outer = Outer();
  // Bounded: a writer that changes the rows on every round re-sorts after its own change anyway.
  for (int round = 0; round < 16; ++round) {
    std::vector<ITableRow*> rows;
    TArray<TableSortKey> keys;
    uint64_t generation;
    {
      std::lock_guard<std::mutex> r(m_rowLock);
      generation = m_generation;
      if (m_sort.empty()) {
        m_order.clear();
        break;
      }
      rows.reserve(m_rows.size());
      // Rows and columns are compared without the lock, because CompareRows() is a hook that may
      // call back into the table; the references keep them alive should they be removed meanwhile.
      for (RowRecord& rec : m_rows) {
        rec.row->AddRef();
        rows.push_back(rec.row);
      }
      for (SortKey& k : m_sort) {
        k.column->AddRef();
        keys.Append(TableSortKey{k.column, static_cast<uint8_t>(k.descending ? 1 : 0)});
      }
    }
    // The indexes start in position order and the sort is stable, so rows that compare equal stay
    // in that order. The result maps places to positions: rows C, A, B give {1, 2, 0}.
    std::vector<int32_t> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return outer->CompareRows(rows[a], rows[b], &keys) < 0; });
    for (ITableRow* row : rows) row->Release();
    for (TableSortKey& k : keys) k.column->Release();
    std::lock_guard<std::mutex> r(m_rowLock);
    // An order made from an older list could name positions that no longer exist, so it is
    // installed only if nothing changed since the snapshot; otherwise the next round starts over.
    if (generation == m_generation) {
      m_order = std::move(order);
      break;
    }
  }
  RedrawHeadings();  // the sort marks
  outer->RedrawRows(0, -1);
}

// ---- columns ----

int32_t TableElement::GetColumnCount() {
  std::lock_guard<std::mutex> r(m_rowLock);
  return static_cast<int32_t>(m_columns.size());
}

int32_t TableElement::InsertColumn(ITableColumn* column, int32_t index) {
  if (!column) return -1;
  TString<unsigned short> name;
  column->GetName(&name);
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    const int32_t count = static_cast<int32_t>(m_columns.size());
    // Negative indexes count from the end: with three columns -1 becomes 3 and appends, -4 becomes
    // 0, and -5 is refused.
    if (index < 0) index += count + 1;
    if (index < 0 || index > count) return -1;
    column->AddRef();
    m_columns.insert(m_columns.begin() + index, column);
    m_names.insert(m_names.begin() + index, name);
    m_widthsValid = false;
  }
  RedrawHeadings();
  Outer()->RedrawRows(0, -1);
  return index;
}

int32_t TableElement::RemoveColumn(int32_t index) {
  ITableColumn* gone = nullptr;
  std::vector<ITableColumn*> unsorted;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    if (index < 0 || index >= static_cast<int32_t>(m_columns.size())) return 0;
    gone = m_columns[index];
    m_columns.erase(m_columns.begin() + index);
    m_names.erase(m_names.begin() + index);
    // A sort key of a column that left the table would sort by a column nobody sees.
    for (auto at = m_sort.begin(); at != m_sort.end();)
      if (at->column == gone) {
        unsorted.push_back(at->column);
        at = m_sort.erase(at);
      } else {
        ++at;
      }
    // A sort still running with the removed column's key must not install its result.
    if (!unsorted.empty()) ++m_generation;
    m_widthsValid = false;
  }
  gone->Release();
  for (ITableColumn* c : unsorted) c->Release();
  if (!unsorted.empty()) Resort();
  RedrawHeadings();
  Outer()->RedrawRows(0, -1);
  return 1;
}

// ---- selection and cursor ----

void TableElement::GetSelectedRows(TArray<ITableRow*>* out) {
  if (!out) return;
  std::lock_guard<std::mutex> r(m_rowLock);
  std::lock_guard<std::mutex> s(m_selectionLock);
  // Rows come in ascending key order, not as displayed. SetSelectedRows() does not check its keys
  // against the table, so a selected key can lack a row; it gives a null entry, which callers must
  // expect.
  for (uint32_t key : m_selection) {
    int32_t p = PositionOfKeyLocked(key);
    ITableRow* row = p < 0 ? nullptr : m_rows[p].row;
    if (row) row->AddRef();
    out->Append(row);
  }
}

void TableElement::GetSelectedKeys(TArray<uint32_t>* out) {
  if (!out) return;
  std::lock_guard<std::mutex> s(m_selectionLock);
  for (uint32_t key : m_selection) out->Append(key);
}

bool TableElement::SetSelectedRows(const TArray<ITableRow*>& rows) {
  std::vector<uint32_t> keys;
  for (ITableRow* row : rows)
    if (row) keys.push_back(row->GetKey());
  Effects fx;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    std::lock_guard<std::mutex> s(m_selectionLock);
    SetSelectionLocked(std::move(keys), &fx);
  }
  Carry(&fx);
  return true;
}

bool TableElement::SetSelectedKeys(const TArray<uint32_t>& keys) {
  Effects fx;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    // One unknown key refuses the whole call before the selection is touched.
    for (uint32_t key : keys)
      if (PositionOfKeyLocked(key) < 0) return false;
    std::lock_guard<std::mutex> s(m_selectionLock);
    SetSelectionLocked(std::vector<uint32_t>(keys.begin(), keys.end()), &fx);
  }
  Carry(&fx);
  return true;
}

void TableElement::GetCursorRow(ITableRow** out) {
  if (!out) return;
  *out = nullptr;
  std::lock_guard<std::mutex> r(m_rowLock);
  std::lock_guard<std::mutex> s(m_selectionLock);
  if (!m_cursor) return;
  int32_t p = PositionOfKeyLocked(*m_cursor);
  if (p < 0) return;
  *out = m_rows[p].row;
  (*out)->AddRef();
}

uint32_t TableElement::GetCursorKey() {
  std::lock_guard<std::mutex> s(m_selectionLock);
  return m_cursor.value_or(0);
}

bool TableElement::SetCursorRow(ITableRow* row) {
  OptionalKey key;
  if (row) key = row->GetKey();
  Effects fx;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    std::lock_guard<std::mutex> s(m_selectionLock);
    SetCursorLocked(key, &fx);
    // Dropping the anchor lets the next shift click start from the new cursor; SetCursorKey()
    // keeps the anchor instead.
    m_anchor.reset();
  }
  Carry(&fx);
  return true;
}

bool TableElement::SetCursorKey(uint32_t key) {
  Effects fx;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    if (PositionOfKeyLocked(key) < 0) return false;
    std::lock_guard<std::mutex> s(m_selectionLock);
    SetCursorLocked(key, &fx);
  }
  Carry(&fx);
  return true;
}

// ---- geometry and redrawing ----

int32_t TableElement::ContentWidth() {
  TPoint size{0, 0};
  QueryInfo(kInfoContentSize, &size, sizeof size);
  return size.x;
}

bool TableElement::GetRowRect(int32_t index, TRect* out) {
  if (!out) return true;
  if (index == -1) index = GetRowCount() - 1;
  // Coordinates are the table's, with the headings above the rows: a heading height of 20 and a
  // row height of 16 put row 2 at 52 to 68.
  const int32_t cell = m_cellHeight, top = m_headerHeight + index * cell;
  *out = TRect{0, top, ContentWidth(), top + cell};
  return true;
}

void TableElement::RedrawBand(const TRect& rect) {
  // The width timer coalesces the width computations that many redraws would ask for.
  HandleEvent(kEventTimer, 0, 0, reinterpret_cast<void*>(kWidthTimer), nullptr, 0, 0);
  InvalidateWindows(rect);
}

void TableElement::InvalidateWindows(const TRect& rect) {
  IElement* headings = m_headings;
  IElement* contents = m_contents;
  const int32_t header = m_headerHeight;
  for (IElement* window : {headings, contents}) {
    if (!window) continue;
    void* made = nullptr;
    if (CreateInTovrin(CLSID_Tovrin, IID_Region, &made, nullptr) != kOk || !made) return;
    IRegion* region = static_cast<IRegion*>(made);
    TRect r = rect;
    bool whole = false;
    if (window == contents) {
      // The contents window starts below the headings, so their height comes off: a band from 52
      // to 68 under headings of 20 becomes 32 to 48.
      r.top -= header;
      r.bottom -= header;
      // The band is in the contents' content coordinates. The painter places a region given to a
      // scrolled element by its scroll offset but clips the pass where the element shows it, so a
      // band of a scrolled contents window would be painted in the wrong place: there the whole
      // visible part is asked for instead (exact while unscrolled, where both agree).
      TPoint offset{0, 0};
      contents->QueryInfo(kInfoContentOffset, &offset, sizeof offset);
      whole = offset.x != 0 || offset.y != 0;
    }
    region->SetRect(r.left, r.top, r.right, r.bottom);
    StepData data{0, whole ? nullptr : region};
    window->HandleEvent(kEventInvalidate, 0, 0, &data, nullptr, 0, 0);
    region->Release();
  }
}

void TableElement::RedrawHeadings() { RedrawBand(TRect{0, 0, ContentWidth(), m_headerHeight}); }

bool TableElement::RedrawRows(int32_t start, int32_t end) {
  const int32_t rows = GetRowCount();
  if (end == -1 || end > rows) end = rows;
  if (start < 0) start = 0;
  // An empty range redraws nothing, except on an empty table, where a band at least one row high
  // is used so that what was there gets painted over.
  if (end <= start && !(rows == 0 && start == 0)) return true;
  const int32_t cell = m_cellHeight, header = m_headerHeight;
  TRect band{0, header + start * cell, ContentWidth(), header + std::max(end, start + (rows == 0)) * cell};
  if (rows == 0 || end == rows) {
    // Rows that went away leave their place to be painted over by the background.
    TPoint size{0, 0};
    if (m_contents) m_contents->QueryInfo(kInfoContentSize, &size, sizeof size);
    band.bottom = std::max(band.bottom, header + size.y);
  }
  RedrawBand(band);
  return true;
}

bool TableElement::RedrawRow(ITableRow* row) {
  if (!row) return false;
  int32_t d = Outer()->DisplayIndexOfKey(row->GetKey());
  return d >= 0 && Outer()->RedrawRows(d, d + 1);
}

bool TableElement::InvalidateRows(const TArray<ITableRow*>& rows) {
  std::vector<uint32_t> keys;
  for (ITableRow* row : rows) {
    if (!row) return false;
    keys.push_back(row->GetKey());
  }
  // A null row refused the call above before anything was redrawn, but an unknown key ends it here
  // after the rows ahead of it were done.
  for (uint32_t key : keys) {
    int32_t d = Outer()->DisplayIndexOfKey(key);
    if (d < 0) return false;
    Outer()->RedrawRows(d, d + 1);
  }
  return true;
}

bool TableElement::EnsureRowVisible(uint32_t key) {
  const int32_t i = Outer()->DisplayIndexOfKey(key);
  if (i < 0 || !m_contents) return i >= 0;
  TPoint size{0, 0}, offset{0, 0};
  m_contents->QueryInfo(kInfoSize, &size, sizeof size);
  m_contents->QueryInfo(kInfoContentOffset, &offset, sizeof offset);
  const int32_t cell = m_cellHeight;
  // Scrolls by the least needed: with rows of 16 and 100 visible, row 9 ends at 160, so an offset
  // of 0 becomes 60; row 3 starts at 48, so from 60 it goes back to 48.
  if (offset.y < (i + 1) * cell - size.y) ScrollContentTo(m_contents, offset.x, (i + 1) * cell - size.y, this);
  else if (i * cell < offset.y) ScrollContentTo(m_contents, offset.x, i * cell, this);
  return true;
}

bool TableElement::ScrollToRow(uint32_t key, bool bottom) {
  const int32_t i = Outer()->DisplayIndexOfKey(key);
  if (i < 0) return false;
  if (!m_contents) return true;
  TPoint size{0, 0}, offset{0, 0};
  m_contents->QueryInfo(kInfoSize, &size, sizeof size);
  m_contents->QueryInfo(kInfoContentOffset, &offset, sizeof offset);
  int32_t y = i * m_cellHeight;
  if (bottom) {
    y = (i + 1) * m_cellHeight - size.y;
    // A row near the start cannot reach the bottom edge: row 3 with rows of 16 and 100 visible
    // gives 64 - 100 = -36, which becomes 0.
    if (y < 1) y = 0;
  }
  ScrollContentTo(m_contents, offset.x, y, this);
  return true;
}

void TableElement::UpdateContentSize() {
  if (!m_contents) return;
  TPoint size{0, 0};
  m_contents->QueryInfo(kInfoSize, &size, sizeof size);
  ElementChange change{};
  // The content is made as wide as the visible part, so it can outgrow the window only downwards.
  change.start.contentWidth = change.target.contentWidth = size.x;
  change.start.contentHeight = change.target.contentHeight = m_cellHeight * GetRowCount();
  m_contents->HandleEvent(kChangeContentSize, 0, 0, &change, this, kCancelSameSource, 0);
}

// ---- widths ----

void TableElement::InvalidateWidths() {
  std::lock_guard<std::mutex> r(m_rowLock);
  m_widthsValid = false;
}

std::vector<int32_t> TableElement::ColumnWidths() {
  // Sizing is asked of the columns outside the lock; the widths are installed under it.
  std::vector<ITableColumn*> columns;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    if (m_widthsValid) return m_widths;
    for (ITableColumn* c : m_columns) {
      // The reference keeps a column alive if it is removed while it is being asked for its
      // sizing.
      c->AddRef();
      columns.push_back(c);
    }
  }
  std::vector<table::ColumnSizing> sizing;
  std::vector<TString<unsigned short>> names(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    table::ColumnSizing s{0, 0, 0x7FFFFFFF};
    columns[i]->GetSizing(&s.weight, &s.minimum, &s.maximum);
    columns[i]->GetName(&names[i]);
    sizing.push_back(s);
  }
  std::vector<int32_t> widths = table::ComputeWidths(sizing, ContentWidth());
  bool changed = false;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    // Widths are kept only if no other call installed some first and the columns are still the
    // same in the same order; otherwise they serve this caller alone.
    if (!m_widthsValid && m_columns == columns) {
      changed = m_widths != widths;
      m_widths = widths;
      m_names = std::move(names);
      m_widthsValid = true;
    }
  }
  for (ITableColumn* c : columns) c->Release();
  if (changed) {
    // New widths move every column edge: both windows again (no width timer: they are valid now).
    TPoint content{0, 0};
    if (m_contents) m_contents->QueryInfo(kInfoContentSize, &content, sizeof content);
    InvalidateWindows(TRect{0, 0, ContentWidth(), m_headerHeight + content.y});
  }
  return widths;
}
