// A popup menu of 30 toolkit items with the system font renderer's font: every item measured and
// drawn (background fill, shadow and text) into a 32-bit surface, beside the same 30 texts drawn by
// the font renderer alone into the same cells in the same run. Each figure is the time of the whole
// menu in microseconds; ratio is the font renderer's time / ours (the cost of the items' own work
// on top of the text, below 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/foundation/QorClient.h"
#include "surface/ISurface.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"
#include "surface/ISystemFontRenderer.h"
#include "toolkit/IButton.h"
#include "toolkit/IElement.h"
#include "toolkit/TovrinFactory.h"
#include "toolkit/lists/MenuItem.h"

namespace {

constexpr int kItems = 30;

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

template <class I>
I* Make(const Guid& clsid, const Guid& iid) {
  void* out = nullptr;
  return QorClient::CreateInstance(clsid, iid, &out, nullptr) == kOk ? static_cast<I*>(out) : nullptr;
}

void BM_MenuOfThirtyItems(benchmark::State& state) {
  setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
  setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
  if (!QorClient::Attach(nullptr, nullptr)) {
    state.SkipWithError("the framework could not be bound");
    return;
  }
  QorPtr<ISystemFontRenderer> font(Make<ISystemFontRenderer>(CLSID_SurfaceModule, IID_SystemFontRenderer));
  QorPtr<ISurface> surface(Make<ISurface>(CLSID_SurfaceModule, IID_Surface));
  void* made = nullptr;
  if (!font || !surface || CreateTovrinObject(ComponentClass{}, IID_Element, &made, nullptr) != kOk) {
    state.SkipWithError(!font ? "no font" : !surface ? "no surface" : "no element");
    return;
  }
  IElement* menu = static_cast<IElement*>(made);
  font->Create(TStringW(TStringA("Liberation Sans")).Chars(), 13, kFontWeightRegular | kFontSans, 0);
  menu->SetProperty("font", static_cast<IQorObject*>(font.Get()), kPropertyCounted);
  menu->SetProperty("font_color1", reinterpret_cast<void*>(intptr_t{0xFF000000}), kPropertyInteger);
  menu->SetProperty("font_color2", reinterpret_cast<void*>(intptr_t{0xFFFFFFFF}), kPropertyInteger);

  std::vector<QorPtr<IMenuItem>> items;
  std::vector<TStringW> texts;
  for (int i = 0; i < kItems; ++i) {
    const std::string text = "Menu entry number " + std::to_string(i + 1);
    texts.emplace_back(TStringA(text.c_str()));
    QorPtr<IMenuItem> item;
    HandOutNew<lists::MenuItem, IMenuItem>(item.Out());
    item->Init(texts.back(), i + 1, 0);
    items.push_back(item);
  }
  surface->CreateSized(300, kItems * 24, false);
  ButtonFadeState fade{};
  fade.weights.Append(FaceWeights{{1.0, 0.0, 0.0}});

  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int32_t y = 0;
    for (QorPtr<IMenuItem>& item : items) {
      ItemSize size{0, 0};
      item->Measure(&size, menu, false);
      const TRect cell{0, y, 300, y + size.height};
      item->Draw(&cell, surface.Get(), &fade, menu, kItemMiddle, 0);
      y += size.height;
    }
    ours += Seconds(start);

    start = std::chrono::steady_clock::now();
    y = 0;
    for (const TStringW& text : texts) {
      const TRect cell{13, y + 2, 287, y + 16};
      TextSize drawn{};
      font->DrawText(&drawn, surface.Get(), text.Chars(), -1, &cell, 0, 0x1000F, 256, 0xFF000000, 256);
      y += 18;
    }
    theirs += Seconds(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_us"] = ours / n * 1e6;
  state.counters["font_alone_us"] = theirs / n * 1e6;
  state.counters["ratio"] = theirs / ours;
  menu->Release();
  items.clear();
  font.Reset();
  surface.Reset();
  QorClient::Detach();
}
BENCHMARK(BM_MenuOfThirtyItems);

}  // namespace

