/*
 * Passes ITable calls on to the next table inside the same host, so that a derived class overrides
 * just the operations it wants to change and inherits the rest. No row, column or selection is
 * kept here: Inner() looks the target up anew for every call and nothing caches it. A call comes
 * in at the host's outermost table, runs the derived override if there is one, and reaches the
 * inner table through the forwarders below. When Inner() finds none, a forwarder gives a fallback
 * answer or leaves its output alone.
 */
#include "toolkit/lists/TableBase.h"

void* TableBase::GetInterface(const Guid& iid) {
  if (iid == IID_Table) return static_cast<ITable*>(this);
  return ElementBase::GetInterface(iid);
}

ITable* TableBase::Inner() {
  void* inner = nullptr;
  // Passing this as the after argument makes the host continue the search past this face. Asked
  // with null, as TableElement::Outer() does, the host could answer this very object and a
  // forwarder would call itself without end. The false leaves the answer uncounted, so callers
  // must not release it.
  if (!Host() || Host()->QueryInterface(IID_Table, &inner, false, static_cast<ITable*>(this)) != kOk) return nullptr;
  return static_cast<ITable*>(inner);
}

// Every operation forwards to the toolkit's table; the toolkit copies what it keeps of an array
// given by reference, so the arrays pass as they are.

int32_t TableBase::GetRowCount() {
  ITable* t = Inner();
  // Zero rows is the answer without an inner table, so a loop over the count simply does not run.
  return t ? t->GetRowCount() : 0;
}

bool TableBase::GetRows(int32_t start, ITableRow** out, int32_t count) {
  ITable* t = Inner();
  return t ? t->GetRows(start, out, count) : false;
}

bool TableBase::SetRows(int32_t start, ITableRow* const* rows, int32_t count) {
  ITable* t = Inner();
  return t ? t->SetRows(start, rows, count) : false;
}

bool TableBase::AddRows(ITableRow* const* rows, int32_t count) {
  ITable* t = Inner();
  return t ? t->AddRows(rows, count) : false;
}

int32_t TableBase::InsertRows(int32_t position, ITableRow* const* rows, int32_t count) {
  ITable* t = Inner();
  // Minus one means nothing was inserted; 0 would be a valid position.
  return t ? t->InsertRows(position, rows, count) : -1;
}

bool TableBase::RemoveRows(int32_t position, int32_t count) {
  ITable* t = Inner();
  return t ? t->RemoveRows(position, count) : false;
}

bool TableBase::MoveRows(int32_t target, int32_t start, int32_t count) {
  ITable* t = Inner();
  return t ? t->MoveRows(target, start, count) : false;
}

int32_t TableBase::IndexOfKey(uint32_t key) {
  ITable* t = Inner();
  // Minus one stands for a key that is not found, since 0 is the first row's position.
  return t ? t->IndexOfKey(key) : -1;
}

int32_t TableBase::DisplayIndexOfKey(uint32_t key) {
  ITable* t = Inner();
  return t ? t->DisplayIndexOfKey(key) : -1;
}

bool TableBase::RemoveAllRows() {
  ITable* t = Inner();
  return t ? t->RemoveAllRows() : false;
}

bool TableBase::RowsChanged(int32_t start, int32_t count) {
  ITable* t = Inner();
  return t ? t->RowsChanged(start, count) : false;
}

int32_t TableBase::GetColumnCount() {
  ITable* t = Inner();
  return t ? t->GetColumnCount() : 0;
}

int32_t TableBase::InsertColumn(ITableColumn* column, int32_t index) {
  ITable* t = Inner();
  return t ? t->InsertColumn(column, index) : -1;
}

int32_t TableBase::RemoveColumn(int32_t index) {
  ITable* t = Inner();
  return t ? t->RemoveColumn(index) : 0;
}

void TableBase::GetSelectedRows(TArray<ITableRow*>* out) {
  // Without an inner table out is left as it was, so a caller sees whatever the array held before.
  if (ITable* t = Inner()) t->GetSelectedRows(out);
}

void TableBase::GetSelectedKeys(TArray<uint32_t>* out) {
  if (ITable* t = Inner()) t->GetSelectedKeys(out);
}

bool TableBase::SetSelectedRows(const TArray<ITableRow*>& rows) {
  ITable* t = Inner();
  return t ? t->SetSelectedRows(rows) : false;
}

bool TableBase::SetSelectedKeys(const TArray<uint32_t>& keys) {
  ITable* t = Inner();
  return t ? t->SetSelectedKeys(keys) : false;
}

void TableBase::GetCursorRow(ITableRow** out) {
  // Without an inner table *out is not written; a caller that tests it must set it to null first.
  if (ITable* t = Inner()) t->GetCursorRow(out);
}

uint32_t TableBase::GetCursorKey() {
  ITable* t = Inner();
  // Zero is also what TableElement answers when it has no cursor, so the two cases look alike to a
  // caller.
  return t ? t->GetCursorKey() : 0;
}

bool TableBase::SetCursorRow(ITableRow* row) {
  ITable* t = Inner();
  return t ? t->SetCursorRow(row) : false;
}

bool TableBase::SetCursorKey(uint32_t key) {
  ITable* t = Inner();
  return t ? t->SetCursorKey(key) : false;
}

IElement* TableBase::GetContentsWindow() {
  ITable* t = Inner();
  return t ? t->GetContentsWindow() : nullptr;
}

IElement* TableBase::GetHeadingsWindow() {
  ITable* t = Inner();
  return t ? t->GetHeadingsWindow() : nullptr;
}

bool TableBase::GetRowRect(int32_t index, TRect* out) {
  ITable* t = Inner();
  return t ? t->GetRowRect(index, out) : false;
}

bool TableBase::InvalidateRows(const TArray<ITableRow*>& rows) {
  ITable* t = Inner();
  return t ? t->InvalidateRows(rows) : false;
}

bool TableBase::RedrawRows(int32_t start, int32_t end) {
  ITable* t = Inner();
  return t ? t->RedrawRows(start, end) : false;
}

bool TableBase::RedrawRow(ITableRow* row) {
  ITable* t = Inner();
  return t ? t->RedrawRow(row) : false;
}

bool TableBase::EnsureRowVisible(uint32_t key) {
  ITable* t = Inner();
  return t ? t->EnsureRowVisible(key) : false;
}

bool TableBase::ScrollToRow(uint32_t key, bool bottom) {
  ITable* t = Inner();
  return t ? t->ScrollToRow(key, bottom) : false;
}

void TableBase::DropRows(const TArray<ITableRow*>& rows, ITableRow* after) {
  if (ITable* t = Inner()) t->DropRows(rows, after);
}

bool TableBase::DrawHeadingsBackground(ISurface* surface, const TRect* rect) {
  ITable* t = Inner();
  return t ? t->DrawHeadingsBackground(surface, rect) : false;
}

bool TableBase::DrawContentsBackground(ISurface* surface, const TRect* rect) {
  ITable* t = Inner();
  return t ? t->DrawContentsBackground(surface, rect) : false;
}

void TableBase::DrawColumnDragMarker(ISurface* surface, const TRect* rect) {
  if (ITable* t = Inner()) t->DrawColumnDragMarker(surface, rect);
}

void TableBase::DrawRowDropMarker(ISurface* surface, const TRect* rect) {
  if (ITable* t = Inner()) t->DrawRowDropMarker(surface, rect);
}

uint32_t TableBase::GetContentsMode() {
  ITable* t = Inner();
  return t ? t->GetContentsMode() : 0;
}

uint32_t TableBase::GetHeadingsMode() {
  ITable* t = Inner();
  return t ? t->GetHeadingsMode() : 0;
}

uint32_t TableBase::GetDragHeadingMode() {
  ITable* t = Inner();
  return t ? t->GetDragHeadingMode() : 0;
}

void TableBase::CursorChanged(uint32_t key) {
  // Reached when a derived class does not replace the hook or calls the base from its override;
  // the notice then goes on to the inner table's own handling.
  if (ITable* t = Inner()) t->CursorChanged(key);
}

void TableBase::SelectionChanged() {
  if (ITable* t = Inner()) t->SelectionChanged();
}

int32_t TableBase::CompareRows(ITableRow* a, ITableRow* b, const TArray<TableSortKey>* keys) {
  ITable* t = Inner();
  // Zero ranks the rows as equal, which leaves them in position order under a stable sort.
  return t ? t->CompareRows(a, b, keys) : 0;
}

void TableBase::RowDragRefused() {
  if (ITable* t = Inner()) t->RowDragRefused();
}

bool TableBase::LoadColumns(IPrefs* prefs) {
  ITable* t = Inner();
  return t ? t->LoadColumns(prefs) : false;
}

bool TableBase::SaveColumns(IPrefs* prefs) {
  ITable* t = Inner();
  return t ? t->SaveColumns(prefs) : false;
}
