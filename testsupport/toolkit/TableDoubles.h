// Rows, columns and a derived table for the table suites. A TestRow carries a key and one value per
// column name, paints its background by its state and its cells as bars of their values, and
// records its activations and edits; a TestColumn has a name, a share, limits and
// flags and keeps the share the table gives it; a RecordingTable, a TableBase, records the hooks the
// toolkit's table calls (cursor, selection, drops, refused drags) and compares rows by their values
// under the sort keys, each in its own direction.
//
// Threading: every record is locked; the hooks may be called on any thread. A test can hang a call
// of its own into SelectionChanged and CursorChanged (SetHookProbe) to take locks there.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "framework/foundation/QorObject.h"
#include "toolkit/ITable.h"
#include "testsupport/TestSupport.h"
#include "toolkit/lists/TableBase.h"

namespace testsupport {

class TestRow final : public QorObject<TestRow, ITableRow> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  TestRow(uint32_t key, std::map<std::string, int32_t> values) : m_key(key), m_values(std::move(values)) {}
  bool DrawRowBackground(ISurface*, const TRect*, int32_t, uint32_t) override;
  bool DrawCell(const TString<unsigned short>&, ISurface*, const TRect*, int32_t, uint32_t) override;
  int32_t MeasureCell(const TString<unsigned short>& column, int32_t) override { return Value(Narrow(column)); }
  uint32_t GetKey() override { return m_key; }
  intptr_t BeginEdit(ITableColumn*, const TRect*, int32_t) override { return ++m_edits; }
  void EndEdit(intptr_t) override { ++m_endedEdits; }
  void Activate() override { ++m_activations; }

  int32_t Value(const std::string& column) const;
  int Activations() const { return m_activations; }
  int Drawn() const { return m_drawn; }
  int Edits() const { return m_edits; }
  int EndedEdits() const { return m_endedEdits; }

 private:
  uint32_t m_key;
  std::map<std::string, int32_t> m_values;
  std::atomic<int> m_activations{0}, m_drawn{0}, m_edits{0}, m_endedEdits{0};
};

class TestColumn final : public QorObject<TestColumn, ITableColumn> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  TestColumn(std::string name, double weight, int32_t minimum = 16, int32_t maximum = 0x7FFFFFFF, uint32_t flags = 0)
      : m_name(std::move(name)), m_weight(weight), m_minimum(minimum), m_maximum(maximum), m_flags(flags) {}
  void GetName(TString<unsigned short>* out) override { *out = Wide(m_name); }
  void GetSizing(double* weight, int32_t* minimum, int32_t* maximum) override;
  void SetWeight(double weight) override;
  uint32_t GetFlags() override { return m_flags; }
  bool DrawColumnBackground(ISurface*, const TRect*, const TRect*, int32_t, int32_t, bool) override { return false; }
  bool DrawHeading(ISurface* surface, const TRect* heading, const TRect*, int32_t, int32_t sortPosition,
                   bool) override;

  const std::string& Name() const { return m_name; }
  double Weight();

 private:
  std::mutex m_lock;
  std::string m_name;
  double m_weight;
  int32_t m_minimum, m_maximum;
  uint32_t m_flags;
};

class RecordingTable final : public TableBase {
 public:
  // create: how the toolkit's table inside is made (the toolkit's factory, linked into the test).
  explicit RecordingTable(QCreateInstanceProc create) : TableBase(nullptr, create) {}

  void CursorChanged(uint32_t key) override;
  void SelectionChanged() override;
  int32_t CompareRows(ITableRow* a, ITableRow* b, const TArray<TableSortKey>* keys) override;
  void DropRows(const TArray<ITableRow*>& rows, ITableRow* after) override;
  void RowDragRefused() override { ++m_refused; }

  // The hooks called so far, in order: "cursor <key>" and "selection".
  std::vector<std::string> Hooks();
  void ClearHooks();
  // Called at the start of CursorChanged and SelectionChanged.
  void SetHookProbe(std::function<void()> probe);
  // The keys of each drop and the key of the row they go after (-1: the top).
  std::vector<std::pair<std::vector<uint32_t>, int64_t>> Drops();
  int Refused() const { return m_refused; }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_hooks;
  std::function<void()> m_probe;
  std::vector<std::pair<std::vector<uint32_t>, int64_t>> m_drops;
  std::atomic<int> m_refused{0};
};

}  // namespace testsupport
