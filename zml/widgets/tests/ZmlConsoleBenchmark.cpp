// A console of 10,000 log lines scrolled by a page: each pass writes a page of new lines to the
// process's console log and redraws the console's view (300 x 160, the newest lines bottom-up,
// each measured and wrapped) into a 32-bit surface, beside drawing the same visible lines' text
// alone (the texts known beforehand, one DrawText each into its cell) in the same run. Each figure
// is the time of one page in microseconds; ratio is the text alone / ours (the cost of reading and
// laying out the log on top of the text, below 1). The view's cost follows the page, not the log.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/foundation/QorClient.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/log/IConsoleLog.h"
#include "surface/ISurface.h"
#include "surface/ISystemFontRenderer.h"
#include "testsupport/TestSupport.h"
#include "toolkit/IRegion.h"
#include "zb_test_paths.h"
#include "zml/widgets/ZmlConsole.h"

namespace {

constexpr int kLogLines = 10000;
constexpr TPoint kView{300, 160};

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

template <class I>
I* Make(const Guid& clsid, const Guid& iid) {
  void* out = nullptr;
  return QorClient::CreateInstance(clsid, iid, &out, nullptr) == kOk ? static_cast<I*>(out) : nullptr;
}

TStringW LineText(int n) {
  return TStringW(TStringA(("Playing track " + std::to_string(n) + " of the evening list\n").c_str()));
}

void BM_ConsolePageOfTenThousandLines(benchmark::State& state) {
  setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
  setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
  if (!QorClient::Attach(nullptr, nullptr)) {
    state.SkipWithError("the framework could not be bound");
    return;
  }
  QorPtr<IConsoleLog> log(Make<IConsoleLog>(CLSID_IoWorksModule, IID_ConsoleLog));
  QorPtr<ISystemFontRenderer> font(Make<ISystemFontRenderer>(CLSID_SurfaceModule, IID_SystemFontRenderer));
  QorPtr<ISurface> surface(Make<ISurface>(CLSID_SurfaceModule, IID_Surface));
  if (!log || !font || !surface) {
    state.SkipWithError(!log ? "no console log" : !font ? "no font" : "no surface");
    return;
  }
  font->Create(TStringW(TStringA("DejaVu Sans")).Chars(), 13, kFontWeightRegular | kFontSans, 0);
  surface->CreateSized(kView.x, kView.y, false);
  // The whole view is to be drawn, as in a window pass that redraws it all.
  const TRect all{0, 0, kView.x, kView.y};
  surface->PushClipRect(&all, kRegionCopy, false);
  int written = 0;
  for (; written < kLogLines; ++written) log->Write(2, LineText(written).Chars(), false);
  const uint32_t colours[7] = {0xFF808080, 0xFFC0C0C0, 0xFFE0E0E0, 0xFF6080FF, 0xFFFFC040, 0xFFFF8000, 0xFFFF3030};
  // A page: the lines the view shows above the command line's room.
  const int32_t lineHeight = font->GetHeight(nullptr, 0);
  const int page = (kView.y - 2 * lineHeight + lineHeight - 1) / lineHeight;
  std::vector<TStringW> visible;
  for (int n = 0; n < page; ++n) visible.push_back(LineText(n));

  if (!ZmlConsole::DrawLog(log.Get(), font.Get(), surface.Get(), kView, 2, colours)) {
    state.SkipWithError("the console drew no line");
    return;
  }
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < page; ++n, ++written) log->Write(2, LineText(written).Chars(), n == page - 1);
    surface->Clear(0xFF101010);
    benchmark::DoNotOptimize(ZmlConsole::DrawLog(log.Get(), font.Get(), surface.Get(), kView, 2, colours));
    ours += Seconds(start);

    start = std::chrono::steady_clock::now();
    surface->Clear(0xFF101010);
    int32_t y = kView.y - 2 * lineHeight;
    for (const TStringW& text : visible) {
      const TRect cell{0, y - lineHeight, kView.x, y - lineHeight + kView.y};
      TextSize drawn{};
      font->DrawText(&drawn, surface.Get(), text.Chars(), text.Length() - 1, &cell, 0, 0x1000F, 0x1100, 0xFFC0C0C0,
                     256);
      y -= lineHeight;
    }
    theirs += Seconds(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_us"] = ours / n * 1e6;
  state.counters["text_alone_us"] = theirs / n * 1e6;
  state.counters["ratio"] = theirs / ours;
  state.counters["log_lines_written"] = written;
  font.Reset();
  surface.Reset();
  log.Reset();
  QorClient::Detach();
}
BENCHMARK(BM_ConsolePageOfTenThousandLines);

}  // namespace
