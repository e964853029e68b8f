// The table's notifications, keys, pointer handling and hover scrolling.
#include <algorithm>
#include <cmath>
#include <functional>
#include <new>

#include "platform/MilliClock.h"
#include "toolkit/IWindow.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/loop/Toolkit.h"
#include "toolkit/element/Scrolling.h"
#include "toolkit/lists/TableElement.h"
#include "toolkit/lists/TableWindows.h"

namespace {

// These are the Windows virtual-key numbers, compared with the key that KeyInput receives for a
// key-down.
enum VirtualKey : int32_t {
  kVkPageUp = 33,
  kVkPageDown = 34,
  kVkEnd = 35,
  kVkHome = 36,
  kVkUp = 38,
  kVkDown = 40,
  kVkF2 = 113,
};
constexpr int32_t kSelectAllCharacter = 1;  // Control+A typed
constexpr int32_t kBoundaryReach = 4;       // a boundary is hit within 3 pixels
constexpr int32_t kDragDistance = 4;        // a press becomes a drag beyond this
constexpr int32_t kWheelStep = 5;
constexpr int32_t kDropMargin = 10;  // a row drag drops nothing this far outside the contents

// The kInput bits sit above kModifierShift in both the pointer mode and the key flags, so one
// shift serves KeyInput and PointerInput alike.
uint32_t Modifiers(uint32_t mode) { return mode >> kModifierShift; }

// An integer property is stored in the pointer value itself, so nothing is dereferenced. A missing
// property or one of another type gives the fallback.
int32_t IntegerProperty(IElement* e, const char* name, int32_t fallback) {
  int32_t type = 0;
  void* v = e->GetProperty(name, &type, true, false);
  return type == kPropertyInteger ? static_cast<int32_t>(reinterpret_cast<intptr_t>(v)) : fallback;
}

// Attaches a child of the table: the whole width, anchored at the top (headings) or on all sides.
bool AttachWindow(IElement* child, IElement* parent, TRect rect, const double (&fractions)[4], uint32_t flags,
                  const char* name) {
  ElementEvent record{};
  record.parent = parent;
  record.rect = rect;
  std::copy(std::begin(fractions), std::end(fractions), record.fractions);
  record.flags = flags | kFlagShownRequested | kFlagVisible;
  record.attachFlags = 3;
  record.name.AssignA(name);
  return child->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0);
}

}  // namespace

// A miss stays 0. Adding the focus bit to a miss would turn it into a hit, so the bit is joined to
// nonzero codes alone.
uint32_t TableElement::HitTest(const TPoint* point) {
  uint32_t code = ElementBase::HitTest(point);
  return code ? code | kModeInputFocus : code;
}

// The table does its own part first and then passes the code on to the base class, so changes made
// here to the record behind value are in place when the base sees it.
int32_t TableElement::Notify(int32_t code, intptr_t value) {
  switch (code) {
    case kNotifyInserted: {
      auto* record = reinterpret_cast<ElementEvent*>(value);
      if (record) record->flags |= kFlagTakesFocus;
      // Pointer state left from an earlier stay in a window is cleared here, since the matching
      // button-up may never have arrived.
      m_pressed = false;
      m_selectDrag = 0;
      {
        // Wherever this file holds both locks, m_rowLock is taken before m_selectionLock. Taking
        // them the other way round in new code could deadlock.
        std::lock_guard<std::mutex> r(m_rowLock);
        std::lock_guard<std::mutex> s(m_selectionLock);
        m_resize.reset();
        m_dropPosition = -1;
        m_rowDrag = false;
        m_widthsValid = false;
        if (m_rows.empty()) m_cursor.reset();
        else m_cursor = m_rows[0].key;
        m_anchor.reset();
      }
      // The cell height is a divisor in the row arithmetic, so it is kept at 1 or more. The
      // heading height is only added and subtracted and may be 0, which leaves no heading strip.
      m_cellHeight = std::max(1, IntegerProperty(this, "cellheight", 16));
      m_headerHeight = std::max(0, IntegerProperty(this, "headerheight", 16));
      break;
    }
    case kNotifyAttached:
      // The children attach once the table is in its window (their parent must be there first).
      if (!m_headings) HandOutElement<TableWindow, IElement>(reinterpret_cast<void**>(&m_headings), this,
                                                             TableWindow::Part::kHeadings);
      if (!m_contents) HandOutElement<TableWindow, IElement>(reinterpret_cast<void**>(&m_contents), this,
                                                             TableWindow::Part::kContents);
      if (m_headings)
        AttachWindow(m_headings, this, TRect{0, 0, 0, m_headerHeight}, {0, 0, 1.0, 0}, Outer()->GetHeadingsMode(),
                     "TableHeadingsWindow");
      // The contents start below the headings and follow the table's right and bottom edges. In a
      // table 300 wide and 200 high with a heading height of 16 they cover y from 16 to 200.
      if (m_contents)
        AttachWindow(m_contents, this, TRect{0, m_headerHeight, 0, 0}, {0, 0, 1.0, 1.0},
                     Outer()->GetContentsMode() | kFlagContentRelative, "TableContentsWindow");
      SetProperty("hoverscrollspeed", reinterpret_cast<void*>(intptr_t{50}), kPropertyInteger);
      SetProperty("hoverscrollwait", reinterpret_cast<void*>(intptr_t{500}), kPropertyInteger);
      SetProperty("hoverscrollwindow", m_contents, kPropertyObject);
      UpdateContentSize();
      InvalidateWidths();
      ColumnWidths();
      break;
    case kNotifyStep: {
      const auto* g = reinterpret_cast<const ElementGeometry*>(value);
      if (g && m_contents) {
        InvalidateWidths();
        UpdateContentSize();
      }
      break;
    }
    case kNotifyDetached:
      InvalidateWidths();
      SetProperty("hoverscrollwindow", nullptr, kPropertyObject);
      break;
    case kNotifyDoubleClick: {
      const auto* p = reinterpret_cast<const TPoint*>(value);
      // The boundary test comes first and looks at x alone, so a double click near a column
      // boundary fits the column even when it lands on a row, and the row is not activated.
      const int32_t boundary = p ? BoundaryNear(p->x) : -1;
      if (boundary >= 0) FitColumn(boundary);
      // The unshifted p.y decides whether the point is below the headings, because q already
      // includes the scroll offset. With heading and cell heights of 16 and a scroll offset of
      // 100, p.y = 20 gives q.y = 120 and display row 104 / 16 = 6.
      if (p && boundary < 0 && p->y >= m_headerHeight) {
        const TPoint q = RowPoint(*p);
        ITableRow* row = nullptr;
        {
          std::lock_guard<std::mutex> r(m_rowLock);
          const int32_t d = (q.y - m_headerHeight) / m_cellHeight;
          if (d >= 0 && d < static_cast<int32_t>(m_rows.size())) {
            row = m_rows[RowAtLocked(d)].row;
            // The row is counted under the lock and activated after it is released. Activate runs
            // the row's own code, which could call back into the table and would block on a mutex
            // still held.
            row->AddRef();
          }
        }
        if (row) {
          row->Activate();
          row->Release();
        }
      }
      break;
    }
    default:
      break;
  }
  return ElementBase::Notify(code, value);
}

// Two timers arrive here, told apart by their data. The width timer recomputes the column widths
// at once, while the hover timer only posts a pass to the toolkit loop, where HoverPass then runs.
void TableElement::OnTimer(const TimerRecord* timer) {
  if (timer && timer->data == kWidthTimer) ColumnWidths();
  if (timer && timer->data == kHoverTimer) PostToGui(GuiWork::kHoverPass);
  ElementBase::OnTimer(timer);
}

// ---- keys ----

int32_t TableElement::KeyInput(int32_t kind, uint32_t flags, int32_t key) {
  const uint32_t modifiers = Modifiers(flags);
  if (kind == kKeyDown) {
    switch (key) {
      case kVkUp:
      case kVkDown:
      case kVkPageUp:
      case kVkPageDown:
      case kVkHome:
      case kVkEnd:
        // Returning here keeps the cursor keys from the base class, as the wheel cases do. F2 and
        // Control+A do their work and still go on to the base.
        return KeyMove(key, modifiers);
      // Wheel turns arrive as key codes. They scroll the contents by kWheelStep and leave cursor
      // and selection alone.
      case kWheelAway:
      case kWheelToward:
        ScrollContentBy(m_contents, 0, key == kWheelAway ? -kWheelStep : kWheelStep, this);
        return 1;
      case kVkF2:
        KeyEdit();
        break;
      default:
        break;
    }
  } else if (kind == kKeyCharacter && key == kSelectAllCharacter) {
    // Effects gathers what must follow a change made under the locks. Carry is called once the
    // inner block has released them, and this pattern repeats throughout the file.
    Effects fx;
    {
      std::lock_guard<std::mutex> r(m_rowLock);
      std::lock_guard<std::mutex> s(m_selectionLock);
      std::vector<uint32_t> all;
      all.reserve(m_rows.size());
      for (const RowRecord& rec : m_rows) all.push_back(rec.key);
      SetSelectionLocked(std::move(all), &fx);
    }
    Carry(&fx);
  }
  return ElementBase::KeyInput(kind, flags, key);
}

// A cursor move by key goes through the cursor rule: an edit ends and CursorChanged is told.
int32_t TableElement::KeyMove(int32_t key, uint32_t modifiers) {
  TPoint view{0, 0};
  if (m_contents) m_contents->QueryInfo(kInfoSize, &view, sizeof view);
  // A page is the number of whole rows that fit the contents, at least 1 so that the page keys
  // still move in a very low view. A height of 200 with cells of 16 gives 12.
  const int32_t page = std::max(1, view.y / m_cellHeight);
  const bool shift = modifiers & kInputShift, control = modifiers & kInputControl;
  const bool back = key == kVkUp || key == kVkPageUp || key == kVkHome;
  Effects fx;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    std::lock_guard<std::mutex> s(m_selectionLock);
    const int32_t rows = static_cast<int32_t>(m_rows.size());
    // The first move with Shift or Control pins the anchor at the cursor's old row, before the
    // cursor moves. Done later, the range would start at the new row.
    if ((shift || control) && !m_anchor) m_anchor = m_cursor;
    // A value of -1 means the cursor stays, as with Up on the first row. The selection step below
    // still runs then.
    int32_t to = -1;
    const int32_t m = m_cursor ? DisplayOfKeyLocked(*m_cursor) : -1;
    if (m >= 0) {
      // Steps are cut at the first row: from row 3 with a page of 12, Page Up goes 3 - min(3, 12)
      // = 0.
      if (back && m > 0) to = key == kVkUp ? m - 1 : key == kVkPageUp ? m - std::min(m, page) : 0;
      // Steps are cut at the last row: with 20 rows, Page Down from row 15 with a page of 12 goes
      // 15 + min(4, 12) = 19.
      if (!back && m < rows - 1)
        to = key == kVkDown ? m + 1 : key == kVkPageDown ? m + std::min(rows - 1 - m, page) : rows - 1;
    } else if (rows > 0) {
      // Without a cursor, or when its key has no row any more, backward keys go to the first row
      // and forward keys to the last.
      to = back ? 0 : rows - 1;
    }
    if (to >= 0) {
      SetCursorLocked(m_rows[RowAtLocked(to)].key, &fx);
      if (!shift && !control) m_anchor.reset();
    }
    if (m_cursor) {
      fx.ensureCursorVisible = true;
      const int32_t c = DisplayOfKeyLocked(*m_cursor);
      // Shift selects the range from the anchor to the cursor. Control alone moves the cursor and
      // leaves the selection as it is, and a plain key selects just the cursor's row.
      if (shift && m_anchor) SetSelectionLocked(KeysBetweenLocked(DisplayOfKeyLocked(*m_anchor), c), &fx);
      else if (!control) SetSelectionLocked({*m_cursor}, &fx);
    }
  }
  Carry(&fx);
  return 1;
}

// Starts an edit in the cursor's row, in the first column whose flags allow it. The row and the
// column are counted while they are used outside the locks, and every path past the first locked
// block releases them.
void TableElement::KeyEdit() {
  ITableRow* row = nullptr;
  ITableColumn* column = nullptr;
  int32_t columnIndex = -1, position = -1, display = -1;
  // The widths are fetched before the locks are taken, as ColumnWidths is never called under them
  // in this file.
  std::vector<int32_t> widths = ColumnWidths();
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    std::lock_guard<std::mutex> s(m_selectionLock);
    // One edit runs at a time: with m_editRow set, or without a cursor, the key does nothing. No
    // references have been taken yet, so the early return needs no release.
    if (!m_cursor || m_editRow) return;
    position = PositionOfKeyLocked(*m_cursor);
    if (position < 0) return;
    display = DisplayOfPositionLocked(position);
    row = m_rows[position].row;
    row->AddRef();
    // This takes column 0 if there is one and stops. Its flags are asked below, after the locks
    // are released.
    for (size_t i = 0; i < m_columns.size(); ++i) {
      m_columns[i]->AddRef();
      column = m_columns[i];
      columnIndex = static_cast<int32_t>(i);
      break;
    }
  }
  // The first editable column (flags asked outside the lock).
  if (column && !(column->GetFlags() & kColumnEditable)) {
    column->Release();
    column = nullptr;
    const int32_t count = GetColumnCount();
    for (int32_t i = 1; i < count && !column; ++i) {
      // The lock is taken anew for each column and dropped before GetFlags. The list may have
      // shrunk in between, so the index is checked again every time.
      std::unique_lock<std::mutex> r(m_rowLock);
      if (i >= static_cast<int32_t>(m_columns.size())) break;
      ITableColumn* c = m_columns[i];
      c->AddRef();
      r.unlock();
      if (c->GetFlags() & kColumnEditable) {
        column = c;
        columnIndex = i;
      } else {
        c->Release();
      }
    }
  }
  if (column && columnIndex < static_cast<int32_t>(widths.size())) {
    TRect rect{0, 0, 0, 0};
    Outer()->GetRowRect(display, &rect);
    int32_t left = 0;
    for (int32_t i = 0; i < columnIndex; ++i) left += widths[i];
    // The row rectangle counts from the table's top, while the cell rectangle counts from the top
    // of the contents, so the heading height comes off. Horizontally the cell follows the widths:
    // with 100 and 80, column 1 spans 100 to 180.
    rect = TRect{left, rect.top - m_headerHeight, left + widths[columnIndex], rect.bottom - m_headerHeight};
    intptr_t handle = row->BeginEdit(column, &rect, position);
    // A handle of 0 means the row started no edit, and then no edit state is recorded.
    if (handle) {
      std::lock_guard<std::mutex> s(m_selectionLock);
      m_editRow = row;
      // m_editRow holds a reference of its own, besides the local one released at the end of this
      // method.
      row->AddRef();
      m_editColumn = columnIndex;
      m_editHandle = handle;
    }
    Outer()->RedrawRows(display, display + 1);
  }
  if (column) column->Release();
  row->Release();
}

// ---- pointer ----

TPoint TableElement::RowPoint(TPoint p) {
  if (p.y < m_headerHeight || !m_contents) return p;
  TPoint offset{0, 0};
  m_contents->QueryInfo(kInfoContentOffset, &offset, sizeof offset);
  return TPoint{p.x, p.y + offset.y};
}

// Returns the column left of the boundary near x, or -1. The right edge of the last column is no
// boundary, because a resize needs a neighbour. With widths 100, 50 and 70, x = 103 gives 0, x =
// 104 gives -1 and x = 220 gives -1.
int32_t TableElement::BoundaryNear(int32_t x) {
  std::vector<int32_t> widths = ColumnWidths();
  int32_t right = 0;
  for (size_t i = 0; i + 1 < widths.size(); ++i) {
    right += widths[i];
    if (std::abs(right - x) < kBoundaryReach) return static_cast<int32_t>(i);
  }
  return -1;
}

// A column owns its left edge but not its right one, so with widths 100 and 50, x = 100 is in
// column 1. Points left of the first or right of the last column give -1.
int32_t TableElement::ColumnAt(int32_t x) {
  std::vector<int32_t> widths = ColumnWidths();
  int32_t left = 0;
  for (size_t i = 0; i < widths.size(); ++i) {
    if (x >= left && x < left + widths[i]) return static_cast<int32_t>(i);
    left += widths[i];
  }
  return -1;
}

void TableElement::Capture(bool on) {
  HandleEvent(on ? kEventCapturePointer : kEventReleasePointer, 0, 0, nullptr, nullptr, 0, 0);
}

// Asks the window for a change only when the wanted shape differs from the last one set. Without a
// window m_cursorSet stays as it was, so a later call tries again.
void TableElement::SetPointerShape(bool resize) {
  if (resize == m_cursorSet) return;
  IWindow* window = nullptr;
  if (!GetWindow(&window)) return;
  m_cursorSet = resize;
  if (resize) window->SetCursor(kCursorSizeWe, this);
  else window->ReleaseCursor(this);
  window->Release();
}

int32_t TableElement::PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) {
  const TPoint p = point ? *point : TPoint{0, 0};
  switch (code) {
    case kPointerLeftDown:
      LeftDown(p, Modifiers(mode));
      break;
    case kPointerMove:
      PointerMoved(p);
      break;
    case kPointerLeftUp:
      LeftUp(p);
      break;
    case kPointerCaptureLost:
      CaptureLost();
      break;
    default:
      break;
  }
  return ElementBase::PointerInput(code, point, mode, value);
}

// A press either starts a column resize, is finished at once as a row click, or is remembered in
// m_press so that PointerMoved can turn it into a drag and LeftUp into a click.
void TableElement::LeftDown(TPoint p, uint32_t modifiers) {
  const int32_t boundary = BoundaryNear(p.x);
  if (boundary >= 0) {
    std::vector<int32_t> widths = ColumnWidths();
    std::vector<double> weights;
    for (ITableColumn* c : CountedColumns()) {
      double w = 0;
      int32_t lo = 0, hi = 0;
      c->GetSizing(&w, &lo, &hi);
      weights.push_back(w);
      c->Release();
    }
    if (weights.size() == widths.size()) {
      std::lock_guard<std::mutex> r(m_rowLock);
      m_resize = std::make_unique<table::ColumnResize>(boundary, widths, weights);
    }
    Capture(true);
    // EndResize undoes both steps, popping the modal state and releasing the capture.
    HandleEvent(kEventPushModal, 0, 0, nullptr, nullptr, 0, 0);
    return;
  }
  const TPoint q = RowPoint(p);
  if (p.y >= m_headerHeight) {
    const int32_t display = (q.y - m_headerHeight) / m_cellHeight;
    const int32_t column = ColumnAt(p.x);
    bool stop = false;
    Effects fx;
    {
      std::lock_guard<std::mutex> r(m_rowLock);
      std::lock_guard<std::mutex> s(m_selectionLock);
      const int32_t rows = static_cast<int32_t>(m_rows.size());
      const bool onRow = display >= 0 && display < rows;
      const bool selected = onRow && std::binary_search(m_selection.begin(), m_selection.end(),
                                                        m_rows[RowAtLocked(display)].key);
      // A plain press on a row already selected changes nothing yet. Collapsing the selection now
      // would make it impossible to drag several rows, so LeftUp does the click if no drag began.
      if (!(selected && !(modifiers & (kInputControl | kInputShift)))) {
        ClickRowLocked(display, modifiers, &fx);
        // With Control the click is complete at the press. Nothing is remembered, so LeftUp does
        // not click the row a second time.
        stop = (modifiers & kInputControl) != 0;
      }
    }
    Carry(&fx);
    // Below the last row there is nothing to drag, so the press ends here unless the column under
    // it allows a drag that selects.
    if (display >= GetRowCount() && !(ColumnFlags(column) & kColumnDragSelects)) stop = true;
    if (stop) return;
  }
  // The press is kept in row coordinates, so it still names the same row after the contents
  // scroll.
  m_press = q;
  m_pressModifiers = modifiers;
  m_pressed = true;
  Capture(true);
}

// The column is counted under the lock and asked outside it. An index out of range gives 0, so the
// -1 from ColumnAt can be passed straight in.
uint32_t TableElement::ColumnFlags(int32_t index) {
  ITableColumn* c = nullptr;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    if (index < 0 || index >= static_cast<int32_t>(m_columns.size())) return 0;
    c = m_columns[index];
    c->AddRef();
  }
  uint32_t flags = c->GetFlags();
  c->Release();
  return flags;
}

// The wanted width puts the boundary under the pointer. With widths 100 and 80, boundary 1 lies at
// 180, and x = 200 asks for 80 + 200 - 180 = 100.
void TableElement::ResizeTo(int32_t x) {
  ApplyResize(nullptr, [x](const std::vector<int32_t>& widths, int32_t b) {
    int32_t boundaryX = 0;
    for (int32_t i = 0; i <= b; ++i) boundaryX += widths[i];
    return widths[b] + x - boundaryX;
  });
}

// One step of a resize: the drag's own (once null) or a single step of its own (fitting); wanted
// gives the new width of the column left of the boundary from the current widths.
void TableElement::ApplyResize(const table::ColumnResize* once,
                               const std::function<int32_t(const std::vector<int32_t>&, int32_t)>& wanted) {
  std::vector<int32_t> widths = ColumnWidths();
  std::vector<ITableColumn*> columns = CountedColumns();
  std::vector<table::ColumnSizing> limits;
  std::vector<double> weights;
  for (ITableColumn* c : columns) {
    table::ColumnSizing s{0, 0, 0x7FFFFFFF};
    c->GetSizing(&s.weight, &s.minimum, &s.maximum);
    limits.push_back(s);
    weights.push_back(s.weight);
  }
  const int32_t contentWidth = ContentWidth();
  table::ColumnResize::Result changed{};
  bool applied = false;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    const table::ColumnResize* resize = once ? once : m_resize.get();
    // The columns were asked for their limits without the lock, so they may have been moved, added
    // or removed meanwhile. The step is applied only if m_columns is still the same list and the
    // boundary still has a column on its right.
    if (resize && limits.size() == m_widths.size() && m_columns == columns && static_cast<size_t>(resize->Boundary()) + 1 < m_widths.size()) {
      changed = resize->Apply(wanted(m_widths, resize->Boundary()), limits, contentWidth, &m_widths, &weights);
      widths = m_widths;
      applied = true;
    }
  }
  if (applied)
    for (int32_t i = changed.first; i <= changed.last; ++i) columns[i]->SetWeight(weights[i]);
  for (ITableColumn* c : columns) c->Release();
  if (!applied) return;
  // Only the changed columns are redrawn, over the full height. With widths 100, 80 and 60 and
  // columns 1 to 2 changed, the band runs from 100 to 240.
  int32_t left = 0, right = 0;
  for (int32_t i = 0; i <= changed.last; ++i) {
    if (i < changed.first) left += widths[i];
    right += widths[i];
  }
  TPoint content{0, 0};
  if (m_contents) m_contents->QueryInfo(kInfoContentSize, &content, sizeof content);
  RedrawBand(TRect{left, 0, right, m_headerHeight + content.y});
}

// Each column in the returned copy carries a reference that the caller must release.
std::vector<ITableColumn*> TableElement::CountedColumns() {
  std::lock_guard<std::mutex> r(m_rowLock);
  for (ITableColumn* c : m_columns) c->AddRef();
  return m_columns;
}

// The widest cell of a column (0 without rows), measured outside the locks.
int32_t TableElement::FitOf(int32_t column) {
  std::vector<std::pair<ITableRow*, int32_t>> rows;
  TString<unsigned short> name;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    // A column past the end fits 0.
    if (column < 0 || column >= static_cast<int32_t>(m_names.size())) return 0;
    name = m_names[column];
    for (size_t i = 0; i < m_rows.size(); ++i) {
      // Each row is counted so that it outlives the lock while it is measured. The position passed
      // to MeasureCell is the index in m_rows, not the display row.
      m_rows[i].row->AddRef();
      rows.emplace_back(m_rows[i].row, static_cast<int32_t>(i));
    }
  }
  int32_t fit = 0;
  for (auto& [row, position] : rows) {
    fit = std::max(fit, row->MeasureCell(name, position));
    row->Release();
  }
  return fit;
}

// A double click on the boundary after column i fits column i to its widest cell; where its limits
// or its neighbours allow no change, column i + 1 is fitted through the same boundary instead.
void TableElement::FitColumn(int32_t i) {
  const int32_t fit = FitOf(i), nextFit = FitOf(i + 1);
  auto widthOf = [this](int32_t c) {
    std::vector<int32_t> w = ColumnWidths();
    return c < static_cast<int32_t>(w.size()) ? w[c] : 0;
  };
  auto resizeTo = [this, i](const std::function<int32_t(const std::vector<int32_t>&, int32_t)>& wanted) {
    std::vector<int32_t> widths = ColumnWidths();
    std::vector<double> weights;
    for (ITableColumn* c : CountedColumns()) {
      double w = 0;
      int32_t lo = 0, hi = 0;
      c->GetSizing(&w, &lo, &hi);
      weights.push_back(w);
      c->Release();
    }
    if (weights.size() != widths.size() || i + 1 >= static_cast<int32_t>(widths.size())) return;
    const table::ColumnResize once(i, widths, weights);
    ApplyResize(&once, wanted);
  };
  auto toFit = [fit](const std::vector<int32_t>&, int32_t) { return fit; };
  // The boundary moves while the sum of both columns stays, so the left one gets what the right
  // one leaves. With widths 100 and 80 and a next fit of 50, the left column is asked to be 130.
  auto nextToFit = [nextFit](const std::vector<int32_t>& w, int32_t b) { return w[b + 1] + w[b] - nextFit; };
  const int32_t before = widthOf(i);
  if (before != fit) {
    resizeTo(toFit);
    // The width is read back to learn whether the limits let the column change. Only if it did not
    // move at all is the next column tried.
    if (widthOf(i) == before && widthOf(i + 1) != nextFit) resizeTo(nextToFit);
  } else if (widthOf(i + 1) != nextFit) {
    resizeTo(nextToFit);
    if (widthOf(i) == before) resizeTo(toFit);
  }
}

// The modes are tested in a fixed order, and each one under way handles the move and returns. With
// none under way, the pointer shape is set and a held press may become a drag.
void TableElement::PointerMoved(TPoint p) {
  const TPoint q = RowPoint(p);
  if (m_rowDrag) {
    MoveDropPosition(q);
    return;
  }
  bool resizing, columnDrag;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    columnDrag = m_draggedColumn >= 0;
  }
  if (columnDrag) {
    MoveColumnTarget(p.x);
    return;
  }
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    resizing = m_resize != nullptr;
  }
  if (resizing) {
    ResizeTo(p.x);
    return;
  }
  if (m_selectDrag == 1) {
    Effects fx;
    {
      std::lock_guard<std::mutex> r(m_rowLock);
      std::lock_guard<std::mutex> s(m_selectionLock);
      const int32_t rows = static_cast<int32_t>(m_rows.size());
      int32_t under = (q.y - m_headerHeight) / m_cellHeight;
      // Above the rows the first row counts, and the clamp below makes the last row count beneath
      // them. The selection thus keeps following a pointer that has left the rows.
      if (q.y < m_headerHeight) under = 0;
      if (rows > 0) {
        under = std::clamp(under, 0, rows - 1);
        const uint32_t key = m_rows[RowAtLocked(under)].key;
        // Moves within the same row change nothing, which spares a new selection and redraw for
        // each small movement.
        if (m_cursor != key) {
          SetCursorLocked(key, &fx);
          fx.ensureCursorVisible = true;
          const int32_t from = m_anchor ? DisplayOfKeyLocked(*m_anchor) : under;
          SetSelectionLocked(KeysBetweenLocked(from, under), &fx);
        }
      }
    }
    Carry(&fx);
    return;
  }
  const bool nearBoundary = BoundaryNear(p.x) >= 0;
  SetPointerShape(nearBoundary);
  if (nearBoundary || !m_pressed) return;
  // Both points are in row coordinates, so scrolling under a resting pointer also counts as
  // distance. A move of 3 by 3 pixels is about 4.2 and starts a drag, while 3 by 2 is about 3.6
  // and does not.
  const double distance = std::hypot(q.x - m_press.x, q.y - m_press.y);
  if (distance < kDragDistance) return;
  // A press with a modifier never becomes a row or column drag. With Shift the selection is
  // stretched to the row under the pointer instead, and hover scrolling starts.
  if (m_pressModifiers & (kInputControl | kInputShift)) {
    if (m_pressModifiers & kInputShift) {
      Effects fx;
      {
        std::lock_guard<std::mutex> r(m_rowLock);
        std::lock_guard<std::mutex> s(m_selectionLock);
        const int32_t rows = static_cast<int32_t>(m_rows.size());
        if (rows > 0) ClickRowLocked(std::clamp((q.y - m_headerHeight) / m_cellHeight, 0, rows - 1), kInputShift, &fx);
      }
      Carry(&fx);
      StartHover();
    }
    return;
  }
  if (m_press.y < m_headerHeight) {
    // The column comes from the press point, not the present one, as the pointer may already have
    // crossed into a neighbour.
    const int32_t column = ColumnAt(m_press.x);
    if (column >= 0) StartColumnDrag(column);
    return;
  }
  const int32_t pressed = (m_press.y - m_headerHeight) / m_cellHeight;
  if (ColumnFlags(ColumnAt(p.x)) & kColumnDragSelects) {
    Effects fx;
    bool started = false;
    {
      std::lock_guard<std::mutex> r(m_rowLock);
      std::lock_guard<std::mutex> s(m_selectionLock);
      const int32_t rows = static_cast<int32_t>(m_rows.size());
      const int32_t under = (q.y - m_headerHeight) / m_cellHeight;
      // A selecting drag may begin below the last row once the pointer reaches a row. The start is
      // then cut to the last row: with 5 rows, a press at display row 8 starts at row 4.
      if (rows > 0 && (pressed < rows || (under >= 0 && under < rows))) {
        const uint32_t key = m_rows[RowAtLocked(std::min(pressed, rows - 1))].key;
        m_anchor = key;
        SetCursorLocked(key, &fx);
        SetSelectionLocked({key}, &fx);
        started = true;
      }
    }
    Carry(&fx);
    if (started) {
      m_selectDrag = 1;
      m_pressed = false;
      StartHover();
    }
    return;
  }
  if (pressed >= 0 && pressed < GetRowCount()) StartRowDrag(pressed);
}

void TableElement::StartRowDrag(int32_t pressed) {
  bool sorted;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    sorted = !m_sort.empty();
  }
  // With sort keys set the table refuses the drag and tells the outer object. The press is dropped
  // too, so further moves do not repeat the refusal.
  if (sorted) {
    m_pressed = false;
    Outer()->RowDragRefused();
    return;
  }
  Effects fx;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    std::lock_guard<std::mutex> s(m_selectionLock);
    if (pressed >= static_cast<int32_t>(m_rows.size())) return;
    const uint32_t key = m_rows[RowAtLocked(pressed)].key;
    std::vector<uint32_t> keys = m_selection;
    // Dragging a selected row takes the whole selection along. A row outside it becomes the
    // selection and is dragged alone.
    if (!std::binary_search(keys.begin(), keys.end(), key)) {
      keys = {key};
      SetSelectionLocked(keys, &fx);
    }
    for (uint32_t k : keys) {
      const int32_t position = PositionOfKeyLocked(k);
      if (position < 0) continue;
      // Each dragged row holds a reference until Drop or CancelRowDrag gives it back.
      m_rows[position].row->AddRef();
      m_dragged.push_back(DraggedRow{m_rows[position].row, k, DisplayOfPositionLocked(position)});
    }
    m_rowDrag = true;
  }
  m_pressed = false;
  Carry(&fx);
  StartHover();
}

void TableElement::MoveDropPosition(TPoint q) {
  TPoint size{0, 0}, offset{0, 0};
  if (m_contents) {
    m_contents->QueryInfo(kInfoSize, &size, sizeof size);
    m_contents->QueryInfo(kInfoContentOffset, &offset, sizeof offset);
  }
  int32_t position;
  int32_t old;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    const int32_t rows = static_cast<int32_t>(m_rows.size());
    // Outside the margins the position is -1 and a drop does nothing. Inside, it is the gap
    // nearest the pointer, from 0 above the first row to rows below the last. With heading and
    // cell heights of 16, y = 23 gives (8 + 7) / 16 = 0 and y = 24 gives 1.
    if (q.x < -kDropMargin || q.x >= size.x + kDropMargin || q.y < offset.y - kDropMargin ||
        q.y >= offset.y + m_headerHeight + size.y + kDropMargin)
      position = -1;
    else
      position = std::clamp((m_cellHeight / 2 + q.y - m_headerHeight) / m_cellHeight, 0, rows);
    old = m_dropPosition;
    m_dropPosition = position;
  }
  if (old == position) return;
  // The rows on both sides of the old and the new gap are redrawn, which removes the old mark and
  // shows the new one.
  for (int32_t at : {old, position})
    if (at >= 0) Outer()->RedrawRows(std::max(0, at - 1), at + 1);
}

void TableElement::Drop() {
  std::vector<DraggedRow> dragged;
  ITableRow* after = nullptr;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    // Swapping the list out under the lock hands its references to this call, so no later drop or
    // cancel can release them again.
    dragged.swap(m_dragged);
    const int32_t p = m_dropPosition;
    m_dropPosition = -1;
    m_rowDrag = false;
    // The rows were collected in the order of the selection's keys. They are handed over in the
    // order in which they were displayed.
    std::sort(dragged.begin(), dragged.end(),
              [](const DraggedRow& a, const DraggedRow& b) { return a.display < b.display; });
    // For rows A, B, C, D with C dragged to gap 3, C itself is passed over and B is chosen. At gap
    // 0, or with only dragged rows above, after stays null.
    if (p >= 0) {
      // The row to insert after: the one above the drop place, passing over dragged rows.
      for (int32_t i = p - 1; i >= 0 && i < static_cast<int32_t>(m_rows.size()); --i) {
        const uint32_t key = m_rows[RowAtLocked(i)].key;
        if (std::none_of(dragged.begin(), dragged.end(), [&](const DraggedRow& d) { return d.key == key; })) {
          after = m_rows[RowAtLocked(i)].row;
          after->AddRef();
          break;
        }
      }
    }
    if (p < 0) {
      for (DraggedRow& d : dragged) d.row->Release();
      dragged.clear();
    }
  }
  StopHover();
  if (!dragged.empty()) {
    TArray<ITableRow*> rows;
    for (DraggedRow& d : dragged) rows.Append(d.row);
    // The references are held across the call, and those of the dragged rows and of after are
    // released once it returns.
    Outer()->DropRows(rows, after);
  }
  if (after) after->Release();
  for (DraggedRow& d : dragged) d.row->Release();
  Outer()->RedrawRows(0, -1);
}

void TableElement::CancelRowDrag() {
  std::vector<DraggedRow> dragged;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    dragged.swap(m_dragged);
    m_dropPosition = -1;
    m_rowDrag = false;
  }
  for (DraggedRow& d : dragged) d.row->Release();
  StopHover();
  Outer()->RedrawRows(0, -1);
}

// Ends a resize in progress (the modal stack popped, the capture released); false without one.
bool TableElement::EndResize() {
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    if (!m_resize) return false;
    // The resize is cleared before the events go out, so a CaptureLost call that follows the
    // release finds no resize to end again.
    m_resize.reset();
  }
  HandleEvent(kEventPopModal, 0, 0, nullptr, nullptr, 0, 0);
  Capture(false);
  return true;
}

// Ends whichever mode is under way, tested one after another. A press that never became a drag is
// finished as a click on a heading or a row.
void TableElement::LeftUp(TPoint p) {
  if (EndResize()) return;
  if (m_draggedColumn >= 0) {
    Capture(false);
    // The target is brought up to date with the release point first, since no move need have been
    // reported there.
    MoveColumnTarget(p.x);
    DropColumn(false);
    return;
  }
  if (m_rowDrag) {
    Capture(false);
    Drop();
    return;
  }
  if (m_selectDrag == 1) {
    m_selectDrag = 0;
    Capture(false);
    StopHover();
    return;
  }
  if (!m_pressed) return;
  Capture(false);
  m_pressed = false;
  if (m_pressModifiers & kInputShift) StopHover();
  if (p.y < m_headerHeight) {
    const int32_t column = ColumnAt(p.x);
    // A heading click needs both press and release over the headings, so a press that began on a
    // row does not sort.
    if (column >= 0 && m_press.y < m_headerHeight) HeadingClick(column);
    return;
  }
  const TPoint q = RowPoint(p);
  Effects fx;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    std::lock_guard<std::mutex> s(m_selectionLock);
    // This completes the click that LeftDown held back for a row already selected.
    ClickRowLocked((q.y - m_headerHeight) / m_cellHeight, m_pressModifiers, &fx);
  }
  Carry(&fx);
}

// Losing the capture cancels a row or column drag without moving anything. A resize simply ends,
// keeping the widths reached so far.
void TableElement::CaptureLost() {
  SetPointerShape(false);
  if (EndResize()) {
  } else if (m_draggedColumn >= 0) {
    Capture(false);
    DropColumn(true);
  } else if (m_rowDrag) {
    CancelRowDrag();
  } else if (m_selectDrag) {
    m_selectDrag = 0;
    Capture(false);
    StopHover();
  } else if (m_pressed) {
    m_pressed = false;
    Capture(false);
    if (m_pressModifiers & kInputShift) StopHover();
  }
}

// ---- column drag ----

void TableElement::StartColumnDrag(int32_t column) {
  Effects fx;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    std::lock_guard<std::mutex> s(m_selectionLock);
    EndEditLocked(&fx);
    if (column >= static_cast<int32_t>(m_columns.size())) return;
    // A target equal to the dragged column means no move, so the drag starts in that state.
    m_draggedColumn = m_dragTarget = column;
  }
  m_pressed = false;
  Carry(&fx);
  RedrawHeadings();
}

void TableElement::MoveColumnTarget(int32_t x) {
  const std::vector<int32_t> widths = ColumnWidths();
  TPoint content{0, 0};
  if (m_contents) m_contents->QueryInfo(kInfoContentSize, &content, sizeof content);
  TRect before{0, 0, 0, 0}, after{0, 0, 0, 0};
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    if (m_draggedColumn < 0 || widths.size() != m_columns.size()) return;
    const int32_t target = table::DragTarget(widths, m_draggedColumn, x);
    if (target == m_dragTarget) return;
    // The marker's old and new places are both worked out under the lock, around the change of
    // target, and redrawn after it.
    ColumnMarkerLocked(widths, content.y, &before);
    m_dragTarget = target;
    ColumnMarkerLocked(widths, content.y, &after);
  }
  RedrawBand(before);
  RedrawBand(after);
}

bool TableElement::ColumnMarkerLocked(const std::vector<int32_t>& widths, int32_t contentHeight, TRect* out) const {
  if (m_draggedColumn < 0 || m_draggedColumn >= static_cast<int32_t>(widths.size())) return false;
  // The index may equal the number of columns, which gives the right edge of the last one. With
  // widths 100, 80 and 60, index 3 gives 240.
  auto leftOf = [&](int32_t column) {
    int32_t x = 0;
    for (int32_t i = 0; i < column && i < static_cast<int32_t>(widths.size()); ++i) x += widths[i];
    return x;
  };
  const int32_t header = m_headerHeight;
  if (m_dragTarget == m_draggedColumn) {
    // No move: the dragged heading's own place.
    const int32_t x = leftOf(m_draggedColumn);
    *out = TRect{x, 0, x + widths[m_draggedColumn], header};
  } else {
    // An 8-pixel bar around the boundary the column would land at.
    const int32_t b = leftOf(m_dragTarget);
    *out = TRect{b - 4, 0, b + 4, header + contentHeight};
  }
  return true;
}

void TableElement::DropColumn(bool cancelled) {
  bool moved = false;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    const int32_t from = m_draggedColumn, target = m_dragTarget;
    // The drag state is cleared on a cancel too, so DropColumn serves both ways of ending the
    // drag.
    m_draggedColumn = m_dragTarget = -1;
    const int32_t count = static_cast<int32_t>(m_columns.size());
    // The target is a boundary from 0 to count. For A, B, C, D, moving A to boundary 3 gives place
    // 2 and B, C, A, D, while moving D to boundary 1 gives A, D, B, C.
    if (!cancelled && from >= 0 && from < count && target >= 0 && target <= count && target != from) {
      // The column and its width move together; landing right of itself it takes one place less.
      const int32_t to = target > from ? target - 1 : target;
      auto move = [&](auto& v) {
        // A list whose length differs from m_columns is left alone, as its entries do not pair up
        // with the columns.
        if (static_cast<int32_t>(v.size()) != count) return;
        auto item = v[from];
        v.erase(v.begin() + from);
        v.insert(v.begin() + to, item);
      };
      move(m_columns);
      move(m_names);
      move(m_widths);
      moved = true;
    }
  }
  RedrawHeadings();
  if (moved) Outer()->RedrawRows(0, -1);
}

// ---- sorting by heading ----

void TableElement::HeadingClick(int32_t index) {
  const uint32_t flags = ColumnFlags(index);
  Effects fx;
  std::vector<ITableColumn*> released;
  {
    std::lock_guard<std::mutex> r(m_rowLock);
    std::lock_guard<std::mutex> s(m_selectionLock);
    EndEditLocked(&fx);
    if (index < 0 || index >= static_cast<int32_t>(m_columns.size())) return;
    ITableColumn* column = m_columns[index];
    // A column with this flag removes all sort keys and the stored order. The keys' references are
    // collected and released after the locks.
    if (flags & kColumnUnsorts) {
      for (SortKey& k : m_sort) released.push_back(k.column);
      m_sort.clear();
      m_order.clear();
      fx.redrawAll = true;
    } else if (!m_sort.empty() && m_sort.front().column == column) {
      // A second click on the leading sort column turns its direction round and keeps the other
      // keys.
      m_sort.front().descending = !m_sort.front().descending;
      fx.resort = true;
    } else {
      // Any other column becomes the leading key, ascending, and the earlier keys stay behind it
      // to settle ties. With keys A, B a click on B gives B, A. The old entry's reference goes to
      // the released list, while the new entry takes its own.
      for (auto at = m_sort.begin(); at != m_sort.end(); ++at)
        if (at->column == column) {
          released.push_back(at->column);
          m_sort.erase(at);
          break;
        }
      column->AddRef();
      m_sort.insert(m_sort.begin(), SortKey{column, false});
      fx.resort = true;
    }
    ++m_generation;
  }
  for (ITableColumn* c : released) c->Release();
  Carry(&fx);
}

// ---- hover scrolling ----

void TableElement::StartHover() {
  {
    std::lock_guard<std::mutex> h(m_hoverLock);
    // A repeated call does nothing, so PointerMoved may call this on every move of a Shift drag
    // without starting a second timer.
    if (m_hovering) return;
    m_hovering = true;
  }
  HandleEvent(kEventTimer, 0, -1, reinterpret_cast<void*>(kHoverTimer), nullptr, 0, 0);
}

void TableElement::StopHover() {
  {
    std::lock_guard<std::mutex> h(m_hoverLock);
    if (!m_hovering) return;
    // A pass already posted may still run after this. HoverPass checks m_hovering under the same
    // lock and then does nothing.
    m_hovering = false;
    m_hover.Stop();
  }
  // The timer is matched by its data as well as its source, which leaves the table's width timer
  // running.
  CancelEvent(kEventTimer, 0, -1, reinterpret_cast<void*>(kHoverTimer), kCancelSameSourceAndData, nullptr, 0);
}

namespace {

struct PostedWork {
  TableElement* table;  // counted until the work ran
  TableElement::GuiWork work;
};

}  // namespace

void TableElement::PostToGui(GuiWork work) {
  auto* posted = new (std::nothrow) PostedWork{this, work};
  if (!posted) return;
  // The reference keeps the table alive until RunPosted has used it. It is taken before the call
  // is posted, because the loop could run the work before PostCall returns.
  AddRef();
  if (!ToolkitContext::Instance().Loop().PostCall(&TableElement::RunPosted, posted)) {
    delete posted;
    Release();
  }
}

void TableElement::RunPosted(void* argument) {
  auto* posted = static_cast<PostedWork*>(argument);
  TableElement* table = posted->table;
  if (posted->work == GuiWork::kHoverPass) {
    table->HoverPass();
  } else {
    TPoint p{0, 0};
    // Other work replays a pointer move at the present position, so a drag can catch up with
    // contents that moved under a resting pointer.
    if (table->PointerPosition(table, &p)) static_cast<IElement*>(table)->PointerInput(kPointerMove, &p, 0, 0);
  }
  delete posted;
  // The release comes last, as it may drop the final reference to the table.
  table->Release();
}

// Gives the pointer's place relative to the given element. It returns false without a window or
// when the window does not know the position, and callers then skip their work.
bool TableElement::PointerPosition(IElement* relativeTo, TPoint* out) {
  IWindow* window = nullptr;
  if (!GetWindow(&window)) return false;
  const bool known = window->GetCursorPos(out, relativeTo);
  window->Release();
  return known;
}

void TableElement::HoverPass() {
  int32_t type = 0;
  auto* view = static_cast<IElement*>(GetProperty("hoverscrollwindow", &type, true, false));
  if (!view || type != kPropertyObject) return;
  // The settings are read on each pass, so a changed speed or wait takes effect during a running
  // drag. A missing one counts as 0.
  const table::HoverScroll::Settings settings{IntegerProperty(view, "hoverscrollspeed", 0),
                                              IntegerProperty(view, "hoverscrollwait", 0)};
  TPoint size{0, 0}, pointer{0, 0};
  view->QueryInfo(kInfoSize, &size, sizeof size);
  if (!PointerPosition(view, &pointer)) return;
  table::HoverScroll::Step step{0, 0};
  {
    std::lock_guard<std::mutex> h(m_hoverLock);
    if (!m_hovering) return;
    // The step depends on the time as well as on the pointer's place in the view, so the pointer
    // has to be asked for again on each pass even if it has not moved.
    step = m_hover.Pass(platform::MilliClockNow(), pointer.x, pointer.y, size.x, size.y, settings);
  }
  // The scrolling happens after the hover lock is released, so code it sets off can call
  // StartHover or StopHover without blocking.
  if (step.dx || step.dy) ScrollContentBy(view, step.dx, step.dy, this);
}
