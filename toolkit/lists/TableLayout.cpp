// The table's drawing through its hooks and its column layout in the preference store.
#include <algorithm>
#include <cmath>

#include "framework/foundation/TextCompare.h"
#include "ioworks/prefs/IPrefs.h"
#include "toolkit/lists/TableElement.h"

namespace {

// The preference calls take 16-bit text as unsigned short, a type distinct from char16_t, so the
// literal is viewed through a cast; nothing is copied.
const unsigned short* Wide(const char16_t* text) { return reinterpret_cast<const unsigned short*>(text); }

// Compares unit by unit after case folding, so "Name" matches "NAME". Names of different lengths
// are refused before any unit is read, which also keeps b's index in range.
bool SameName(const TString<unsigned short>& a, const TString<unsigned short>& b) {
  if (a.Length() != b.Length()) return false;
  for (int i = 0; i < a.Length(); ++i)
    if (FoldTextCase(a.Chars()[i]) != FoldTextCase(b.Chars()[i])) return false;
  return true;
}

// A stored size the widths can be made from: a finite, positive share.
bool UsableSize(double size) { return std::isfinite(size) && size > 0; }

}  // namespace

// Stores two parallel lists in the current column order: entry i of the sizes belongs to entry i
// of the names. LoadColumns relies on this pairing.
bool TableElement::SaveColumns(IPrefs* prefs) {
  if (!prefs) return false;
  std::vector<ITableColumn*> columns;
  {
    // The lock covers only the copying. The reference taken on each column keeps it alive while
    // GetName and GetSizing run without the lock.
    std::lock_guard<std::mutex> r(m_rowLock);
    for (ITableColumn* c : m_columns) {
      c->AddRef();
      columns.push_back(c);
    }
  }
  StringArray<unsigned short> names;
  TArray<double> sizes;
  for (ITableColumn* c : columns) {
    TString<unsigned short> name;
    c->GetName(&name);
    double weight = 0;
    int32_t lo = 0, hi = 0;
    c->GetSizing(&weight, &lo, &hi);
    names.Append(name);
    sizes.Append(weight);
    c->Release();
  }
  // Both lists are written even when the first write fails, and only two zero results count as
  // success.
  const bool namesStored = prefs->SetStringWList(Wide(u"ColumnNames"), names) == 0;
  const bool sizesStored = prefs->SetDoubleList(Wide(u"ColumnSizes"), sizes) == 0;
  return namesStored && sizesStored;
}

// Every stored name is matched and every size checked before anything changes: a layout that does
// not fit the table leaves it as it was.
bool TableElement::LoadColumns(IPrefs* prefs) {
  if (!prefs) return false;
  StringArray<unsigned short> names;
  TArray<double> sizes;
  if (prefs->GetStringWList(Wide(u"ColumnNames"), names) != 0) return false;
  if (prefs->GetDoubleList(Wide(u"ColumnSizes"), sizes) != 0) return false;
  // Names and sizes are paired by index, so lists of unequal length cannot be read as a layout.
  if (names.Count() != sizes.Count()) return false;
  double total = 0;
  for (double s : sizes) {
    if (!UsableSize(s)) return false;
    total += s;
  }
  // Finite sizes can still add up to infinity, and two empty lists add up to 0. Both are refused
  // here, before the total is used as a divisor.
  if (!UsableSize(total)) return false;
  std::vector<ITableColumn*> columns;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    for (ITableColumn* c : m_columns) {
      c->AddRef();
      columns.push_back(c);
    }
  }
  std::vector<ITableColumn*> placed;
  // With equal counts, and each column usable once, a full match makes placed a reordering of
  // columns with none missing or repeated.
  bool matched = static_cast<int32_t>(columns.size()) == names.Count();
  if (matched) {
    std::vector<TString<unsigned short>> own(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) columns[i]->GetName(&own[i]);
    // Lets columns share a name: each stored name takes the first unused column that matches, so
    // two columns called "Size" are placed in their present order. For a table A, B, C and stored
    // names C, A, B, placed becomes C, A, B.
    std::vector<bool> used(columns.size(), false);
    for (const TString<unsigned short>& name : names) {
      size_t i = 0;
      while (i < columns.size() && (used[i] || !SameName(own[i], name))) ++i;
      if (i == columns.size()) {
        matched = false;
        break;
      }
      used[i] = true;
      placed.push_back(columns[i]);
    }
  }
  if (matched) {
    // The lock was free while the names were read, so the columns may have been changed meanwhile.
    // The references still held keep the compared addresses from being reused by new columns.
    std::lock_guard<std::mutex> r(m_rowLock);
    // Installed only over the columns the layout was matched against.
    matched = m_columns == columns;
    if (matched) {
      // The same pointers in another order, so no reference counts change.
      m_columns = placed;
      // Cached names are indexed by column position and would now label the wrong columns. They
      // are blanked here, and the widths are marked stale along with them.
      m_names.clear();
      m_names.resize(m_columns.size());
      m_widthsValid = false;
    }
  }
  // Dividing by the total turns the sizes into shares that add up to 1: stored sizes 100 and 300
  // become 0.25 and 0.75. SetWeight runs outside the lock, on columns the references from above
  // still hold.
  if (matched)
    for (size_t i = 0; i < placed.size(); ++i) placed[i]->SetWeight(sizes[static_cast<int>(i)] / total);
  // Runs for a refused layout too, since the references were taken before matching began.
  for (ITableColumn* c : columns) c->Release();
  if (matched) {
    ColumnWidths();  // names and widths afresh
    RedrawHeadings();
    Outer()->RedrawRows(0, -1);
  }
  return matched;
}

// ---- drawing ----

std::vector<TableElement::ColumnView> TableElement::ColumnViewsLocked(const std::vector<int32_t>& widths) const {
  // Needs m_rowLock held. Each view carries a reference to its column, which the caller must
  // release after drawing.
  std::vector<ColumnView> columns;
  int32_t x = 0;
  // The widths were computed before the lock was taken and may be fewer or more than the columns,
  // so the shorter list ends the loop. A missing cached name becomes an empty one.
  for (size_t i = 0; i < m_columns.size() && i < widths.size(); ++i) {
    ColumnView v{m_columns[i], m_names.size() > i ? m_names[i] : TString<unsigned short>(), x, x + widths[i], 0,
                 false};
    for (size_t k = 0; k < m_sort.size(); ++k)
      if (m_sort[k].column == v.column) {
        // Counts from 1, leaving 0 for a column that takes no part in the sort.
        v.sortPosition = static_cast<int32_t>(k + 1);
        v.descending = m_sort[k].descending;
      }
    v.column->AddRef();
    columns.push_back(v);
    // Each column starts where the previous one ends: widths 80 and 120 give 0 to 80 and 80 to
    // 200.
    x += widths[i];
  }
  return columns;
}

// Copies what it needs under the lock and draws after releasing it, so the columns' drawing code
// never runs with m_rowLock held by this method.
bool TableElement::DrawHeadings(ISurface* surface) {
  ITable* outer = Outer();
  std::vector<int32_t> widths = ColumnWidths();
  std::vector<ColumnView> columns;
  TPoint content{0, 0};
  if (m_contents) m_contents->QueryInfo(kInfoContentSize, &content, sizeof content);
  const int32_t header = m_headerHeight;
  TRect marker{0, 0, 0, 0};
  bool marked = false;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    columns = ColumnViewsLocked(widths);
    marked = ColumnMarkerLocked(widths, content.y, &marker);
  }
  TPoint size{0, 0};
  QueryInfo(kInfoSize, &size, sizeof size);
  const TRect strip{0, 0, size.x, header};
  bool drew = outer->DrawHeadingsBackground(surface, &strip);
  for (size_t i = 0; i < columns.size(); ++i) {
    const ColumnView& v = columns[i];
    // The cell is the heading alone; whole runs on down through the full content height.
    const TRect cell{v.left, 0, v.right, header}, whole{v.left, 0, v.right, content.y + header};
    const int32_t index = static_cast<int32_t>(i);
    // The |= operator does not short-circuit, so every hook is called even after one has drawn.
    drew |= v.column->DrawColumnBackground(surface, &cell, &whole, index, v.sortPosition, v.descending);
    drew |= v.column->DrawHeading(surface, &cell, &whole, index, v.sortPosition, v.descending);
    v.column->Release();
  }
  // The marker is measured from the top of the headings. DrawContentsBand draws the part below
  // them.
  if (marked && marker.top < header) outer->DrawColumnDragMarker(surface, &marker);
  return drew;
}

bool TableElement::DrawContents(ISurface* surface) {
  TPoint content{0, 0}, offset{0, 0}, view{0, 0};
  if (m_contents) {
    m_contents->QueryInfo(kInfoContentSize, &content, sizeof content);
    m_contents->QueryInfo(kInfoContentOffset, &offset, sizeof offset);
    m_contents->QueryInfo(kInfoSize, &view, sizeof view);
  }
  return DrawContentsBand(surface, content, offset.y, view.y);
}

// Draws the rows meeting the band from top to top + height, in content coordinates where row 0
// starts at 0. State is copied under the two locks, one after the other and never nested, and
// drawing follows without them.
bool TableElement::DrawContentsBand(ISurface* surface, TPoint content, int32_t top, int32_t height) {
  ITable* outer = Outer();
  std::vector<int32_t> widths = ColumnWidths();
  OptionalKey cursor;
  std::vector<uint32_t> selection;
  ITableRow* editRow = nullptr;
  int32_t editColumn = -1;
  {
    std::lock_guard<std::mutex> s(m_selectionLock);
    cursor = m_cursor;
    selection = m_selection;
    editRow = m_editRow;  // compared only, never called
    editColumn = m_editColumn;
  }
  const int32_t cell = m_cellHeight, header = m_headerHeight;
  struct RowView {
    ITableRow* row;  // counted
    int32_t position, top;
    uint32_t state;
  };
  std::vector<ColumnView> columns;
  std::vector<RowView> rows;
  TRect marker{0, 0, 0, 0}, columnMarker{0, 0, 0, 0};
  bool dropMarker = false, columnMarked = false;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    columns = ColumnViewsLocked(widths);
    // Only the rows that meet the visible band are asked to draw.
    const int32_t count = static_cast<int32_t>(m_rows.size());
    // First rounds down and last rounds up, so partly visible rows are included. With cell 20, top
    // 30 and height 50, first is 1 and last is 99 / 20 = 4: rows 1 to 3, covering 20 to 80.
    const int32_t first = std::max(0, top / cell), last = std::min(count, (top + height + cell - 1) / cell);
    for (int32_t d = first; d < last; ++d) {
      // The place on screen, d, sets where the row is drawn; position is its index in m_rows and
      // is what the row's hooks receive.
      const int32_t position = RowAtLocked(d);
      const RowRecord& rec = m_rows[position];
      uint32_t state = cursor == rec.key ? uint32_t{kRowCursor} : 0u;
      // The binary search needs m_selection to be sorted by key.
      if (std::binary_search(selection.begin(), selection.end(), rec.key)) state |= kRowSelected;
      rec.row->AddRef();
      rows.push_back(RowView{rec.row, position, d * cell, state});
    }
    columnMarked = ColumnMarkerLocked(widths, content.y, &columnMarker);
    if (m_rowDrag && m_dropPosition >= 0) {
      dropMarker = true;
      const int32_t y = m_dropPosition * cell;
      // Eight pixels centred on the boundary above the drop position: position 3 with cell 20
      // gives 56 to 64.
      marker = TRect{0, y - 4, content.x, y + 4};
    }
  }
  const TRect background{0, 0, content.x, content.y + header};
  bool drew = outer->DrawContentsBackground(surface, &background);
  for (size_t i = 0; i < columns.size(); ++i) {
    const ColumnView& v = columns[i];
    const TRect top{v.left, 0, v.right, cell}, whole{v.left, 0, v.right, content.y + header};
    drew |= v.column->DrawColumnBackground(surface, &top, &whole, static_cast<int32_t>(i), v.sortPosition,
                                           v.descending);
  }
  for (RowView& row : rows) {
    const TRect band{0, row.top, content.x, row.top + cell};
    drew |= row.row->DrawRowBackground(surface, &band, row.position, row.state);
    for (size_t i = 0; i < columns.size(); ++i) {
      // The cell being edited is left out, though the row's background is still painted beneath
      // it.
      if (row.row == editRow && static_cast<int32_t>(i) == editColumn) continue;
      const TRect c{columns[i].left, row.top, columns[i].right, row.top + cell};
      drew |= row.row->DrawCell(columns[i].name, surface, &c, row.position, row.state);
    }
    row.row->Release();
  }
  for (ColumnView& v : columns) v.column->Release();
  // Markers come after the rows so that cells do not paint over them.
  if (dropMarker) outer->DrawRowDropMarker(surface, &marker);
  if (columnMarked) {
    // Moves the marker from table to content coordinates: with a header of 24, 0 to 224 becomes
    // -24 to 200. One that ends within the headings has no part here and is skipped.
    const TRect below{columnMarker.left, columnMarker.top - header, columnMarker.right, columnMarker.bottom - header};
    if (below.bottom > below.top) outer->DrawColumnDragMarker(surface, &below);
  }
  return drew;
}
