// TableElement: the toolkit's table (ITable.h), an element kind over a plain element. When attached
// it makes two children: the headings strip ("TableHeadingsWindow") and the scrolling contents
// ("TableContentsWindow"); both draw through the table and are never hit, so pointer input over
// them reaches the table.
//
// Locks: the row lock keeps rows, columns, sort state, widths and the drag and resize state; the
// selection lock keeps cursor, anchor and selection and is taken after the row lock when both are
// held. Neither is held while the table calls out (hooks, row and column objects, other elements):
// an operation changes the table's state under the locks, collects what it must tell or redraw in an
// Effects record, and carries that out after leaving them. The one call made under a lock is the
// AddRef that lets a copied row or column outlive the lock; releases happen outside.
//
// Sorting orders a copy of the rows outside the lock and is installed only when no change of the rows
// came between (else it is done again), and it is stable: rows equal under the sort keys keep their
// row-array order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "framework/foundation/TString.h"
#include "toolkit/ITable.h"
#include "toolkit/element/ElementBase.h"
#include "toolkit/lists/HoverScroll.h"
#include "toolkit/lists/TableWidths.h"

class TableElement final : public ElementBase, public ITable {
 public:
  // The timer id of the hover scroller and the payload of the one-shot width timer.
  static constexpr intptr_t kHoverTimer = 0x10798352;
  static constexpr intptr_t kWidthTimer = 1;

  explicit TableElement(IQorObject* outer);
  ~TableElement() override;

  // IQorObject, shared by both faces.
  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override {
    return ElementBase::QueryInterface(iid, out, addRef, after);
  }
  int AddRef() override { return ElementBase::AddRef(); }
  int Release() override { return ElementBase::Release(); }
  void* GetInterface(const Guid& iid) override;

  // IElement slots the table replaces.
  uint32_t HitTest(const TPoint* point) override;
  void OnTimer(const TimerRecord* timer) override;
  int32_t Notify(int32_t code, intptr_t value) override;
  int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) override;
  int32_t KeyInput(int32_t kind, uint32_t flags, int32_t key) override;

  // ITable
  int32_t GetRowCount() override;
  bool GetRows(int32_t start, ITableRow** out, int32_t count) override;
  bool SetRows(int32_t start, ITableRow* const* rows, int32_t count) override;
  bool AddRows(ITableRow* const* rows, int32_t count) override;
  int32_t InsertRows(int32_t position, ITableRow* const* rows, int32_t count) override;
  bool RemoveRows(int32_t position, int32_t count) override;
  bool MoveRows(int32_t target, int32_t start, int32_t count) override;
  int32_t IndexOfKey(uint32_t key) override;
  int32_t DisplayIndexOfKey(uint32_t key) override;
  bool RemoveAllRows() override;
  bool RowsChanged(int32_t start, int32_t count) override;
  int32_t GetColumnCount() override;
  int32_t InsertColumn(ITableColumn* column, int32_t index) override;
  int32_t RemoveColumn(int32_t index) override;
  void GetSelectedRows(TArray<ITableRow*>* out) override;
  void GetSelectedKeys(TArray<uint32_t>* out) override;
  bool SetSelectedRows(const TArray<ITableRow*>& rows) override;
  bool SetSelectedKeys(const TArray<uint32_t>& keys) override;
  void GetCursorRow(ITableRow** out) override;
  uint32_t GetCursorKey() override;
  bool SetCursorRow(ITableRow* row) override;
  bool SetCursorKey(uint32_t key) override;
  IElement* GetContentsWindow() override { return m_contents; }
  IElement* GetHeadingsWindow() override { return m_headings; }
  bool GetRowRect(int32_t index, TRect* out) override;
  bool InvalidateRows(const TArray<ITableRow*>& rows) override;
  bool RedrawRows(int32_t start, int32_t end) override;
  bool RedrawRow(ITableRow* row) override;
  bool EnsureRowVisible(uint32_t key) override;
  bool ScrollToRow(uint32_t key, bool bottom) override;
  void DropRows(const TArray<ITableRow*>&, ITableRow*) override {}
  bool DrawHeadingsBackground(ISurface*, const TRect*) override { return false; }
  bool DrawContentsBackground(ISurface*, const TRect*) override { return false; }
  void DrawColumnDragMarker(ISurface*, const TRect*) override {}
  void DrawRowDropMarker(ISurface*, const TRect*) override {}
  uint32_t GetContentsMode() override { return 0; }
  uint32_t GetHeadingsMode() override { return 0; }
  uint32_t GetDragHeadingMode() override { return 0; }
  void CursorChanged(uint32_t) override {}
  void SelectionChanged() override {}
  int32_t CompareRows(ITableRow*, ITableRow*, const TArray<TableSortKey>*) override { return 0; }
  void RowDragRefused() override {}
  bool LoadColumns(IPrefs* prefs) override;
  bool SaveColumns(IPrefs* prefs) override;

  // Drawing of the two children (called by them on the window thread).
  bool DrawContents(ISurface* surface);
  // The contents' drawing for the band [top, top + height) of a content of the given size: what
  // DrawContents does with the contents window's scroll offset and height.
  bool DrawContentsBand(ISurface* surface, TPoint content, int32_t top, int32_t height);
  struct ColumnView {
    ITableColumn* column;  // counted
    TString<unsigned short> name;
    int32_t left, right;
    int32_t sortPosition;  // 1 for the primary sort key, 0 when it does not sort
    bool descending;
  };
  bool DrawHeadings(ISurface* surface);

  // Work the table does on the GUI thread, asked for from the window thread (which may hold the
  // element list there, so it must not wait for the GUI thread): a pointer move at the pointer's
  // position after the contents scrolled, and a pass of the hover scroller.
  enum class GuiWork { kFollowScroll, kHoverPass };
  void PostToGui(GuiWork work);

  // The current column widths (computed when they are not valid); for the children and for tests.
  std::vector<int32_t> ColumnWidths();
  // The contents' content size: the rows' height (as wide as the contents). The contents window
  // asks for it once it is attached, since a change asked of it before then never ran.
  void UpdateContentSize();

 private:
  struct RowRecord {
    ITableRow* row;  // counted
    uint32_t key;
  };
  struct SortKey {
    ITableColumn* column;  // counted
    bool descending;
  };
  // A key or none: every value is a key, so "none" is kept apart.
  using OptionalKey = std::optional<uint32_t>;

  // What an operation must do once it has left the locks.
  struct Effects {
    std::vector<std::pair<int32_t, int32_t>> redraw;  // display bands [start, end)
    bool redrawAll = false;
    bool selectionChanged = false;
    OptionalKey cursorChanged;
    bool resort = false;
    bool contentSize = false;
    bool ensureCursorVisible = false;
    intptr_t endEdit = 0;
    ITableRow* editRow = nullptr;  // counted, released after EndEdit
    std::vector<IQorObject*> release;
  };

  // The outermost ITable of the host (a derived table's hooks), not counted.
  ITable* Outer();
  void Carry(Effects* fx);

  // Under the row lock.
  int32_t RowAtLocked(int32_t display) const;  // row position shown at a display index
  int32_t DisplayOfPositionLocked(int32_t position) const;
  int32_t PositionOfKeyLocked(uint32_t key) const;
  int32_t DisplayOfKeyLocked(uint32_t key) const;
  std::vector<uint32_t> KeysBetweenLocked(int32_t a, int32_t b) const;  // display order, inclusive
  int32_t ContentWidth();

  // Under both locks.
  void SetSelectionLocked(std::vector<uint32_t> keys, Effects* fx);
  void SetCursorLocked(OptionalKey key, Effects* fx);
  void ToggleLocked(uint32_t key, Effects* fx);
  void ClickRowLocked(int32_t display, uint32_t modifiers, Effects* fx);
  void EndEditLocked(Effects* fx);
  void RedrawKeyLocked(OptionalKey key, Effects* fx) const;

  void Resort();
  void RedrawBand(const TRect& rect);  // table coordinates
  void InvalidateWindows(const TRect& rect);  // the band in both windows, without the width timer
  void RedrawHeadings();
  void InvalidateWidths();
  // Each column with its edges and sort position for the widths, counted for the caller.
  std::vector<ColumnView> ColumnViewsLocked(const std::vector<int32_t>& widths) const;

  // Input (TableInput.cpp).
  int32_t KeyMove(int32_t key, uint32_t modifiers);
  void KeyEdit();
  void LeftDown(TPoint p, uint32_t modifiers);
  void PointerMoved(TPoint p);
  void LeftUp(TPoint p);
  void CaptureLost();
  bool EndResize();
  int32_t BoundaryNear(int32_t x);  // the boundary within 3 pixels of x, or -1
  int32_t ColumnAt(int32_t x);      // -1 outside the columns
  uint32_t ColumnFlags(int32_t index);  // 0 for an index outside the columns
  TPoint RowPoint(TPoint p);        // p with the contents' scroll offset added below the headings
  void ResizeTo(int32_t x);
  void ApplyResize(const table::ColumnResize* once,
                   const std::function<int32_t(const std::vector<int32_t>&, int32_t)>& wanted);
  std::vector<ITableColumn*> CountedColumns();  // the columns, each counted for the caller
  int32_t FitOf(int32_t column);
  void FitColumn(int32_t column);
  void HeadingClick(int32_t column);
  void StartRowDrag(int32_t pressedDisplay);
  void StartColumnDrag(int32_t column);
  void MoveColumnTarget(int32_t x);
  void DropColumn(bool cancelled);
  // The column drag marker in table coordinates; false without a column drag.
  bool ColumnMarkerLocked(const std::vector<int32_t>& widths, int32_t contentHeight, TRect* out) const;
  void MoveDropPosition(TPoint p);
  void Drop();
  void CancelRowDrag();
  void StartHover();
  void StopHover();
  void HoverPass();
  bool PointerPosition(IElement* relativeTo, TPoint* out);
  static void RunPosted(void* argument);
  void SetPointerShape(bool resize);
  void Capture(bool on);

  std::mutex m_rowLock;
  std::mutex m_selectionLock;

  // Row lock.
  std::vector<RowRecord> m_rows;
  std::vector<ITableColumn*> m_columns;  // counted
  std::vector<TString<unsigned short>> m_names;
  std::vector<SortKey> m_sort;
  std::vector<int32_t> m_order;  // display order (row positions); empty while unsorted
  uint64_t m_generation = 0;     // raised by every change of the rows or the sort keys
  std::vector<int32_t> m_widths;
  bool m_widthsValid = false;
  std::unique_ptr<table::ColumnResize> m_resize;
  struct DraggedRow {
    ITableRow* row;  // counted
    uint32_t key;
    int32_t display;
  };
  std::vector<DraggedRow> m_dragged;
  int32_t m_draggedColumn = -1;  // the column whose heading is dragged, or -1
  int32_t m_dragTarget = -1;     // where it would land (m_draggedColumn: nowhere new)
  int32_t m_dropPosition = -1;
  bool m_rowDrag = false;

  // Selection lock.
  OptionalKey m_cursor, m_anchor;
  std::vector<uint32_t> m_selection;  // ascending
  ITableRow* m_editRow = nullptr;     // counted
  int32_t m_editColumn = -1;
  intptr_t m_editHandle = 0;

  // GUI thread: pointer input arrives there (a scroll of the contents under a drag posts its move
  // there too).
  bool m_pressed = false;
  int32_t m_selectDrag = 0;
  TPoint m_press{0, 0};  // in row coordinates below the headings
  uint32_t m_pressModifiers = 0;
  bool m_cursorSet = false;

  // Hover lock: the scroller is started and stopped on the GUI thread and stepped on the window
  // thread's timer. Nothing is called while it is held.
  std::mutex m_hoverLock;
  bool m_hovering = false;
  table::HoverScroll m_hover;

  std::atomic<int32_t> m_cellHeight{16}, m_headerHeight{16};
  IElement* m_contents = nullptr;  // counted
  IElement* m_headings = nullptr;  // counted
};
