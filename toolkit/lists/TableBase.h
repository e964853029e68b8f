// TableBase: the base a library derives its own table from (the playlist window's table is one).
// It is an element kind over the toolkit's table: made without an outer object it makes its own
// host with a toolkit table inside, and answers ITable and IElement. Each ITable operation forwards
// to the toolkit's table in the same host; a derived class replaces the hooks (DropRows ..
// RowDragRefused) and the toolkit's table calls them through this outermost face.
//
// Threading, ownership and answers: those of ITable.h; without a toolkit table inside (it could not
// be made) every operation answers 0, false or null.
#pragma once

#include "toolkit/ITable.h"
#include "toolkit/element/ElementBase.h"

class TableBase : public ElementBase, public ITable {
 public:
  explicit TableBase(IQorObject* outer, QCreateInstanceProc create = &QorClient::CreateInstance)
      : ElementBase(&IID_Table, outer, create) {}

  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override {
    return ElementBase::QueryInterface(iid, out, addRef, after);
  }
  int AddRef() override { return ElementBase::AddRef(); }
  int Release() override { return ElementBase::Release(); }
  void* GetInterface(const Guid& iid) override;

  // The toolkit's table past this one in the host, not counted; null when there is none.
  ITable* Inner();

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
  IElement* GetContentsWindow() override;
  IElement* GetHeadingsWindow() override;
  bool GetRowRect(int32_t index, TRect* out) override;
  bool InvalidateRows(const TArray<ITableRow*>& rows) override;
  bool RedrawRows(int32_t start, int32_t end) override;
  bool RedrawRow(ITableRow* row) override;
  bool EnsureRowVisible(uint32_t key) override;
  bool ScrollToRow(uint32_t key, bool bottom) override;
  void DropRows(const TArray<ITableRow*>& rows, ITableRow* after) override;
  bool DrawHeadingsBackground(ISurface* surface, const TRect* rect) override;
  bool DrawContentsBackground(ISurface* surface, const TRect* rect) override;
  void DrawColumnDragMarker(ISurface* surface, const TRect* rect) override;
  void DrawRowDropMarker(ISurface* surface, const TRect* rect) override;
  uint32_t GetContentsMode() override;
  uint32_t GetHeadingsMode() override;
  uint32_t GetDragHeadingMode() override;
  void CursorChanged(uint32_t key) override;
  void SelectionChanged() override;
  int32_t CompareRows(ITableRow* a, ITableRow* b, const TArray<TableSortKey>* keys) override;
  void RowDragRefused() override;
  bool LoadColumns(IPrefs* prefs) override;
  bool SaveColumns(IPrefs* prefs) override;
};
