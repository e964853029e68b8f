// Speed of the two DSP filters on 44.1 kHz stereo, as modules pulling from a
// pin that hands out the same packet of 1152 frames again and again:
//  - the equalizer with 0, 1, 10 and 20 active bands (of 20) on 16-bit and
//    float data, its SSE wavefront beside the plain twin (the reference: the
//    literal arithmetic, band after band), as x real time and the ratio;
//  - the pitch filter at pitch 0.5, 1.3 and 2.0 on 16-bit data, in frames
//    read per second and x real time, beside a plain copy of the same bytes.
// Each also counts the heap allocations the process made per packet while it
// ran (operator new of the filters' code; the pool's packets are recycled by
// the audio system), which must be 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "audio/filters/dsps/Equalizer.h"
#include "audio/filters/dsps/PitchAmpBal.h"
#include "audio/filters/dsps/tests/DspTestSupport.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

constexpr int kFrames = 1152;
constexpr double kRate = 44100.0;

// The framework bound on the benchmark's configuration for the whole run.
struct Bound {
  Bound() : home() {
    setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    ok = QorClient::Attach(nullptr, nullptr);
    pool = testsupport::PacketPool();
  }
  testsupport::ScopedHome home;
  bool ok = false;
  IPacketAllocator* pool = nullptr;
};
Bound& Framework() {
  static Bound bound;
  return bound;
}

// A module reading the repeating pin, counted once.
template <class Filter, class... Args>
Filter* Wire(testsupport::QueuedPacketPin& pin, Args... args) {
  Filter* f = new Filter(args...);
  f->AddRef();
  IAudioInputPin* in = nullptr;
  f->GetInput(&in, 0);
  in->Connect(&pin);
  return f;
}

void Repeat(testsupport::QueuedPacketPin& pin, const AudioFormatFields& f) {
  const std::vector<uint8_t> noise = dsptest::Noise(f, kFrames, 1);
  pin.Push(testsupport::MakePcmPacket(Framework().pool, f, noise.data(), noise.size()));
  pin.repeat = true;
}

// Pulls packets while the state runs; reports x real time and allocations.
void Run(benchmark::State& state, IAudioModule* module, double secondsPerPacket) {
  IAudioOutputPin* out = nullptr;
  module->GetOutput(&out, 0);
  AudioPacket* holder = nullptr;
  out->GetPacket(&holder);  // the first packet follows the format
  const long before = g_allocations.load();
  for (auto _ : state) {
    out->GetPacket(&holder);
    benchmark::DoNotOptimize(holder->data[0]);
  }
  const long made = g_allocations.load() - before;
  if (holder) holder->Release();
  state.counters["x_realtime"] =
      benchmark::Counter(secondsPerPacket * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["allocs_per_packet"] = double(made) / double(state.iterations());
}

// An equalizer on the repeating pin with `active` of its 20 bands sounding.
Equalizer* MakeEqualizer(testsupport::QueuedPacketPin& pin, const AudioFormatFields& f, int active,
                         EqualizerFastPath path) {
  Repeat(pin, f);
  Equalizer* eq = Wire<Equalizer>(pin, path);
  AudioPacket* first = nullptr;
  IAudioOutputPin* out = nullptr;
  eq->GetOutput(&out, 0);
  out->GetPacket(&first);  // the format is known: "numbands" lays out the stream's range
  first->Release();
  eq->SetInt(W(u"numbands"), kDefaultBands);
  TString<unsigned short> name;
  for (int i = 0; i < active; ++i) {
    name.Format(W(u"bandgain_%d"), (i * kDefaultBands) / active);
    eq->SetDouble(name.Chars(), i % 2 ? -0.4 : 0.6);
  }
  return eq;
}

// Seconds per packet of an equalizer, timed over a fixed run.
double SecondsPerPacket(const AudioFormatFields& f, int active, EqualizerFastPath path) {
  testsupport::QueuedPacketPin pin;
  Equalizer* eq = MakeEqualizer(pin, f, active, path);
  IAudioOutputPin* out = nullptr;
  eq->GetOutput(&out, 0);
  AudioPacket* holder = nullptr;
  constexpr int kPackets = 400;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPackets; ++i) out->GetPacket(&holder);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (holder) holder->Release();
  eq->Release();
  return seconds / kPackets;
}

void EqualizerBench(benchmark::State& state) {
  if (!Framework().ok) {
    state.SkipWithError("the framework did not bind");
    return;
  }
  const int active = int(state.range(0));
  const bool isFloat = state.range(1) != 0;
  const auto path = EqualizerFastPath(state.range(2));
  const AudioFormatFields f = dsptest::Pcm(44100, 2, isFloat ? 32 : 16, isFloat);
  testsupport::QueuedPacketPin pin;
  Equalizer* eq = MakeEqualizer(pin, f, active, path);
  Run(state, eq, kFrames / kRate);
  eq->Release();
  // Ours beside the reference: the plain twin's time over the wavefront's,
  // both timed alike in this run.
  if (path == EqualizerFastPath::Sse && active > 0)
    state.counters["x_plain"] =
        SecondsPerPacket(f, active, EqualizerFastPath::Plain) / SecondsPerPacket(f, active, EqualizerFastPath::Sse);
  state.SetLabel(std::string(isFloat ? "float " : "16-bit ") + (path == EqualizerFastPath::Sse ? "sse" : "plain"));
}

void PitchBench(benchmark::State& state) {
  if (!Framework().ok) {
    state.SkipWithError("the framework did not bind");
    return;
  }
  const double pitch = double(state.range(0)) / 10.0;
  const AudioFormatFields f = dsptest::Pcm(44100, 2, 16, false);
  testsupport::QueuedPacketPin pin;
  Repeat(pin, f);
  PitchAmpBal* p = Wire<PitchAmpBal>(pin);
  p->SetDouble(W(u"pitch"), pitch);
  p->SetDouble(W(u"balance"), 0.3);
  Run(state, p, kFrames / kRate);
  state.counters["frames_per_s"] =
      benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
  p->Release();
}

// The reference of the pitch filter's figure: copying the packet's bytes.
void CopyBench(benchmark::State& state) {
  std::vector<uint8_t> a(kFrames * 4, 1), b(kFrames * 4);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
  state.counters["frames_per_s"] =
      benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(EqualizerBench)->ArgsProduct({{0, 1, 10, 20}, {0, 1}, {0, 1}})->ArgNames({"bands", "float", "sse"});
BENCHMARK(PitchBench)->Arg(5)->Arg(13)->Arg(20)->ArgName("pitch_x10");
BENCHMARK(CopyBench);

}  // namespace
