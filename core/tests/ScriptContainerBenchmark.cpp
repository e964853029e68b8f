// The players and playlists script objects under a stand-in for `:zimbrel`:
// a script's GetPlaylistList over a registry of 10,000 playlists beside the
// registry's own list of names, and the latency of a player event from the
// change to the script callback that hears it beside a native listener's
// latency of the same event (the core's own notification) in the same run.
// Counters: ours_ms / registry_ms per list, ratio (ours / registry in time);
// script_us / native_us per event, ratio.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>

#include "core/managers/IPlayerManager.h"
#include "core/managers/IPlaylistManager.h"
#include "core/mediacore/IMediaCore.h"
#include "core/player/IPlayer.h"
#include "core/player/IPlayerListener.h"
#include "core/player/PlayerEvents.h"
#include "core/scriptobjects/IScriptRegistryContainer.h"
#include "framework/foundation/QorObject.h"
#include "platform/Event.h"
#include "testsupport/BoundSuite.h"
#include "testsupport/ByTurns.h"
#include "testsupport/TestSupport.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptData.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "zml/script/IScriptObject.h"

namespace {

using Clock = std::chrono::steady_clock;
using Text = TString<unsigned short>;
using testsupport::Wide;
constexpr int kPlaylists = 10000;

// When the last event was heard, by whom.
struct Heard {
  platform::Event event{platform::EventReset::Auto};
  std::atomic<int64_t> at{0};
  void Now() {
    at = Clock::now().time_since_epoch().count();
    event.Set();
  }
};
Heard g_native, g_script;

// The native listener: the core's own notification of VolumeChanged.
struct NativeListener final : QorObject<NativeListener, IPlayerListener> {
  static constexpr Face kFaces[] = {Face::None()};
  int OnEvent(IPlayer*, int32_t code, const Text&) override {
    if (code == kPlayerVolumeChanged) g_native.Now();
    return 0;
  }
};

int HeardMethod(ScriptCallContext*) {
  g_script.Now();
  return 0;
}

// A core with its "default" player (a native listener on it first) and
// playlist, the containers under `:zimbrel`, and a "skin" object with the
// native method Heard(): as the player context makes them, for the run.
struct Bound {
  Bound() {
    if (!testsupport::BindTestConfiguration()) return;
    core = Make<IMediaCore>(CLSID_MediaCore, IID_MediaCore);
    engine = Make<IScriptEngine>(CLSID_ZmlModule, CLSID_ScriptEngine);
    root = Make<IScriptObject>(CLSID_ZmlModule, CLSID_ScriptObject);
    skin = Make<IScriptObject>(CLSID_ZmlModule, CLSID_ScriptObject);
    if (!core || !engine || !root || !skin) return;
    root->SetName(Wide("zimbrel"));
    if (!engine->RegisterGlobal(root, Text())) return;
    skin->SetName(Wide("skin"));
    skin->Attach(nullptr);
    static_cast<IScriptContainer*>(skin->QueryScriptInterface(IID_ScriptContainer))
        ->RegisterMethod(Wide("Heard"), Wide("heard"), false, &HeardMethod, skin, 0, 0);
    core->GetPlaylistManager()->SetIdleScan(false, false);  // no scanner thread per playlist
    if (core->GetPlaylistManager()->Manipulate(Wide("default"), true) < 0 ||
        core->GetPlayerManager()->Manipulate(Wide("default"), true) < 0 ||
        core->GetPlayerManager()->Find(Wide("default"), &player) < 0)
      return;
    native = new NativeListener;
    native->AddRef();
    player->SetListener(native, true);
    for (const Guid& kind : {KIND_PlaylistsScriptContainer, KIND_PlayersScriptContainer}) {
      auto* container = Make<IScriptRegistryContainer>(CLSID_MediaCore, kind);
      if (!container || container->Init(core) != kOk) return;
      void* face = nullptr;
      container->QueryInterface(IID_ScriptObject, &face, false, nullptr);
      auto* script = static_cast<IScriptObject*>(face);
      script->Attach(nullptr);
      static_cast<IScriptContainer*>(root->QueryScriptInterface(IID_ScriptContainer))->AddChild(script);
      (kind == KIND_PlayersScriptContainer ? players : playlists) = container;
    }
    ready = true;
  }
  // As the player context stops: the core down (the children leave with
  // their entries), then the containers leave `:zimbrel`.
  ~Bound() {
    if (player && native) player->SetListener(native, false);
    if (core) core->Shutdown();
    for (IScriptRegistryContainer* container : {players, playlists}) {
      if (!container) continue;
      void* face = nullptr;
      container->QueryInterface(IID_ScriptObject, &face, false, nullptr);
      auto* script = static_cast<IScriptObject*>(face);
      static_cast<IScriptContainer*>(root->QueryScriptInterface(IID_ScriptContainer))->RemoveChildObject(script);
      script->Detach(nullptr);
      container->Release();
    }
    if (native) native->Release();
    if (player) player->Release();
    if (skin) {
      skin->Detach(nullptr);
      skin->Release();
    }
    if (engine && root) engine->UnregisterGlobal(Wide("zimbrel"));
    if (root) root->Release();
    if (engine) engine->Release();
    if (core) core->Release();
  }
  Bound(const Bound&) = delete;
  Bound& operator=(const Bound&) = delete;
  template <class T>
  static T* Make(const Guid& clsid, const Guid& iid) {
    void* made = nullptr;
    return QorClient::CreateInstance(clsid, iid, &made, nullptr) == kOk ? static_cast<T*>(made) : nullptr;
  }
  // The script's value, released; false when it failed.
  bool Run(const Text& script) {
    IScriptObject* result = nullptr;
    const int rc = engine->Execute(script, &result, skin, nullptr, nullptr);
    if (result) result->Release();
    return rc == kOk;
  }
  testsupport::ScopedHome home;
  IMediaCore* core = nullptr;
  IScriptEngine* engine = nullptr;
  IScriptObject* root = nullptr;
  IScriptObject* skin = nullptr;
  IPlayer* player = nullptr;
  NativeListener* native = nullptr;
  IScriptRegistryContainer* players = nullptr;
  IScriptRegistryContainer* playlists = nullptr;
  bool ready = false;
};
Bound& Core() {
  static Bound bound;
  return bound;
}

void BM_ScriptPlaylistListBesideTheRegistrysList(benchmark::State& state) {
  Bound& bound = Core();
  if (!bound.ready) {
    state.SkipWithError("the core and its script objects do not start");
    return;
  }
  IPlaylistManager* registry = bound.core->GetPlaylistManager();
  StringArray<unsigned short> names;
  registry->GetList(&names);
  for (int i = names.Count(); i < kPlaylists; ++i)
    if (registry->Manipulate(Wide("list" + std::to_string(i)), true) < 0) {
      state.SkipWithError("the registry refuses a playlist");
      return;
    }
  const Text script = Wide(":zimbrel.playlists.GetPlaylistList()");
  IScriptObject* check = nullptr;
  bound.engine->Execute(script, &check, bound.skin, nullptr, nullptr);
  auto* data = check ? static_cast<IScriptData*>(check->QueryScriptInterface(IID_ScriptData)) : nullptr;
  const int listed = data ? data->GetCount() : 0;
  if (check) check->Release();
  if (listed != kPlaylists) {
    state.SkipWithError("the script lists another count of playlists");
    return;
  }
  bool ran = true;
  const testsupport::TurnSeconds seconds = testsupport::TimeByTurns(
      state, [&] { ran = bound.Run(script) && ran; },
      [&] {
        StringArray<unsigned short> list;
        registry->GetList(&list);
        benchmark::DoNotOptimize(list.Count());
      });
  if (!ran) state.SkipWithError("a script failed");
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1000.0 * seconds.ours / n;
  state.counters["registry_ms"] = 1000.0 * seconds.theirs / n;
  state.counters["ratio"] = seconds.theirs > 0 ? seconds.ours / seconds.theirs : 0;
}

// Each iteration changes the volume once: the native listener hears it
// first, then the player's script object runs the callback script.
void BM_PlayerEventCallbackBesideTheNativeListener(benchmark::State& state) {
  Bound& bound = Core();
  // Registered once for every run of the benchmark.
  static const bool registered =
      bound.ready && bound.Run(Wide(":zimbrel.players.default.RegisterCallback(\"VolumeChanged\", \"Heard();\")"));
  if (!registered) {
    state.SkipWithError("the core and its script objects do not start");
    return;
  }
  double script = 0, native = 0;
  bool heard = true;
  for (auto _ : state) {
    // Another volume each time: an unchanged one tells nobody.
    double volume = 0;
    bound.player->GetVolume(&volume);
    const int64_t t0 = Clock::now().time_since_epoch().count();
    bound.player->SetVolume(volume == 0.25 ? 0.75 : 0.25);
    heard = g_native.event.Wait(5000) && g_script.event.Wait(5000) && heard;
    native += std::chrono::duration<double>(Clock::duration(g_native.at - t0)).count();
    script += std::chrono::duration<double>(Clock::duration(g_script.at - t0)).count();
  }
  if (!heard) state.SkipWithError("an event was not heard");
  const double n = static_cast<double>(state.iterations());
  state.counters["script_us"] = 1e6 * script / n;
  state.counters["native_us"] = 1e6 * native / n;
  state.counters["ratio"] = native > 0 ? script / native : 0;
}

BENCHMARK(BM_ScriptPlaylistListBesideTheRegistrysList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerEventCallbackBesideTheNativeListener)->Unit(benchmark::kMicrosecond);

}  // namespace
