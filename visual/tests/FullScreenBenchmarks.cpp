// One full-screen frame at 1024 x 768 on a private 24-bit server of that size, as the output's
// thread makes it: the pattern plug-in (the tests' first-version module that takes post effects;
// the shipped spectrum takes none) drawing a new block of music, the built-in post effect (fade,
// smoke, zoom) over its work surface, the conversion into the screen's form and the put of
// the whole screen. Beside it, in the same run, the put alone of the same converted pixels (what any
// full-screen picture costs the server), once through shared memory and once by the plain request;
// and the conversion alone into a 24-bit and a 16-bit screen's form, for where the rest goes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "framework/foundation/QorClient.h"
#include "surface/ISurface.h"
#include "testsupport/BoundSuite.h"
#include "testsupport/TestSupport.h"
#include "testsupport/core/PropertyPlayer.h"
#include "testsupport/x11/XvfbServer.h"
#include "visual/VisualHandler.h"
#include "visual/effects/PostEffect.h"
#include "visual/fullscreen/FullScreenPresenter.h"
#include "visual/fullscreen/PixelFormats.h"
#include "zb_test_paths.h"

namespace {

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;
constexpr uint32_t kInstance = 5;
constexpr uint32_t kBlockFrames = 512;

// The server, the handler with the pattern, a player that has heard a new block before each frame.
struct Stage {
  testsupport::XvfbServer server;
  std::unique_ptr<testsupport::ScopedEnv> display;
  testsupport::ScopedTempDir root;
  std::unique_ptr<testsupport::ScopedEnv> data, config;
  visual::VisualHandler* handler = nullptr;
  IVisualInstance* instance = nullptr;
  IVisualRender* render = nullptr;
  testsupport::PropertyPlayer player;
  ISurface* work = nullptr;
  IVisualPostEffect* effect = nullptr;
  PostEffectList effects;
  uint64_t heardFrames = 0;
  bool ready = false;

  Stage() {
    data = std::make_unique<testsupport::ScopedEnv>("XDG_DATA_HOME", (root.dir + "/data").c_str());
    config = std::make_unique<testsupport::ScopedEnv>("XDG_CONFIG_HOME", (root.dir + "/config").c_str());
    if (!server.Start(kWidth, kHeight, 24) || !testsupport::BindTestConfiguration()) return;
    display = std::make_unique<testsupport::ScopedEnv>("DISPLAY", server.DisplayName().c_str());
    handler = visual::VisualHandler::Instance();
    TString<unsigned short> path;
    path.AssignA(ZB_PATTERN_SO);
    if (!handler || handler->LoadModules(path.Chars()) != kOk) return;
    player.SetInt("instanceid", int32_t(kInstance));
    player.SetReal("heardbytes", 0);
    if (handler->CreateInstanceById(handler->GetNextModuleId(0), &instance) != kOk ||
        !instance->Attach(&player, kVisualRendering) || !(render = instance->GetRenderFace()))
      return;
    void* made = nullptr;
    if (QorClient::CreateInstance(CLSID_SurfaceModule, IID_Surface, &made, nullptr) != kOk) return;
    work = static_cast<ISurface*>(made);
    if (!work->Create(kWidth, kHeight, kWidth, false)) return;
    effect = new visual::PostEffect;
    effect->AddRef();
    effects.Append(PostEffectEntry{CLSID_VisualHandler, effect});
    handler->Store()->SetFormat(kInstance, 2, 44100, 16, false, 0);
    ready = true;
  }
  ~Stage() {
    if (render) render->Release();
    if (instance) instance->Release();
    if (effect) effect->Release();
    if (work) work->Release();
    visual::VisualHandler::DestroyInstance();
  }

  // A new block of a chord heard, so the plug-in draws afresh.
  void HearBlock() {
    std::vector<int16_t> samples(kBlockFrames * 2);
    for (uint32_t i = 0; i < kBlockFrames; ++i) {
      const double t = double(heardFrames + i) / 44100.0;
      const double v = 0.4 * std::sin(2 * M_PI * 220 * t) + 0.25 * std::sin(2 * M_PI * 1760 * t);
      samples[2 * i] = int16_t(v * 32000);
      samples[2 * i + 1] = int16_t(-v * 32000);
    }
    handler->Store()->Append(kInstance, samples.data(), uint32_t(samples.size() * 2));
    heardFrames += kBlockFrames;
    player.SetReal("heardbytes", double(heardFrames * 4));
  }
};

Stage& TheStage() {
  static Stage* stage = new Stage;  // lives to the end: the server and the handler with it
  return *stage;
}

std::unique_ptr<visual::FullScreenPresenter> OpenPresenter(benchmark::State& state, bool plain) {
  std::unique_ptr<visual::FullScreenPresenter> presenter;
  if (TheStage().ready) presenter = visual::FullScreenPresenter::Open(plain);
  if (!presenter || !presenter->Active()) {
    state.SkipWithError("no full-screen presenter on the private server");
    return nullptr;
  }
  presenter->Cover(platform::x11::ScreenRect{0, 0, kWidth, kHeight});
  state.SetLabel(presenter->UsesSharedMemory() ? "shared memory" : "plain request");
  return presenter;
}

void BM_FullScreenFrame(benchmark::State& state) {
  auto presenter = OpenPresenter(state, state.range(0) != 0);
  if (!presenter) return;
  Stage& s = TheStage();
  for (auto _ : state) {
    s.HearBlock();
    const int32_t frame = s.render->Render(s.work, TRect{0, 0, kWidth, kHeight}, &s.effects, VisualBlend());
    benchmark::DoNotOptimize(frame);
    if (frame < 0 || !presenter->Present(s.work)) {
      state.SkipWithError("the frame was not drawn or presented");
      break;
    }
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullScreenFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The reference: the same whole-screen put without drawing or converting.
void BM_PresentAlone(benchmark::State& state) {
  auto presenter = OpenPresenter(state, state.range(0) != 0);
  if (!presenter) return;
  Stage& s = TheStage();
  if (!presenter->Present(s.work)) {
    state.SkipWithError("nothing presented");
    return;
  }
  for (auto _ : state)
    if (!presenter->PutAgain()) {
      state.SkipWithError("the put failed");
      break;
    }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PresentAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

namespace {

void BM_ConversionAlone(benchmark::State& state) {
  const bool sixteen = state.range(0) != 0;
  const visual::PixelLayout layout = sixteen ? visual::PixelLayout{16, 0xF800, 0x7E0, 0x1F, true}
                                             : visual::PixelLayout{32, 0xFF0000, 0xFF00, 0xFF, true};
  visual::PixelConverter converter(layout);
  std::vector<uint32_t> source(size_t(kWidth) * kHeight);
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint32_t(i * 2654435761u);
  const int64_t pitch = int64_t(kWidth) * converter.BytesPerPixel();
  std::vector<uint8_t> dest(size_t(pitch) * kHeight);
  for (auto _ : state) {
    converter.Picture(visual::PictureIn{source.data(), kWidth, kHeight, kWidth},
                      visual::PictureOut{dest.data(), kWidth, kHeight, pitch});
    benchmark::DoNotOptimize(dest.data());
  }
  state.SetLabel(sixteen ? "565" : "32-bit copy");
}
BENCHMARK(BM_ConversionAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
