// The generic output in real time: 44.1 kHz 16-bit stereo from the PCM source
// through a chain, the generic output and the waveOut device into the paced
// file sink.
//
// - CPU: the process's CPU time over a few seconds of steady playback divided
//   by the wall time of that interval (100 % = one core; the goal is under 1 %).
//   The floor beside it is a plain loop that writes the same bytes in the same
//   blocks (16 KiB, 1.2 s of queue) straight through platform::BlockAudioDevice
//   into the same sink.
// - Stop: the time SetState(stopped) takes while playing, over several chains.
//   The floor beside it is Reset and Close of a playing BlockAudioDevice.
//
// Compare the ratios, not the absolute numbers: these machines are noisy.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/outputs/waveout/IWaveOutOutput.h"
#include "audio/system/contract/IAudioSystem.h"
#include "framework/foundation/QorClient.h"
#include "platform/AudioOut.h"
#include "testsupport/TestSupport.h"
#include "testsupport/audio/PcmSignal.h"
#include "testsupport/audio/RecordingListener.h"
#include "zb_test_paths.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kWarmSeconds = 0.5;      // after the first audio, before measuring
constexpr double kMeasureSeconds = 4.0;   // the measured interval of steady playback
constexpr int kStopRepetitions = 7;
constexpr double kStopAfterSeconds = 0.3;  // playing this long before the stop
constexpr uint32_t kBlockBytes = 16384;    // the waveOut device's block
constexpr uint32_t kBlockCount = 13;       // 1.2 s at 176400 bytes/s, rounded

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void SleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// CPU share (percent of one core) of the process while `seconds` of wall time pass.
double CpuPercentOver(double seconds) {
  const double cpu0 = ProcessCpuSeconds();
  const Clock::time_point wall0 = Clock::now();
  SleepSeconds(seconds);
  const double cpu = ProcessCpuSeconds() - cpu0;
  const double wall = Seconds(Clock::now() - wall0);
  return 100.0 * cpu / wall;
}

using testsupport::RecordingListener;

// The context the benchmark's listener is registered with.
constexpr intptr_t kListenerContext = 1;

// The framework attached with the generic output's configuration, the audio
// system made, and the devices sent to a paced file sink in a fresh folder.
class Session {
 public:
  Session() {
    sink_ = dir_ / "played.raw";
    setenv("ZB2_AUDIO_SINK", ("file:" + sink_).c_str(), 1);
    setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    attached_ = QorClient::Attach(nullptr, nullptr);
    if (attached_ && QorClient::CreateInstance(CLSID_AudioSystem, IID_AudioSystem,
                                               reinterpret_cast<void**>(&system_), nullptr) != 0)
      system_ = nullptr;
  }
  ~Session() {
    if (system_) system_->Release();
    if (attached_) QorClient::Detach();
    unsetenv("QOR_LIBRARY_PATH");
    unsetenv("ZB2_AUDIO_SINK");
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool Ok() const { return system_ != nullptr; }

  // A chain from the PCM source to a waveOut endpoint, playing, heard by the
  // listener; null when any step failed or no audio arrived within a few
  // seconds.
  IAudioChain* StartPlaying(RecordingListener* listener) {
    IAudioChain* chain = system_->CreateChain(false);
    if (!chain) return nullptr;
    chain->ClearCandidates();
    IAudioModule* source = nullptr;
    IAudioModule* endpoint = nullptr;
    bool ok = QorClient::CreateInstance(pcmsignal::CLSID_PcmSource, IID_AudioModule, reinterpret_cast<void**>(&source),
                                        nullptr) == 0 &&
              QorClient::CreateInstance(CLSID_WaveOutOutput, IID_AudioModule, reinterpret_cast<void**>(&endpoint),
                                        nullptr) == 0 &&
              chain->AddStreamReader(source) == 0 && chain->SetEndpoint(endpoint) == 0;
    if (source) source->Release();
    if (endpoint) endpoint->Release();
    ok = ok && chain->Build(W(u"pcmsource://60"), 100) == 0 &&
         chain->RegisterCallback(listener, kListenerContext) == 0 && chain->Play(0.5) == 0 &&
         listener->WaitFor(kNotifyFirstAudio, std::chrono::seconds(5));
    if (!ok) {
      chain->SetState(kStateStopped);
      StopListening(chain, listener);
      return nullptr;
    }
    return chain;
  }
  // Unregisters the listener and drops the chain.
  static void StopListening(IAudioChain* chain, RecordingListener* listener) {
    chain->UnregisterCallback(listener, kListenerContext);
    chain->Release();
  }

  void RemoveSink() { std::remove(sink_.c_str()); }

 private:
  testsupport::ScopedHome home_;
  testsupport::ScopedTempDir dir_;
  std::string sink_;
  bool attached_ = false;
  IAudioSystem* system_ = nullptr;
};

// A plain writer of the test signal through the platform device: a ring of
// blocks refilled and queued again as the device finishes them.
class PlainWriter {
 public:
  PlainWriter()
      : done_(platform::EventReset::Auto),
        blocks_(kBlockCount),
        data_(kBlockCount, std::vector<uint8_t>(kBlockBytes)) {}
  ~PlainWriter() {
    Stop();
    device_.Close();  // hands back the blocks before they go
  }
  PlainWriter(const PlainWriter&) = delete;
  PlainWriter& operator=(const PlainWriter&) = delete;

  bool Start() {
    platform::PcmFormat format;
    format.sampleRate = pcmsignal::kRate;
    format.channels = pcmsignal::kChannels;
    format.bitsPerSample = pcmsignal::kBits;
    if (device_.Open(0, format, &done_) != platform::AudioOpenResult::Ok) return false;
    for (uint32_t i = 0; i < kBlockCount; ++i)
      if (!Queue(i)) return false;
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
  }
  // The bytes heard so far.
  uint64_t Heard() const { return device_.BytePosition(); }
  // Stops the writer's thread, leaving the device playing what is queued.
  void Stop() {
    if (thread_.joinable()) {
      running_ = false;
      thread_.join();
    }
  }
  platform::BlockAudioDevice& Device() { return device_; }

 private:
  bool Queue(uint32_t i) {
    std::vector<uint8_t>& d = data_[i];
    for (uint32_t k = 0; k < kBlockBytes; ++k) d[k] = pcmsignal::ByteAt(offset_ + k);
    offset_ += kBlockBytes;
    blocks_[i].data = d.data();
    blocks_[i].length = kBlockBytes;
    return device_.Write(&blocks_[i]);
  }
  void Run() {
    uint32_t next = 0;  // blocks finish in the order they were queued
    while (running_) {
      done_.Wait(25);
      while (running_ && blocks_[next].done.load(std::memory_order_acquire)) {
        if (!Queue(next)) return;
        next = (next + 1) % kBlockCount;
      }
    }
  }

  platform::BlockAudioDevice device_;
  platform::Event done_;
  std::vector<platform::AudioBlock> blocks_;
  std::vector<std::vector<uint8_t>> data_;
  uint64_t offset_ = 0;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

// Ends the process with a message when a stop has not returned within 10 s,
// so a stop that never returns fails the run instead of hanging it.
class StopWatchdog {
 public:
  StopWatchdog()
      : thread_([this] {
          std::unique_lock<std::mutex> g(lock_);
          if (!changed_.wait_for(g, std::chrono::seconds(10), [this] { return returned_; })) {
            std::fprintf(stderr, "SetState(stopped) did not return within 10 s\n");
            std::_Exit(2);
          }
        }) {}
  ~StopWatchdog() {
    {
      std::lock_guard<std::mutex> g(lock_);
      returned_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  StopWatchdog(const StopWatchdog&) = delete;
  StopWatchdog& operator=(const StopWatchdog&) = delete;

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool returned_ = false;
  std::thread thread_;
};

void PutStopCounters(benchmark::State& state, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  state.counters["stop_ms_min"] = ms.front();
  state.counters["stop_ms_median"] = ms[ms.size() / 2];
  state.counters["stop_ms_max"] = ms.back();
}

void BM_GenericOutputCpu(benchmark::State& state) {
  for (auto _ : state) {
    Session session;
    if (!session.Ok()) return state.SkipWithError("the audio system could not be made");
    QorPtr<RecordingListener> listener = RecordingListener::Make();
    IAudioChain* chain = session.StartPlaying(listener.Get());
    if (!chain) return state.SkipWithError("the chain did not start playing");
    SleepSeconds(kWarmSeconds);
    state.counters["cpu_percent"] = CpuPercentOver(kMeasureSeconds);
    chain->SetState(kStateStopped);
    Session::StopListening(chain, listener.Get());
  }
}
BENCHMARK(BM_GenericOutputCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlainDeviceLoopCpu(benchmark::State& state) {
  for (auto _ : state) {
    Session session;  // the same sink setting and environment
    PlainWriter writer;
    if (!writer.Start()) return state.SkipWithError("the device did not open");
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    while (writer.Heard() == 0 && Clock::now() < deadline) SleepSeconds(0.001);
    if (writer.Heard() == 0) return state.SkipWithError("no audio was heard");
    SleepSeconds(kWarmSeconds);
    state.counters["cpu_percent"] = CpuPercentOver(kMeasureSeconds);
  }
}
BENCHMARK(BM_PlainDeviceLoopCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GenericOutputStop(benchmark::State& state) {
  std::vector<double> ms;
  for (auto _ : state) {
    Session session;
    if (!session.Ok()) return state.SkipWithError("the audio system could not be made");
    for (int i = 0; i < kStopRepetitions; ++i) {
      QorPtr<RecordingListener> listener = RecordingListener::Make();
      IAudioChain* chain = session.StartPlaying(listener.Get());
      if (!chain) return state.SkipWithError("the chain did not start playing");
      SleepSeconds(kStopAfterSeconds);
      int rc;
      {
        StopWatchdog watchdog;
        const Clock::time_point asked = Clock::now();
        rc = chain->SetState(kStateStopped);
        ms.push_back(1000.0 * Seconds(Clock::now() - asked));
      }
      Session::StopListening(chain, listener.Get());
      if (rc != 0) return state.SkipWithError("SetState(stopped) failed");
      session.RemoveSink();
    }
  }
  PutStopCounters(state, ms);
}
BENCHMARK(BM_GenericOutputStop)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlainDeviceStop(benchmark::State& state) {
  std::vector<double> ms;
  for (auto _ : state) {
    Session session;
    for (int i = 0; i < kStopRepetitions; ++i) {
      PlainWriter writer;
      if (!writer.Start()) return state.SkipWithError("the device did not open");
      SleepSeconds(kStopAfterSeconds);
      writer.Stop();
      const Clock::time_point asked = Clock::now();
      writer.Device().Reset();
      writer.Device().Close();
      ms.push_back(1000.0 * Seconds(Clock::now() - asked));
      session.RemoveSink();
    }
  }
  PutStopCounters(state, ms);
}
BENCHMARK(BM_PlainDeviceStop)->Iterations(1)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string name = r.benchmark_name().substr(0, r.benchmark_name().find('/'));
      for (const auto& c : r.counters) figures[name + "/" + c.first] = c.second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Get(const std::string& key) const {
    auto it = figures.find(key);
    return it == figures.end() ? 0.0 : it->second;
  }
  std::map<std::string, double> figures;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.Get("BM_GenericOutputCpu/cpu_percent");
  const double floor = reporter.Get("BM_PlainDeviceLoopCpu/cpu_percent");
  if (ours > 0 && floor > 0)
    std::printf("playback CPU  %6.3f %% of a core, plain device loop %6.3f %%, ratio %.2f\n", ours, floor,
                ours / floor);
  const double stop = reporter.Get("BM_GenericOutputStop/stop_ms_median");
  const double stopFloor = reporter.Get("BM_PlainDeviceStop/stop_ms_median");
  if (stop > 0 && stopFloor > 0)
    std::printf("stop (median) %6.2f ms, device Reset+Close %6.2f ms, ratio %.2f\n", stop, stopFloor,
                stop / stopFloor);
  benchmark::Shutdown();
  return 0;
}
