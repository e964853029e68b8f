// Expansions per second of the player helper's default title, time and total
// time templates, through its string slots as a display calls them (no
// template given: the text of the script variable, read under the script
// engine's executor), beside snprintf writing the same fields with the same
// choices in the same run. A batch of 1,000 of each per iteration; the
// counters: ours_per_s, snprintf_per_s and ratio (ours / snprintf in time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/mediacore/IMediaCore.h"
#include "core/titleformat/IPlayerHelper.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "testsupport/BoundSuite.h"
#include "testsupport/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using Text = TString<unsigned short>;
constexpr int kBatch = 1000;

// The helper, bound and initialised as the player context does it, for the
// whole run.
struct Bound {
  Bound() {
    if (!testsupport::BindTestConfiguration()) return;
    void* made = nullptr;
    QorClient::CreateInstance(CLSID_MediaCore, KIND_PlayerHelperScriptObject, &made, nullptr);
    helper = static_cast<IPlayerHelper*>(made);
    made = nullptr;
    QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, &made, nullptr);
    IPrefs* prefs = static_cast<IPrefs*>(made);
    if (!helper || !prefs || prefs->OpenSection(W(u"zimbrel/gui/quarn"), true) < 0 ||
        helper->Init(nullptr, prefs) != kOk) {
      if (helper) helper->Release();
      helper = nullptr;
    }
    if (prefs) prefs->Release();
  }
  testsupport::ScopedHome home;
  IPlayerHelper* helper = nullptr;
};
IPlayerHelper* Helper() {
  static Bound bound;
  return bound.helper;
}

Text Narrow(const char* text) {
  Text out;
  out.AssignA(text);
  return out;
}

// Playing "Artist / Title" at 3,725.5 s of an entry of 178,920 s.
PlayerStatus Status() {
  PlayerStatus status;
  status.info.SetUrl(Narrow("file:///music/artist - title.mp3"));
  status.info.SetTitle(Narrow("Title"));
  status.info.SetArtist(Narrow("Artist"));
  status.info.SetDuration(178920.0f);
  status.info.SetDurationType(DurationType::kVerified);
  status.state = kChainPlaying;
  status.uid = 1;
  status.streamTime = 3725.5;
  return status;
}

// The same fields and choices as the default title template (whose tabs are
// layout), narrow.
int TitleBySnprintf(char* out, size_t size, const char* method, const char* title, const char* artist,
                    const char* name) {
  if (!*title) return std::snprintf(out, size, "%s: %s", method, name);
  if (*artist) return std::snprintf(out, size, "%s: %s / %s", method, artist, title);
  return std::snprintf(out, size, "%s: %s", method, title);
}

// The default time template: class character, 02 hours, minutes and seconds
// within their units, 02 hundredths.
int TimeBySnprintf(char* out, size_t size, char classChar, double seconds) {
  const int whole = static_cast<int>(seconds);
  const int hundredths = static_cast<int>(static_cast<long long>(std::trunc(100.0 * seconds)) % 100);
  return std::snprintf(out, size, "%c%02d:%02d:%02d.%02d", classChar, whole / 3600 % 24, whole / 60 % 60, whole % 60,
                       hundredths);
}

// The default total time template over a known, finite, verified length.
int TotalBySnprintf(char* out, size_t size, double seconds, bool estimate) {
  const int whole = static_cast<int>(seconds);
  const int days = whole / 86400, hours = whole / 3600, minutes = whole / 60;
  const char* mark = estimate ? "~" : "";
  if (days)
    return std::snprintf(out, size, " %s%d day%s, %d:%02d ", mark, days, days != 1 ? "s" : "", hours % 24,
                         minutes % 60);
  if (hours) return std::snprintf(out, size, " %s%d:%02d:%02d ", mark, hours, minutes % 60, whole % 60);
  return std::snprintf(out, size, " %s%d:%02d ", mark, minutes, whole % 60);
}

// Whether ours reads as the reference, from character `from` on (the time's
// class character is one of the display's own).
bool Same(const Text& ours, const char* reference, int from = 0) {
  Text expected = Narrow(reference);
  return ours.Mid(from) == expected.Mid(from);
}

// Times kBatch calls of ours, then of reference, per iteration, once ours is
// known to write what reference writes.
template <class Ours, class Reference>
void Beside(benchmark::State& state, bool same, Ours ours, Reference reference) {
  if (!Helper()) {
    state.SkipWithError("the player helper does not initialise");
    return;
  }
  if (!same) {
    state.SkipWithError("the helper and the reference write different texts");
    return;
  }
  double oursTime = 0, referenceTime = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) ours();
    const Clock::time_point t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) reference();
    const Clock::time_point t2 = Clock::now();
    oursTime += std::chrono::duration<double>(t1 - t0).count();
    referenceTime += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations()) * kBatch;
  state.counters["ours_per_s"] = oursTime > 0 ? n / oursTime : 0;
  state.counters["snprintf_per_s"] = referenceTime > 0 ? n / referenceTime : 0;
  state.counters["ratio"] = referenceTime > 0 ? oursTime / referenceTime : 0;
}

void BM_DefaultTitleBesideSnprintf(benchmark::State& state) {
  const PlayerStatus status = Status();
  const Text none;
  char buffer[256];
  Text text;
  if (Helper()) Helper()->GetTitleString(&text, none, status);
  TitleBySnprintf(buffer, sizeof buffer, "Playing", "Title", "Artist", "artist - title");
  Beside(
      state, Same(text, buffer),
      [&] {
        Text out;
        benchmark::DoNotOptimize(Helper()->GetTitleString(&out, none, status)->Length());
      },
      [&] {
        benchmark::DoNotOptimize(
            TitleBySnprintf(buffer, sizeof buffer, "Playing", "Title", "Artist", "artist - title"));
        benchmark::ClobberMemory();
      });
}

void BM_DefaultTimeBesideSnprintf(benchmark::State& state) {
  const PlayerStatus status = Status();
  const Text none;
  char buffer[64];
  Text text;
  if (Helper()) Helper()->GetTimeString(&text, none, 0, status);
  TimeBySnprintf(buffer, sizeof buffer, ' ', status.streamTime);
  Beside(
      state, Same(text, buffer, 1),
      [&] {
        Text out;
        benchmark::DoNotOptimize(Helper()->GetTimeString(&out, none, 0, status)->Length());
      },
      [&] {
        benchmark::DoNotOptimize(TimeBySnprintf(buffer, sizeof buffer, ' ', status.streamTime));
        benchmark::ClobberMemory();
      });
}

void BM_DefaultTotalTimeBesideSnprintf(benchmark::State& state) {
  const Text none;
  char buffer[64];
  Text text;
  if (Helper()) Helper()->GetTotalTimeString(&text, none, 178920.0, static_cast<int32_t>(DurationType::kVerified));
  TotalBySnprintf(buffer, sizeof buffer, 178920.0, false);
  Beside(
      state, Same(text, buffer),
      [&] {
        Text out;
        benchmark::DoNotOptimize(
            Helper()
                ->GetTotalTimeString(&out, none, 178920.0, static_cast<int32_t>(DurationType::kVerified))
                ->Length());
      },
      [&] {
        benchmark::DoNotOptimize(TotalBySnprintf(buffer, sizeof buffer, 178920.0, false));
        benchmark::ClobberMemory();
      });
}

BENCHMARK(BM_DefaultTitleBesideSnprintf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefaultTimeBesideSnprintf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefaultTotalTimeBesideSnprintf)->Unit(benchmark::kMillisecond);

}  // namespace
