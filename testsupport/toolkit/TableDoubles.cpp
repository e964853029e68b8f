/*
 * Paints rows, cells and headings as flat rectangles, so a test can tell from pixels what was
 * drawn and where, and records the calls a table makes to its hooks. CompareRows sorts by the same
 * row values that DrawCell shows as bars. Column sizing and the recorded calls are each guarded by
 * their own object's lock.
 */
#include "testsupport/toolkit/TableDoubles.h"

#include <algorithm>

#include "surface/ISurface.h"

namespace testsupport {

namespace {

// Fills the rectangle with an opaque colour (copied, all four channels).
bool Fill(ISurface* surface, const TRect& r, uint32_t colour) {
  if (!surface) return false;
  const TRectF f{static_cast<double>(r.left), static_cast<double>(r.top), static_cast<double>(r.right),
                 static_cast<double>(r.bottom)};
  return surface->FillRect(&f, colour, 0xF, 0, 256, false, nullptr);
}

}  // namespace

// Rows alternate two greys; the selection is blue, the cursor row red (dark red when selected too).
bool TestRow::DrawRowBackground(ISurface* surface, const TRect* rect, int32_t position, uint32_t state) {
  ++m_drawn;
  // Bit 0 of state means selected and bit 1 the cursor row, so 3 picks the dark red; the mask
  // below keeps the index within the four entries.
  const uint32_t colours[4] = {position % 2 ? 0xFFD0D0D0u : 0xFFE8E8E8u, 0xFF3060C0u, 0xFFE04040u, 0xFF902020u};
  return Fill(surface, *rect, colours[state & 3]);
}

// A cell shows its value as a dark bar of that many pixels from its left edge.
bool TestRow::DrawCell(const TString<unsigned short>& column, ISurface* surface, const TRect* rect, int32_t,
                       uint32_t) {
  const int32_t value = Value(Narrow(column));
  if (value <= 0) return false;
  // With left 10 and right 60, a value of 30 gives a bar from 12 to 42, while 100 is cut at 58 to
  // stay inside the cell.
  return Fill(surface, TRect{rect->left + 2, rect->top + 5, std::min(rect->right - 2, rect->left + 2 + value),
                             rect->bottom - 5},
              0xFF202020u);
}

// A heading is a mid grey with a dark line on its right; the primary sort column's is green.
bool TestColumn::DrawHeading(ISurface* surface, const TRect* heading, const TRect*, int32_t, int32_t sortPosition,
                             bool) {
  Fill(surface, *heading, sortPosition == 1 ? 0xFF40A040u : 0xFF909090u);
  // Drawn second, or the background would cover it.
  return Fill(surface, TRect{heading->right - 1, heading->top, heading->right, heading->bottom}, 0xFF303030u);
}

int32_t TestRow::Value(const std::string& column) const {
  auto at = m_values.find(column);
  // A column without a value counts as 0: it shows no bar and sorts as 0.
  return at == m_values.end() ? 0 : at->second;
}

void TestColumn::GetSizing(double* weight, int32_t* minimum, int32_t* maximum) {
  std::lock_guard<std::mutex> l(m_lock);
  *weight = m_weight;
  *minimum = m_minimum;
  *maximum = m_maximum;
}

void TestColumn::SetWeight(double weight) {
  std::lock_guard<std::mutex> l(m_lock);
  m_weight = weight;
}

double TestColumn::Weight() {
  std::lock_guard<std::mutex> l(m_lock);
  return m_weight;
}

void RecordingTable::SetHookProbe(std::function<void()> probe) {
  std::lock_guard<std::mutex> l(m_lock);
  m_probe = std::move(probe);
}

void RecordingTable::CursorChanged(uint32_t key) {
  std::function<void()> probe;
  {
    std::lock_guard<std::mutex> l(m_lock);
    probe = m_probe;
    m_hooks.push_back("cursor " + std::to_string(key));
  }
  // Called on a copy after the lock is released, since a probe that reads Hooks would otherwise
  // lock the same non-recursive mutex again. Its entry is already listed by then.
  if (probe) probe();
}

void RecordingTable::SelectionChanged() {
  std::function<void()> probe;
  {
    std::lock_guard<std::mutex> l(m_lock);
    probe = m_probe;
    m_hooks.push_back("selection");
  }
  if (probe) probe();
}

int32_t RecordingTable::CompareRows(ITableRow* a, ITableRow* b, const TArray<TableSortKey>* keys) {
  for (const TableSortKey& k : *keys) {
    TString<unsigned short> name;
    k.column->GetName(&name);
    const std::string column = Narrow(name);
    const int32_t va = static_cast<TestRow*>(a)->Value(column), vb = static_cast<TestRow*>(b)->Value(column);
    // The first key that differs decides. Values 3 and 7 give -1, and descending turns that into
    // 1, putting the 7 first.
    if (va != vb) return (va < vb ? -1 : 1) * (k.descending ? -1 : 1);
  }
  return 0;
}

void RecordingTable::DropRows(const TArray<ITableRow*>& rows, ITableRow* after) {
  std::vector<uint32_t> keys;
  for (ITableRow* r : rows) keys.push_back(r->GetKey());
  std::lock_guard<std::mutex> l(m_lock);
  // Keys are unsigned 32-bit values widened to 64 bits, so -1 for a null row can't equal a real
  // key.
  m_drops.emplace_back(keys, after ? int64_t{after->GetKey()} : -1);
}

std::vector<std::string> RecordingTable::Hooks() {
  std::lock_guard<std::mutex> l(m_lock);
  return m_hooks;
}

void RecordingTable::ClearHooks() {
  std::lock_guard<std::mutex> l(m_lock);
  m_hooks.clear();
}

std::vector<std::pair<std::vector<uint32_t>, int64_t>> RecordingTable::Drops() {
  std::lock_guard<std::mutex> l(m_lock);
  return m_drops;
}

}  // namespace testsupport
