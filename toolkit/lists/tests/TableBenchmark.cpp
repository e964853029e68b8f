// The table with 100,000 rows beside plain C++ in the same run:
//   BM_PaintPage: the contents' drawing of one page (the 25 rows of a 400-pixel view, three
//     columns): the table's part (copying the page's rows and columns under its locks, then the row
//     and column calls) as ours_ns, beside the same row and column calls made straight from a
//     vector (loop_ns).
//   BM_ScrollPage: one page further down each time (a new band of rows drawn), wrapping at the end.
//   BM_HeadingClickSort: a click on a heading (press and release in the headings strip), which
//     sorts the 100,000 rows by that column through the derived table's CompareRows, as ours_ns;
//     beside std::stable_sort of the same keys through the same comparison (ref_ns); ratio is
//     ref_ns / ours_ns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <random>
#include <vector>

#include "testsupport/toolkit/TableDoubles.h"
#include "toolkit/TovrinFactory.h"
#include "toolkit/lists/TableElement.h"

using testsupport::RecordingTable;
using testsupport::TestColumn;
using testsupport::TestRow;

namespace {

constexpr int kRows = 100000;
constexpr int32_t kView = 400;

struct Fixture {
  RecordingTable* table = nullptr;
  std::vector<TestColumn*> columns;
  std::vector<TestRow*> rows;
  Fixture() {
    void* out = nullptr;
    HandOutElement<RecordingTable, RecordingTable>(&out, &CreateInTovrin);
    table = static_cast<RecordingTable*>(out);
    for (const char* name : {"title", "artist", "length"}) {
      columns.push_back(new TestColumn(name, 1.0 / 3));
      columns.back()->AddRef();
      table->InsertColumn(columns.back(), -1);
    }
    std::mt19937 random(0x7AB1E);
    std::vector<ITableRow*> faces;
    for (int i = 0; i < kRows; ++i) {
      rows.push_back(new TestRow(static_cast<uint32_t>(i), {{"title", static_cast<int32_t>(random() % 5000)},
                                                          {"artist", static_cast<int32_t>(random() % 300)}}));
      rows.back()->AddRef();
      faces.push_back(rows.back());
    }
    table->AddRows(faces.data(), kRows);
  }
  ~Fixture() {
    table->Release();
    for (TestColumn* c : columns) c->Release();
    for (TestRow* r : rows) r->Release();
  }
  TableElement* Inner() { return static_cast<TableElement*>(table->Inner()); }
  static Fixture& Get() {
    static Fixture f;
    return f;
  }
};

// What a page costs without the table: the same calls over the same rows and columns.
void PlainPage(Fixture& f, int32_t top) {
  const int32_t first = top / 16, last = std::min(kRows, (top + kView + 15) / 16);
  const TString<unsigned short> names[3];
  TRect r{0, 0, 100, 16};
  for (TestColumn* c : f.columns) c->DrawColumnBackground(nullptr, &r, &r, 0, 0, false);
  for (int32_t d = first; d < last; ++d) {
    f.rows[d]->DrawRowBackground(nullptr, &r, d, 0);
    for (const auto& name : names) f.rows[d]->DrawCell(name, nullptr, &r, d, 0);
  }
}

template <class F>
double NanosOf(F&& f, int runs) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) f(i);
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / runs;
}

void PageBenchmark(benchmark::State& state, bool scroll) {
  Fixture& f = Fixture::Get();
  const TPoint content{300, kRows * 16};
  int32_t top = 0;
  auto next = [&] {
    if (scroll) top = (top + kView) % (kRows * 16 - kView);
    return top;
  };
  for (auto _ : state) benchmark::DoNotOptimize(f.Inner()->DrawContentsBand(nullptr, content, next(), kView));
  top = 0;
  const double ours = NanosOf([&](int) { f.Inner()->DrawContentsBand(nullptr, content, next(), kView); }, 2000);
  top = 0;
  const double loop = NanosOf([&](int) { PlainPage(f, next()); }, 2000);
  state.counters["ours_ns"] = ours;
  state.counters["loop_ns"] = loop;
  state.counters["ratio"] = loop / ours;
}

void BM_PaintPage(benchmark::State& state) { PageBenchmark(state, false); }
void BM_ScrollPage(benchmark::State& state) { PageBenchmark(state, true); }

void BM_HeadingClickSort(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  IElement* element = nullptr;
  f.table->QueryInterface(IID_Element, reinterpret_cast<void**>(&element), false, nullptr);
  const TPoint heading{5, 5};  // the first column's heading
  auto click = [&] {
    element->PointerInput(kPointerLeftDown, &heading, 0, 0);
    element->PointerInput(kPointerLeftUp, &heading, 0, 0);
  };
  double ours = 0;
  int clicks = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    click();
    ours += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    ++clicks;
  }
  // The same keys and the same comparison, sorted by the library alone.
  TArray<TableSortKey> keys;
  keys.Append(TableSortKey{f.columns[0], 0});
  std::vector<ITableRow*> rows(f.rows.begin(), f.rows.end());
  double ref = 0;
  for (int i = 0; i < clicks; ++i) {
    std::vector<int32_t> order(kRows);
    std::iota(order.begin(), order.end(), 0);
    keys[0].descending = static_cast<uint8_t>(i & 1);
    auto t0 = std::chrono::steady_clock::now();
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return f.table->CompareRows(rows[a], rows[b], &keys) < 0; });
    ref += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(order.data());
  }
  state.counters["ours_ns"] = ours / clicks;
  state.counters["ref_ns"] = ref / clicks;
  state.counters["ratio"] = ref / ours;
}

}  // namespace

BENCHMARK(BM_PaintPage);
BENCHMARK(BM_ScrollPage);
BENCHMARK(BM_HeadingClickSort)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK_MAIN();
