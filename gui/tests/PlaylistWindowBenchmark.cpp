// The playlist window's table over a playlist of 100,000 entries beside the toolkit table with its
// own test rows (the same count, three columns, the same 400-pixel view), in the same run:
//   BM_FirstPaint: the first page of a table just filled (every row's fields still to be read from
//     the playlist): ours_ns for the playlist table, table_ns for the toolkit's.
//   BM_ScrollPage: one page further down each time (a band of rows not drawn before, their fields
//     read on the way), wrapping at the end; ours_ns beside table_ns.
// ratio is table_ns / ours_ns (above 1: the playlist table is as fast as the bare table). Both draw
// into the same 400 x 400 surface; the playlist rows draw their text with a system font, the test
// rows a bar per cell.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "gui/windows/PlaylistWindow.h"
#include "surface/ISurface.h"
#include "testsupport/BoundSuite.h"
#include "testsupport/core/PlayingCore.h"
#include "testsupport/toolkit/TableDoubles.h"
#include "toolkit/TovrinFactory.h"
#include "toolkit/lists/TableElement.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 100000;
constexpr int32_t kView = 400;

double Nanos(Clock::time_point from) { return std::chrono::duration<double, std::nano>(Clock::now() - from).count(); }

FontDesc Font() {
  FontDesc font;
  font.faceName = TString<char>("DejaVu Sans");
  font.size = 12;
  return font;
}

struct Setup {
  testsupport::ScopedTempDir dir;
  testsupport::PlayingCore core;
  QorPtr<ISurface> surface;
  testsupport::RecordingTable* bare = nullptr;
  std::vector<testsupport::TestColumn*> columns;
  std::vector<testsupport::TestRow*> rows;

  Setup() {
    setenv("XDG_CONFIG_HOME", (dir.dir + "/config").c_str(), 1);
    setenv("ZB2_AUDIO_SINK", ("file:" + dir.dir + "/sink.raw").c_str(), 1);
    if (!testsupport::BindTestConfiguration() || !core.Open("default", "bench")) std::abort();
    PlaylistItemInfoList items;
    for (int i = 0; i < kRows; ++i) {
      char url[64], title[32];
      std::snprintf(url, sizeof url, "file:///music/album%03d/track%05d.mp3", i % 500, i);
      std::snprintf(title, sizeof title, "Song %05d", i);
      PlaylistItemInfo* item = items.AppendNew();
      item->SetUrl(testsupport::Wide(url));
      item->SetTitle(testsupport::Wide(title));
      item->SetArtist(testsupport::Wide(i % 2 ? "Band" : "Choir"));
      item->SetDuration(float(60 + i % 300));
      item->SetDurationType(DurationType::kVerified);
    }
    if (core.playlist->AddItems(items, kAfterLast, nullptr) != kOk) std::abort();
    void* made = nullptr;
    if (QorClient::CreateInstance(CLSID_SurfaceModule, IID_Surface, &made, nullptr) != kOk || !made) std::abort();
    surface = QorPtr<ISurface>(static_cast<ISurface*>(made));
    surface->Create(kView, kView, 0, false);
    // The toolkit's table with its test rows: the same count and three columns.
    void* out = nullptr;
    HandOutElement<testsupport::RecordingTable, testsupport::RecordingTable>(&out, &CreateInTovrin);
    bare = static_cast<testsupport::RecordingTable*>(out);
    for (const char* name : {"title", "artist", "length"}) {
      columns.push_back(new testsupport::TestColumn(name, 1.0 / 3));
      columns.back()->AddRef();
      bare->InsertColumn(columns.back(), -1);
    }
    std::vector<ITableRow*> faces;
    for (int i = 0; i < kRows; ++i) {
      rows.push_back(new testsupport::TestRow(uint32_t(i), {{"title", i % 5000}, {"artist", i % 300}}));
      rows.back()->AddRef();
      faces.push_back(rows.back());
    }
    bare->AddRows(faces.data(), kRows);
  }

  QorPtr<ITable> NewTable() { return gui::NewPlaylistTable(testsupport::Wide("bench"), Font(), &CreateInTovrin); }
  static TableElement* Inner(ITable* table) { return static_cast<TableElement*>(static_cast<TableBase*>(table)->Inner()); }
  double Band(ITable* table, int32_t top) {
    const TPoint content{kView, kRows * 16};
    const auto t0 = Clock::now();
    Inner(table)->DrawContentsBand(surface.Get(), content, top, kView);
    return Nanos(t0);
  }
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

void BM_FirstPaint(benchmark::State& state) {
  Setup& s = Shared();
  double ours = 0, bare = 0;
  int runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QorPtr<ITable> table = s.NewTable();
    if (!table || table->GetRowCount() != kRows) std::abort();
    state.ResumeTiming();
    ours += s.Band(table.Get(), 0);
    state.PauseTiming();
    bare += s.Band(s.bare, 0);
    ++runs;
    table.Reset();
    state.ResumeTiming();
  }
  state.counters["ours_ns"] = ours / runs;
  state.counters["table_ns"] = bare / runs;
  state.counters["ratio"] = bare / ours;
}

void BM_ScrollPage(benchmark::State& state) {
  Setup& s = Shared();
  QorPtr<ITable> table = s.NewTable();
  if (!table) std::abort();
  int32_t top = 0;
  double ours = 0, bare = 0;
  int runs = 0;
  for (auto _ : state) {
    top = (top + kView) % (kRows * 16 - kView);
    ours += s.Band(table.Get(), top);
    bare += s.Band(s.bare, top);
    ++runs;
  }
  state.counters["ours_ns"] = ours / runs;
  state.counters["table_ns"] = bare / runs;
  state.counters["ratio"] = bare / ours;
}

}  // namespace

BENCHMARK(BM_FirstPaint)->Iterations(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollPage)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
