// The visual tap's cost on the playback thread and the spectrum's cost per block.
//
// - Tap: packets of 1152 frames of 16-bit stereo pulled through the tap (made as the media chain
//   makes it), one every half millisecond, each timed on its own, while four threads read a block
//   with its spectrum at 60 frames a second each (four windows); the 99th percentile and the median
//   per packet. Beside it the same packets, with the same readers running, only copied (memcpy) into
//   a buffer: the least a module that looks at every byte costs.
// - Spectrum: the 256 magnitude bytes of one 512-sample block, ours beside FFTW's real transform
//   of the same samples (a planned FFTW_MEASURE transform plus the same magnitudes and rounding).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "testsupport/BoundSuite.h"
#include "testsupport/audio/PositionChain.h"
#include "testsupport/audio/QueuedPacketPin.h"
#include "visual/IVisualFilter.h"
#include "visual/IVisualHandler.h"
#include "visual/store/Spectrum.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kPacketFrames = 1152;
constexpr uint32_t kPacketBytes = kPacketFrames * 4;
constexpr uint32_t kInstance = 1;
constexpr int kPacketsPerRun = 4000;

std::vector<int16_t> Music(uint32_t frames) {
  std::vector<int16_t> samples(size_t(frames) * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    const double t = i / 44100.0;
    const double v = 0.4 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 1375 * t + 1);
    samples[2 * i] = int16_t(v * 32000);
    samples[2 * i + 1] = int16_t(-v * 32000);
  }
  return samples;
}

// Four windows' renderers: each reads the block at the position heard, with its spectrum, 60 times a
// second, until stopped.
class Readers {
 public:
  Readers(IVisAudioStore* store, std::atomic<int64_t>* heard) {
    for (int i = 0; i < 4; ++i)
      m_threads.emplace_back([this, store, heard] {
        uint64_t last = 0;
        VisData block;
        Clock::time_point next = Clock::now();
        while (!m_stop.load()) {
          const int64_t at = heard->load();
          if (at > 0 && store->ReadBlock(kInstance, last, uint64_t(at), VIS_FLAG_SPECTRUM, &block) == 1) {
            last = uint64_t(at);
            m_blocks.fetch_add(1);
          }
          next += std::chrono::microseconds(16667);
          std::this_thread::sleep_until(next);
        }
      });
  }
  ~Readers() {
    m_stop = true;
    for (std::thread& t : m_threads) t.join();
  }
  int64_t Blocks() const { return m_blocks.load(); }

 private:
  std::atomic<bool> m_stop{false};
  std::atomic<int64_t> m_blocks{0};
  std::vector<std::thread> m_threads;
};

double Percentile(std::vector<double>& values, double p) {
  const size_t at = std::min(values.size() - 1, size_t(p * double(values.size())));
  std::nth_element(values.begin(), values.begin() + long(at), values.end());
  return values[at];
}

// mode 0: through the tap; 1: memcpy of the same packets.
void BM_PerPacket(benchmark::State& state) {
  if (!testsupport::BindTestConfiguration()) {
    state.SkipWithError("the framework could not be bound");
    return;
  }
  const bool tapped = state.range(0) == 0;
  IVisualHandler* handler = nullptr;
  IAudioModule* tap = nullptr;
  IVisAudioStore* store = nullptr;
  if (QorClient::CreateInstance(CLSID_VisualHandler, IID_VisualHandler, reinterpret_cast<void**>(&handler), nullptr) <
          0 ||
      handler->GetAudioStore(&store) < 0 ||
      QorClient::CreateInstance(CLSID_VisualHandler, IID_VisualFilter, reinterpret_cast<void**>(&tap), nullptr) < 0) {
    state.SkipWithError("the visual library is missing");
    return;
  }
  IPacketAllocator* pool = testsupport::PacketPool();
  testsupport::PositionChain chain;
  chain.merged.bufferBytes = 44100 * 4;  // a second of buffer
  testsupport::QueuedPacketPin pin;
  pin.repeat = true;
  const std::vector<int16_t> music = Music(kPacketFrames);
  AudioPacket* packet =
      testsupport::MakePcmPacket(pool, {FORMAT_PcmAudio, 44100, 2, 16, 0, 1}, music.data(), kPacketBytes);
  packet->instanceId = kInstance;
  pin.Push(packet);
  IAudioInputPin* in = nullptr;
  IAudioOutputPin* out = nullptr;
  tap->GetInput(&in, 0);
  in->Connect(&pin);
  tap->GetOutput(&out, 0);
  tap->SetChain(&chain);
  tap->StateChange(kStatePlaying);

  std::vector<uint8_t> copy(kPacketBytes);
  std::vector<double> micros;
  micros.reserve(kPacketsPerRun);
  std::atomic<int64_t> heard{0};
  int64_t blocks = 0;
  for (auto _ : state) {
    Readers readers(store, &heard);
    micros.clear();
    for (int i = 0; i < kPacketsPerRun; ++i) {
      // The endpoint has written i packets; a second of them is still in its buffer.
      const int64_t through = chain.merged.through.load();
      heard = std::max<int64_t>(0, through - chain.merged.bufferBytes.load());
      const Clock::time_point start = Clock::now();
      if (tapped) {
        AudioPacket* passed = nullptr;
        out->GetPacket(&passed);
        benchmark::DoNotOptimize(passed);
        if (passed) passed->Release();
      } else {
        std::memcpy(copy.data(), packet->data, kPacketBytes);
        benchmark::DoNotOptimize(copy.data());
      }
      const Clock::time_point end = Clock::now();
      micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
      chain.merged.through = through + kPacketBytes;
      // A packet every half millisecond (fifty times the pace of playing), so the readers' 60 reads
      // a second fall among the packets.
      std::this_thread::sleep_until(start + std::chrono::microseconds(500));
    }
    blocks += readers.Blocks();
  }
  state.counters["p99_us"] = Percentile(micros, 0.99);
  state.counters["median_us"] = Percentile(micros, 0.5);
  state.counters["reader_blocks"] = double(blocks);
  state.SetLabel(tapped ? "tap" : "memcpy (reference)");
  tap->SetChain(nullptr);
  tap->Release();
  store->RemoveInstance(kInstance);
  handler->Release();
  if (pool) pool->Release();
}
BENCHMARK(BM_PerPacket)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<int8_t> Block() {
  std::vector<int8_t> samples(visual::kSpectrumInput);
  for (int n = 0; n < visual::kSpectrumInput; ++n)
    samples[size_t(n)] =
        int8_t(std::lrint(60 * std::sin(2 * M_PI * 1000 * n / 44100.0) + 30 * std::sin(2 * M_PI * 3100 * n / 44100.0)));
  return samples;
}

void BM_SpectrumOurs(benchmark::State& state) {
  const std::vector<int8_t> samples = Block();
  uint8_t bins[visual::kSpectrumBins];
  for (auto _ : state) {
    visual::SpectrumBytes(samples.data(), bins);
    benchmark::DoNotOptimize(bins);
  }
  state.SetLabel("ours");
}
BENCHMARK(BM_SpectrumOurs);

void BM_SpectrumFftw(benchmark::State& state) {
  const std::vector<int8_t> samples = Block();
  float* in = fftwf_alloc_real(visual::kSpectrumInput);
  fftwf_complex* out = fftwf_alloc_complex(visual::kSpectrumInput / 2 + 1);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(visual::kSpectrumInput, in, out, FFTW_MEASURE);
  uint8_t bins[visual::kSpectrumBins];
  for (auto _ : state) {
    for (int n = 0; n < visual::kSpectrumInput; ++n) in[n] = samples[size_t(n)] * visual::kSpectrumInputScale;
    fftwf_execute(plan);
    for (int k = 0; k < visual::kSpectrumBins; ++k) {
      const float m = std::sqrt(out[k][0] * out[k][0] + out[k][1] * out[k][1]);
      bins[k] = m >= 255.0f ? 255 : uint8_t(std::lrint(m));
    }
    benchmark::DoNotOptimize(bins);
  }
  state.SetLabel("FFTW (reference)");
  fftwf_destroy_plan(plan);
  fftwf_free(out);
  fftwf_free(in);
}
BENCHMARK(BM_SpectrumFftw);

}  // namespace
