// The table's rows, columns, cursor and selection without a window: the range rules, where the
// cursor goes when rows come and go, the hooks a derived table hears, and TableBase's forwarding.
#include <gtest/gtest.h>

#include "testsupport/toolkit/TableDoubles.h"
#include "toolkit/element/tests/ElementTestBed.h"

using testsupport::RecordingTable;
using testsupport::TestColumn;
using testsupport::TestRow;

namespace {

struct Table {
  RecordingTable* table = nullptr;
  std::vector<TestRow*> rows;
  Table(int count, uint32_t firstKey = 0) {
    void* out = nullptr;
    EXPECT_EQ(kOk, (HandOutElement<RecordingTable, RecordingTable>(&out, &elementtest::LocalCreate)));
    table = static_cast<RecordingTable*>(out);
    for (int i = 0; i < count; ++i) rows.push_back(Row(firstKey + static_cast<uint32_t>(i)));
    std::vector<ITableRow*> faces(rows.begin(), rows.end());
    EXPECT_TRUE(table->AddRows(faces.data(), count));
  }
  TestRow* Row(uint32_t key) {
    made.push_back(new TestRow(key, {}));
    made.back()->AddRef();
    return made.back();
  }
  std::vector<uint32_t> Selection() {
    TArray<uint32_t> keys;
    table->GetSelectedKeys(&keys);
    return std::vector<uint32_t>(keys.begin(), keys.end());
  }
  std::vector<uint32_t> Order() {
    std::vector<uint32_t> keys;
    for (int32_t i = 0; i < table->GetRowCount(); ++i) {
      ITableRow* r = nullptr;
      table->GetRows(i, &r, 1);
      keys.push_back(r->GetKey());
      r->Release();
    }
    return keys;
  }
  ~Table() {
    table->Release();
    for (TestRow* r : made) r->Release();
  }
  std::vector<TestRow*> made;
};

}  // namespace

TEST(TableRows, RangesAndPositions) {
  Table t(5);
  ITableRow* out[5] = {};
  ITableRow* one = t.Row(50);
  EXPECT_FALSE(t.table->GetRows(5, out, 1));
  EXPECT_FALSE(t.table->GetRows(3, out, 3));
  EXPECT_TRUE(t.table->GetRows(3, out, 2));
  for (int i = 3; i < 5; ++i) out[i - 3]->Release();
  EXPECT_EQ(-1, t.table->InsertRows(6, &one, 1));
  EXPECT_EQ(5, t.table->InsertRows(5, &one, 1));  // at the row count: appended
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 50}), t.Order());
  EXPECT_FALSE(t.table->RemoveRows(6, 1));
  EXPECT_TRUE(t.table->RemoveRows(2, 0));
  EXPECT_FALSE(t.table->MoveRows(2, 1, 3));  // a target inside the block
  EXPECT_TRUE(t.table->MoveRows(6, 0, 2));   // down: after the last row
  EXPECT_EQ((std::vector<uint32_t>{2, 3, 4, 50, 0, 1}), t.Order());
  EXPECT_TRUE(t.table->MoveRows(0, 4, 2));
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 50}), t.Order());
  EXPECT_EQ(5, t.table->IndexOfKey(50));
  EXPECT_EQ(-1, t.table->IndexOfKey(77));
  EXPECT_FALSE(t.table->RowsChanged(4, 3));
}

TEST(TableRows, TheCursorFollowsRowsThatComeAndGo) {
  Table t(0);
  ITableRow* first[3] = {t.Row(0), t.Row(1), t.Row(2)};
  ASSERT_TRUE(t.table->AddRows(first, 3));
  EXPECT_EQ(0u, t.table->GetCursorKey());  // key 0 is a cursor like any other
  ITableRow* cursor = nullptr;
  t.table->GetCursorRow(&cursor);
  ASSERT_NE(nullptr, cursor);
  cursor->Release();
  // Removing the cursor row puts the cursor on the row now at its place...
  ASSERT_TRUE(t.table->RemoveRows(0, 1));
  EXPECT_EQ(1u, t.table->GetCursorKey());
  // ...or on the one before it when it was the last.
  ASSERT_TRUE(t.table->SetCursorKey(2));
  ASSERT_TRUE(t.table->RemoveRows(1, 1));
  EXPECT_EQ(1u, t.table->GetCursorKey());
  // A replaced cursor row passes the cursor to its replacement; the old key leaves the selection.
  TArray<uint32_t> keys;
  keys.Append(1);
  ASSERT_TRUE(t.table->SetSelectedKeys(keys));
  ITableRow* replacement = t.Row(9);
  ASSERT_TRUE(t.table->SetRows(0, &replacement, 1));
  EXPECT_EQ(9u, t.table->GetCursorKey());
  EXPECT_TRUE(t.Selection().empty());
  // Without rows there is no cursor: GetCursorRow says so where the key cannot.
  ASSERT_TRUE(t.table->RemoveAllRows());
  t.table->GetCursorRow(&cursor);
  EXPECT_EQ(nullptr, cursor);
  EXPECT_FALSE(t.table->SetCursorKey(9));
}

TEST(TableRows, SelectionByKeysAndTheHooksADerivedTableHears) {
  Table t(10, 100);
  t.table->ClearHooks();
  TArray<uint32_t> keys;
  for (uint32_t k : {105u, 101u, 103u}) keys.Append(k);
  ASSERT_TRUE(t.table->SetSelectedKeys(keys));
  EXPECT_EQ((std::vector<uint32_t>{101, 103, 105}), t.Selection());  // kept ascending
  keys.Append(7);
  EXPECT_FALSE(t.table->SetSelectedKeys(keys));  // a key without row changes nothing
  EXPECT_EQ((std::vector<uint32_t>{101, 103, 105}), t.Selection());
  ASSERT_TRUE(t.table->SetCursorKey(104));
  ASSERT_TRUE(t.table->SetCursorKey(104));  // already the cursor: nothing told
  EXPECT_EQ((std::vector<std::string>{"selection", "cursor 104"}), t.table->Hooks());
  TArray<ITableRow*> selected;
  t.table->GetSelectedRows(&selected);
  ASSERT_EQ(3, selected.Count());
  EXPECT_EQ(103u, selected[1]->GetKey());
  for (ITableRow* r : selected) r->Release();
  // Removed rows leave the selection.
  ASSERT_TRUE(t.table->RemoveRows(1, 3));
  EXPECT_EQ(std::vector<uint32_t>{105}, t.Selection());
}

TEST(TableColumns, InsertAndRemoveByIndex) {
  Table t(0);
  std::vector<TestColumn*> columns;
  for (const char* name : {"a", "b", "c", "d"}) {
    columns.push_back(new TestColumn(name, 0.25));
    columns.back()->AddRef();
  }
  struct Case {
    int index;
    int32_t answer;
  } cases[] = {{0, 0}, {-1, 1}, {-1, 2}, {-5, -1}, {4, -1}, {-1, 3}};
  size_t next = 0;
  for (const Case& c : cases) {
    TestColumn* column = columns[next];
    int32_t answer = t.table->InsertColumn(column, c.index);
    EXPECT_EQ(c.answer, answer) << c.index;
    if (answer >= 0) ++next;
  }
  EXPECT_EQ(4, t.table->GetColumnCount());
  EXPECT_EQ(0, t.table->RemoveColumn(4));
  EXPECT_EQ(1, t.table->RemoveColumn(0));
  EXPECT_EQ(3, t.table->GetColumnCount());
  for (TestColumn* c : columns) c->Release();
}

TEST(TableRows, F2EditsTheFirstEditableCellAndAKeyMoveEndsIt) {
  Table t(3);
  TestColumn* plain = new TestColumn("title", 0.5);
  TestColumn* editable = new TestColumn("rating", 0.5, 16, 0x7FFFFFFF, kColumnEditable);
  for (TestColumn* c : {plain, editable}) {
    c->AddRef();
    t.table->InsertColumn(c, -1);
  }
  IElement* element = nullptr;
  ASSERT_EQ(kOk, t.table->QueryInterface(IID_Element, reinterpret_cast<void**>(&element), false, nullptr));
  constexpr int32_t kF2 = 113, kDown = 40;
  element->KeyInput(kKeyDown, 0, kF2);
  EXPECT_EQ(1, t.rows[0]->Edits());  // the cursor row, through the editable column
  element->KeyInput(kKeyDown, 0, kF2);
  EXPECT_EQ(1, t.rows[0]->Edits());  // one edit at a time
  t.table->ClearHooks();
  element->KeyInput(kKeyDown, 0, kDown);  // a key move goes through the cursor rule: the edit ends
  EXPECT_EQ(1, t.rows[0]->EndedEdits());
  EXPECT_EQ(1u, t.table->GetCursorKey());
  EXPECT_EQ((std::vector<std::string>{"cursor 1", "selection"}), t.table->Hooks());
  for (TestColumn* c : {plain, editable}) c->Release();
}
