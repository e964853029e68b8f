// Two figures of a skin's window under a private X server, each beside a reference in the same run.
//
// Event round trip: a left click sent through XTest over a Button until its "OnClick" script has
// written its console line (ours: click_us), beside running the same script statement through the
// script engine directly (the reference: script_us). ratio is click / script: what the pointer's
// way from the server through the toolkit's window thread and the button to the event script costs
// over the script itself.
//
// A Generic window's frame: the window element drawing its look into a surface of its size on its
// own thread, as its window's paint pass calls it (ours: window_us), beside drawing the same image
// style directly into the same surface (the reference: style_us). ratio is window / style: the
// window's share of a frame beyond its image style.
//
// The program runs as one test of the widget suites' test bed (the private server, the framework,
// the GUI loop on the main thread), which runs the benchmarks while the window is open.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "ioworks/IIoWorksModule.h"
#include "ioworks/log/IConsoleLog.h"
#include "surface/ISurface.h"
#include "testsupport/x11/ServerView.h"
#include "testsupport/zml/ZmlWidgetTestBed.h"
#include "zml/markup/IZmlImageStyle.h"

namespace {

using widgettest::Text;

constexpr int kLeft = 20, kTop = 20, kWidth = 240, kHeight = 100;
// The button's middle, in root coordinates.
constexpr int kButtonX = kLeft + 30 + 30, kButtonY = kTop + 30 + 15;

const std::string kSkin = widgettest::ZmlText(R"(
<fontstyle name="label" face="DejaVu Sans" size="12"/>
<imagestyle name="panel">
  <color_fill color="#FF203040"/>
  <gradient_linear color_ul="#60FFFFFF" color_lr="#00000000" angle="30" offset="4,4,-4,-4" alignment="0,0,1,1"/>
  <color_rect color="#FF8090A0" thickness="2"/>
  <text font_style="label" color="#FFFFFFFF" justification="h_center v_center">Zimbrel</text>
</imagestyle>
<window name="main" offset="20,20,260,120">
  <imagestyle name="background"><include source="panel"/></imagestyle>
  <window name="Play" type="Button" offset="30,30,90,60">
    <imagestyle name="state0"><color_fill color="#FF3060A0"/></imagestyle>
    <script name="OnClick">:console.Write("OnClick\n");</script>
  </window>
</window>
)");

struct Scene {
  IElement* top = nullptr;
  IWindow* window = nullptr;
  IZmlImageStyle* style = nullptr;
  ISurface* surface = nullptr;
  IConsoleLog* log = nullptr;
  testsupport::FakeInput* input = nullptr;
};
Scene g_scene;

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

int LastLine() {
  int last = 0, count = 0;
  g_scene.log->GetLineRange(&last, &count);
  return last;
}

// Waits until a console line newer than after has been written; false after five seconds.
bool WaitForLineAfter(int after) {
  const auto began = std::chrono::steady_clock::now();
  while (LastLine() <= after) {
    if (Seconds(began) > 5) return false;
    std::this_thread::yield();
  }
  return true;
}

void BM_ClickToOnClickBesideTheScriptAlone(benchmark::State& state) {
  double click = 0, script = 0;
  const Text statement(testsupport::Wide("console.Write(\"OnClick\\n\");"));
  QorPtr<IScriptEngine> engine = widgettest::Engine();
  IScriptObject* self = widgettest::ScriptOf(g_scene.top);
  for (auto _ : state) {
    int before = LastLine();
    auto began = std::chrono::steady_clock::now();
    g_scene.input->Click(1);
    if (!WaitForLineAfter(before)) {
      state.SkipWithError("no OnClick line");
      break;
    }
    click += Seconds(began);
    before = LastLine();
    began = std::chrono::steady_clock::now();
    IScriptObject* result = nullptr;
    engine->Execute(statement, &result, self, nullptr, nullptr);
    if (result) result->Release();
    if (LastLine() <= before) {
      state.SkipWithError("the script wrote no line");
      break;
    }
    script += Seconds(began);
    // Apart by more than a double click's time, so that each click is a click of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["click_us"] = click / n * 1e6;
  state.counters["script_us"] = script / n * 1e6;
  state.counters["ratio"] = click / script;
}
BENCHMARK(BM_ClickToOnClickBesideTheScriptAlone)->Unit(benchmark::kMicrosecond)->Iterations(20);

void BM_GenericFrameBesideTheStyleDrawnDirectly(benchmark::State& state) {
  double window = 0, style = 0;
  const TRect rect{0, 0, kWidth, kHeight};
  const DrawContext context{0, nullptr, 0};
  widgettest::OnWindowThread(g_scene.window, [&] {
    for (auto _ : state) {
      auto began = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(g_scene.top->Draw(g_scene.surface, &context));
      window += Seconds(began);
      began = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(g_scene.style->Draw(&rect, g_scene.surface, 1, &kZmlPlainDrawState, 1.0f));
      style += Seconds(began);
    }
  });
  const double n = static_cast<double>(state.iterations());
  state.counters["window_us"] = window / n * 1e6;
  state.counters["style_us"] = style / n * 1e6;
  state.counters["ratio"] = window / style;
}
BENCHMARK(BM_GenericFrameBesideTheStyleDrawnDirectly)->Unit(benchmark::kMicrosecond);

}  // namespace

TEST(ZmlWidgetBenchmark, ClickRoundTripAndGenericFrame) {
  widgettest::Skin skin;
  ASSERT_EQ(kOk, skin.Load(kSkin));
  widgettest::WithGuiLoop([&] {
    QorPtr<IElement> top = skin.Open("main");
    ASSERT_TRUE(top);
    const unsigned long handle = widgettest::WaitUntilShown(top.Get());
    ASSERT_NE(0u, handle);
    ASSERT_TRUE(widgettest::WaitUntilShowing(handle, 32, 32, 0x3060A0));
    QorPtr<IWindow> window = widgettest::WindowOf(top.Get());
    IZmlImageStyle* found = nullptr;
    ASSERT_GE(skin.Interface()->FindImageStyle(testsupport::Wide("panel").Chars(), &found), 0);
    ASSERT_TRUE(found);
    QorPtr<IZmlImageStyle> style(found);
    QorPtr<ISurface> surface;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_SurfaceModule, IID_Surface, surface.Out(), nullptr));
    ASSERT_TRUE(surface->CreateSized(kWidth, kHeight, false));
    QorPtr<IConsoleLog> log;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_IoWorksModule, IID_ConsoleLog, log.Out(), nullptr));
    testsupport::FakeInput input(std::getenv("DISPLAY"));
    ASSERT_TRUE(input.IsOpen());
    input.MoveTo(kButtonX, kButtonY);
    g_scene = Scene{top.Get(), window.Get(), style.Get(), surface.Get(), log.Get(), &input};
    benchmark::RunSpecifiedBenchmarks();
    g_scene = Scene{};
    widgettest::Close(top.Get());
  });
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  benchmark::Initialize(&argc, argv);
  return RUN_ALL_TESTS();
}
