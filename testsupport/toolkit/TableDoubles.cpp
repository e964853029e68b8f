#include "testsupport/toolkit/TableDoubles.h"

namespace testsupport {

bool TestRow::DrawRowBackground(ISurface*, const TRect*, int32_t, uint32_t) {
  ++m_drawn;
  return false;
}

bool TestRow::DrawCell(const TString<unsigned short>&, ISurface*, const TRect*, int32_t, uint32_t) { return false; }

int32_t TestRow::Value(const std::string& column) const {
  auto at = m_values.find(column);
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
    if (va != vb) return (va < vb ? -1 : 1) * (k.descending ? -1 : 1);
  }
  return 0;
}

void RecordingTable::DropRows(const TArray<ITableRow*>& rows, ITableRow* after) {
  std::vector<uint32_t> keys;
  for (ITableRow* r : rows) keys.push_back(r->GetKey());
  std::lock_guard<std::mutex> l(m_lock);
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
