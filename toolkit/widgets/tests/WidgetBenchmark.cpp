// A button's fade frame and a scrollbar's default drawing, each beside the same pixels filled by
// one FillRect of the surface in the same run (the reference: ratio = ours / the fill, so 1 would
// cost no more than filling the area once).
//
// The button (100 x 40) is one of the toolkit's below a kind that draws its faces as a fill of the
// colours of its two states' three faces blended by their weights: a frame is one step of a
// 500 ms fade (the weights moved) and the faces drawn. The scrollbar (16 x 200, its destination
// 100 of 300 high) draws its track, thumb and edges. Both draw into a surface of their own on the
// window's thread, between its passes.
//
// The program runs as one test of the window suites' test bed (the private server, the framework,
// the GUI loop on the main thread), which runs the benchmarks while the window is open.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <chrono>

#include "framework/foundation/QorClient.h"
#include "surface/ISurface.h"
#include "toolkit/IScrollbar.h"
#include "toolkit/widgets/ButtonElement.h"
#include "toolkit/widgets/ScrollbarPaint.h"
#include "toolkit/widgets/WidgetProperties.h"
#include "toolkit/widgets/tests/WidgetTestBed.h"

namespace {

// Draws its faces: one fill in the blend of every state's face colours by their weights.
class FillingButton final : public ButtonBase {
 public:
  using ButtonBase::ButtonBaseOf;
  bool DrawFace(ISurface* target, const ButtonFadeState* fade) override {
    static const uint32_t kColours[2][kFaceCount] = {{0xFF204060, 0xFF406080, 0xFF6080A0},
                                                     {0xFF602040, 0xFF804060, 0xFFA06080}};
    double channels[4] = {0, 0, 0, 0};
    for (int s = 0; s < fade->weights.Count() && s < 2; ++s)
      for (int f = 0; f < kFaceCount; ++f)
        for (int c = 0; c < 4; ++c) channels[c] += fade->weights[s].face[f] * ((kColours[s][f] >> (8 * c)) & 0xFF);
    uint32_t colour = 0;
    for (int c = 0; c < 4; ++c) colour |= static_cast<uint32_t>(channels[c]) << (8 * c);
    return widgets::Fill(target, TRectF{0, 0, 100, 40}, colour);
  }
};

struct Bench {
  IWindow* window = nullptr;
  ISurface* surface = nullptr;
  IElement* button = nullptr;      // the kind, outermost
  ButtonElement* inner = nullptr;  // the toolkit's button below it
  IElement* scrollbar = nullptr;
};
Bench g;

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Times body and the reference fill of the area alternately, each many times a round.
template <class Body>
void Beside(benchmark::State& state, TRectF area, Body body) {
  double ours = 0, fill = 0;
  windowtest::OnWindowThread(g.window, [&] {
    for (auto _ : state) {
      auto began = std::chrono::steady_clock::now();
      body();
      ours += Seconds(began);
      began = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(widgets::Fill(g.surface, area, 0xFF336699));
      fill += Seconds(began);
    }
  });
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_us"] = ours / n * 1e6;
  state.counters["fill_us"] = fill / n * 1e6;
  state.counters["ratio"] = ours / fill;
}

void BM_ButtonFadeFrameBesideFillRect(benchmark::State& state) {
  ButtonElement::FadeRecord record{1, kFaceHovered, -1.0};
  TimerRecord timer{
      0, 500, 0, 0, static_cast<IElement*>(static_cast<IButton*>(g.inner)), reinterpret_cast<intptr_t>(&record)};
  Beside(state, TRectF{0, 0, 100, 40}, [&] {
    // The fade's frames over and over: 16 ms apart, starting again after its end.
    timer.elapsed = (timer.elapsed + 16) % 500;
    if (timer.elapsed < 16) record.startWeight = -1.0;
    g.inner->OnTimer(&timer);
    benchmark::DoNotOptimize(g.button->Draw(g.surface, nullptr));
  });
}
BENCHMARK(BM_ButtonFadeFrameBesideFillRect)->Unit(benchmark::kMicrosecond);

void BM_ScrollbarDrawingBesideFillRect(benchmark::State& state) {
  Beside(state, TRectF{0, 0, 16, 200}, [&] { benchmark::DoNotOptimize(g.scrollbar->Draw(g.surface, nullptr)); });
}
BENCHMARK(BM_ScrollbarDrawingBesideFillRect)->Unit(benchmark::kMicrosecond);

}  // namespace

TEST(WidgetBenchmark, FadeFrameAndScrollbarDrawing) {
  windowtest::WithGuiLoop([&] {
    widgettest::Scene s;
    ASSERT_TRUE(s.Open());
    void* made = nullptr;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_SurfaceModule, IID_Surface, &made, nullptr));
    g.surface = static_cast<ISurface*>(made);
    ASSERT_TRUE(g.surface->CreateSized(300, 200, false));

    void* out = nullptr;
    ASSERT_EQ(kOk, (HandOutElement<FillingButton, FillingButton>(&out, nullptr, &elementtest::LocalCreate)));
    auto* button = static_cast<FillingButton*>(out);
    button->SetStateCount(2);
    void* below = nullptr;
    ASSERT_EQ(kOk, button->QueryInterface(IID_Button, &below, false, static_cast<IButton*>(button)));
    g.inner = static_cast<ButtonElement*>(static_cast<IButton*>(below));
    g.button = button;
    ASSERT_TRUE(s.Add(button, TRect{10, 10, 110, 50}));

    IElement* destination = elementtest::NewElement();
    ASSERT_TRUE(s.Add(destination, TRect{150, 0, 250, 100}, kFlagContentRelative));
    ElementChange content{};
    content.target.contentWidth = 100;
    content.target.contentHeight = 300;
    ASSERT_TRUE(destination->HandleEvent(kChangeContentSize, 0, 0, &content, nullptr, 0, 0));
    ASSERT_EQ(kOk, elementtest::LocalCreate(CLSID_Tovrin, IID_Scrollbar, &out, nullptr));
    g.scrollbar = static_cast<IElement*>(static_cast<IScrollbar*>(out));
    g.scrollbar->SetProperty("scrolldest", destination, kPropertyObject);
    widgets::SetInteger(g.scrollbar, "scrolltype", 1);
    for (const char* name : {"scrollbarbg", "scrollbarfg", "scrollbarhl", "scrollbarll"})
      widgets::SetInteger(g.scrollbar, name, static_cast<int32_t>(0xFF405060));
    ASSERT_TRUE(s.Add(g.scrollbar, TRect{260, 0, 276, 200}));
    widgettest::Settle(s.window.Face());

    g.window = s.window.Face();
    benchmark::RunSpecifiedBenchmarks();
    g.window = nullptr;
    g.surface->Release();
  });
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  benchmark::Initialize(&argc, argv);
  return RUN_ALL_TESTS();
}
