// A page of the playlist window's table over a playlist of 100,000 entries beside a page of the
// toolkit's test rows (the same count), in the same run, each drawn as the table draws a band: row
// by row, its background and then its cells, through the table and row interfaces:
//   BM_FirstPaint: the first page of a table just filled (every row's fields still to be read from
//     the playlist): ours_ns for the playlist table's rows, table_ns for the test rows.
//   BM_ScrollPage: one page further down each time (rows not drawn before, their fields read on the
//     way), wrapping at the end; ours_ns beside table_ns.
// ratio is table_ns / ours_ns (above 1: the playlist rows are as fast as the test rows). Both draw
// into the same 400 x 400 surface; the playlist rows draw their text with a system font (four
// columns), the test rows a bar per cell (three columns).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "gui/windows/PlaylistWindow.h"
#include "surface/ISurface.h"
#include "testsupport/BoundSuite.h"
#include "testsupport/core/PlayingCore.h"
#include "testsupport/toolkit/TableDoubles.h"
#include "toolkit/ITable.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 100000;
constexpr int32_t kView = 400;
constexpr int32_t kRowHeight = 16;
constexpr int32_t kPage = kView / kRowHeight;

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
  std::vector<ITableRow*> rows;  // the test rows, counted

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
    // The test rows: the same count, three columns.
    for (int i = 0; i < kRows; ++i) {
      rows.push_back(new testsupport::TestRow(uint32_t(i), {{"title", i % 5000}, {"artist", i % 300}}));
      rows.back()->AddRef();
    }
  }

  QorPtr<ITable> NewTable() {
    return gui::NewPlaylistTable(testsupport::Wide("bench"), Font(), &QorClient::CreateInstance);
  }

  // Draws the rows of the page from display row first: each row's background over the view's width,
  // then its cells in the given columns (name and width, left to right).
  struct Column {
    TString<unsigned short> name;
    int32_t width;
  };
  const std::vector<Column> ourColumns{{testsupport::Wide("#"), 24}, {testsupport::Wide("Name"), 168},
                                       {testsupport::Wide("Artist"), 120}, {testsupport::Wide("Time"), 88}};
  const std::vector<Column> testColumns{
      {testsupport::Wide("title"), 133}, {testsupport::Wide("artist"), 133}, {testsupport::Wide("length"), 134}};
  double Page(ITableRow* const* page, int32_t first, const std::vector<Column>& columns) {
    const auto t0 = Clock::now();
    for (int32_t i = 0; i < kPage; ++i) {
      const int32_t top = i * kRowHeight;
      const TRect row{0, top, kView, top + kRowHeight};
      page[i]->DrawRowBackground(surface.Get(), &row, first + i, 0);
      int32_t left = 0;
      for (const Column& c : columns) {
        const TRect cell{left, top, left + c.width, top + kRowHeight};
        page[i]->DrawCell(c.name, surface.Get(), &cell, first + i, 0);
        left += c.width;
      }
    }
    return Nanos(t0);
  }
  double Ours(ITable* table, int32_t first) {
    ITableRow* page[kPage];
    if (!table->GetRows(first, page, kPage)) std::abort();
    const double took = Page(page, first, ourColumns);
    for (ITableRow* row : page) row->Release();
    return took;
  }
  double Theirs(int32_t first) {
    return Page(rows.data() + first, first, testColumns);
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
    ours += s.Ours(table.Get(), 0);
    state.PauseTiming();
    bare += s.Theirs(0);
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
  int32_t first = 0;
  double ours = 0, bare = 0;
  int runs = 0;
  for (auto _ : state) {
    first = (first + kPage) % (kRows - kPage);
    ours += s.Ours(table.Get(), first);
    bare += s.Theirs(first);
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
