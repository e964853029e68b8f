// ITable: the table element. Rows of the caller's data in resizable columns under a strip of
// column headings, with a cursor row, a multiple selection kept by row key, keyboard and pointer
// handling, sorting by several columns, column resizing and reordering, row drag and drop and
// editing of one cell in place. The table owns no data and draws nothing itself: every row is an
// ITableRow and every column an ITableColumn of the caller; a derived table (TableBase) replaces the
// hooks (slots 31 to 42) and the toolkit calls every hook through the outermost ITable of the
// element's host, so the derived class's versions are the ones used.
//
// The element's own slots (IElement) are those of the same object: ask its host for IID_Element.
//
// Threading: any thread (the player core changes rows from its workers); pointer and key input
// arrive on the GUI thread and drawing runs on the window thread. The table keeps its rows, columns,
// sort state and widths under its row lock and its cursor, anchor and selection under its selection
// lock (taken after the row lock when both are held). Neither lock is held while a hook, a row or a
// column object or another element is called, so those may take locks of their own and call the
// table back.
//
// Ownership: rows and columns given to the table are counted by it; rows and columns it hands out
// carry a reference for the caller (null where there is none). The contents and headings windows it
// hands out are not counted.
//
// Keys: a row's key (GetKey) identifies it among the rows; cursor, anchor and selection refer to rows
// by key. Every value, 0 included, is a key: "no cursor" is kept apart from the key.
//
// Indexes are display indexes (the order shown) unless named row positions (the row array's order).
//
// Answers (slots after the three IQorObject slots):
//   3 GetRowCount()                    the number of rows
//   4 GetRows(start, out, count)       false unless start < rows and start + count <= rows; else the
//                                      row objects at row positions start.. with references
//   5 SetRows(start, rows, count)      same range test; each replaced row's key leaves cursor, anchor
//                                      and selection; a replaced cursor row passes the cursor on
//   6 AddRows(rows, count)             InsertRows(row count, ...) != -1
//   7 InsertRows(position, rows, count)  -1 when position > rows; else position. Without a cursor
//                                      the first new row becomes the cursor
//   8 RemoveRows(position, count)      range test as slot 4; the cursor moves to the row now at the
//                                      first removed display place (or the one before it)
//   9 MoveRows(target, start, count)   false for a range outside the rows or a target inside it
//  10 IndexOfKey(key)                  row position or -1
//  11 DisplayIndexOfKey(key)           display index or -1
//  12 RemoveAllRows()                  true
//  13 RowsChanged(start, count)        false when start + count > rows; re-sorts or redraws
//  14 GetColumnCount()
//  15 InsertColumn(column, index)      index (negative counts from the end, -1 appends) or -1
//  16 RemoveColumn(index)              1, or 0 for an index outside the columns
//  17 GetSelectedRows(out)             one counted row per selected key (null for a key without row)
//  18 GetSelectedKeys(out)             the selection, ascending
//  19 SetSelectedRows(rows)            true
//  20 SetSelectedKeys(keys)            false when a key has no row
//  21 GetCursorRow(out)                counted, or null
//  22 GetCursorKey()                   the cursor's key, 0 without a cursor (GetCursorRow tells)
//  23 SetCursorRow(row or null)        true; the anchor is cleared
//  24 SetCursorKey(key)                false when no row has the key
//  25 GetContentsWindow() 26 GetHeadingsWindow()  not counted; null before the first attach
//  27 GetRowRect(index (-1 the last), out)  true; in table coordinates
//  28 InvalidateRows(rows)             false when a row is not found
//  29 RedrawRows(start, end (-1 the last))  30 RedrawRow(row)  false when not found
//  31 EnsureRowVisible(key)  32 ScrollToRow(key, bottom)  false when the key is not shown
//  33.. hooks, whose toolkit versions do nothing and answer false or 0: DropRows, the four drawing
//      hooks, the three mode words, CursorChanged, SelectionChanged, CompareRows, RowDragRefused
//  45 LoadColumns(prefs)  46 SaveColumns(prefs)  on the section open in prefs, items "ColumnNames"
//      and "ColumnSizes"; LoadColumns changes nothing unless every stored name matches a column and
//      every stored size is usable
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"
#include "toolkit/IRegion.h"

class IElement;
class IPrefs;
class ISurface;

// {BC499DEB-ECEE-4A23-A075-01650119D660}
inline constexpr Guid IID_Table = {0xBC499DEB, 0xECEE, 0x4A23, {0xA0, 0x75, 0x01, 0x65, 0x01, 0x19, 0xD6, 0x60}};

// The row state given to the drawing operations.
enum TableRowState : uint32_t { kRowSelected = 1, kRowCursor = 2 };

// Column flags (ITableColumn::GetFlags).
enum TableColumnFlags : uint32_t {
  kColumnDragSelects = 1,  // a drag from a row in this column selects rows instead of moving them
  kColumnUnsorts = 2,      // a click on its heading removes every sort key
  kColumnEditable = 4,     // its cells can be edited in place
};

class ITableColumn;

// One sort key: the column (counted by the table) and its direction.
struct TableSortKey {
  ITableColumn* column;
  uint8_t descending;
};

// A row of the caller's data. Called without any lock of the table held.
class ITableRow : public IQorObject {
 public:
  virtual bool DrawRowBackground(ISurface* surface, const TRect* rect, int32_t position, uint32_t state) = 0;
  virtual bool DrawCell(const TString<unsigned short>& column, ISurface* surface, const TRect* rect, int32_t position,
                        uint32_t state) = 0;
  virtual int32_t MeasureCell(const TString<unsigned short>& column, int32_t position) = 0;
  virtual uint32_t GetKey() = 0;
  // Starts editing the cell in place; 0 when the row refuses.
  virtual intptr_t BeginEdit(ITableColumn* column, const TRect* rect, int32_t position) = 0;
  virtual void EndEdit(intptr_t handle) = 0;
  virtual void Activate() = 0;
};

// A column of the caller's. Called without any lock of the table held.
class ITableColumn : public IQorObject {
 public:
  virtual void GetName(TString<unsigned short>* out) = 0;
  // The column's share of the table width (the shares add up to 1) and its limits in pixels.
  virtual void GetSizing(double* weight, int32_t* minimum, int32_t* maximum) = 0;
  virtual void SetWeight(double weight) = 0;
  virtual uint32_t GetFlags() = 0;
  // sortPosition: 1 for the primary sort key, 2 for the next..., 0 when the column does not sort.
  virtual bool DrawColumnBackground(ISurface* surface, const TRect* cell, const TRect* column, int32_t index,
                                    int32_t sortPosition, bool descending) = 0;
  virtual bool DrawHeading(ISurface* surface, const TRect* heading, const TRect* column, int32_t index,
                           int32_t sortPosition, bool descending) = 0;
};

class ITable : public IQorObject {
 public:
  virtual int32_t GetRowCount() = 0;
  virtual bool GetRows(int32_t start, ITableRow** out, int32_t count) = 0;
  virtual bool SetRows(int32_t start, ITableRow* const* rows, int32_t count) = 0;
  virtual bool AddRows(ITableRow* const* rows, int32_t count) = 0;
  virtual int32_t InsertRows(int32_t position, ITableRow* const* rows, int32_t count) = 0;
  virtual bool RemoveRows(int32_t position, int32_t count) = 0;
  virtual bool MoveRows(int32_t target, int32_t start, int32_t count) = 0;
  virtual int32_t IndexOfKey(uint32_t key) = 0;
  virtual int32_t DisplayIndexOfKey(uint32_t key) = 0;
  virtual bool RemoveAllRows() = 0;
  virtual bool RowsChanged(int32_t start, int32_t count) = 0;
  virtual int32_t GetColumnCount() = 0;
  virtual int32_t InsertColumn(ITableColumn* column, int32_t index) = 0;
  virtual int32_t RemoveColumn(int32_t index) = 0;
  virtual void GetSelectedRows(TArray<ITableRow*>* out) = 0;
  virtual void GetSelectedKeys(TArray<uint32_t>* out) = 0;
  virtual bool SetSelectedRows(const TArray<ITableRow*>& rows) = 0;
  virtual bool SetSelectedKeys(const TArray<uint32_t>& keys) = 0;
  virtual void GetCursorRow(ITableRow** out) = 0;
  virtual uint32_t GetCursorKey() = 0;
  virtual bool SetCursorRow(ITableRow* row) = 0;
  virtual bool SetCursorKey(uint32_t key) = 0;
  virtual IElement* GetContentsWindow() = 0;
  virtual IElement* GetHeadingsWindow() = 0;
  virtual bool GetRowRect(int32_t index, TRect* out) = 0;
  virtual bool InvalidateRows(const TArray<ITableRow*>& rows) = 0;
  virtual bool RedrawRows(int32_t start, int32_t end) = 0;
  virtual bool RedrawRow(ITableRow* row) = 0;
  virtual bool EnsureRowVisible(uint32_t key) = 0;
  virtual bool ScrollToRow(uint32_t key, bool bottom) = 0;
  // Hooks.
  virtual void DropRows(const TArray<ITableRow*>& rows, ITableRow* after) = 0;
  virtual bool DrawHeadingsBackground(ISurface* surface, const TRect* rect) = 0;
  virtual bool DrawContentsBackground(ISurface* surface, const TRect* rect) = 0;
  virtual void DrawColumnDragMarker(ISurface* surface, const TRect* rect) = 0;
  virtual void DrawRowDropMarker(ISurface* surface, const TRect* rect) = 0;
  virtual uint32_t GetContentsMode() = 0;
  virtual uint32_t GetHeadingsMode() = 0;
  virtual uint32_t GetDragHeadingMode() = 0;
  virtual void CursorChanged(uint32_t key) = 0;
  virtual void SelectionChanged() = 0;
  // Negative when a is to be shown before b, positive after, comparing by the keys in order.
  virtual int32_t CompareRows(ITableRow* a, ITableRow* b, const TArray<TableSortKey>* keys) = 0;
  virtual void RowDragRefused() = 0;
  virtual bool LoadColumns(IPrefs* prefs) = 0;
  virtual bool SaveColumns(IPrefs* prefs) = 0;
};
