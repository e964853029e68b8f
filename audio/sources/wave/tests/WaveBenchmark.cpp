// ADPCM conversion speed beside sox's, on the same files in the same run: a
// minute of IMA and of Microsoft ADPCM (44.1 kHz stereo, made by sox), ours
// through the platform's converter as the decoder drives it (source buffers
// of whole blocks), sox's through libsox reading the same file. x real time
// for each, then the ratios ours / sox.
#include <benchmark/benchmark.h>
#include <sox.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "audio/sources/wave/WaveHeader.h"
#include "audio/sources/wave/tests/WaveMedia.h"

namespace {

// It is both the length sox is asked to generate and the numerator of the speed, so the two cannot
// drift apart.
constexpr double kSeconds = 60.0;

struct Input {
  std::string path;
  std::vector<uint8_t> file;
  WaveChunks chunks;
};

// The static array makes both files on the first call, whichever codec is asked for. Callers fetch
// their input before the timing loop, so neither sox's encoding nor the file reading is timed.
const Input& GetInput(bool ima) {
  static const Input inputs[2] = {
      [] {
        Input in;
        in.path = WaveMakeFile("bench_ms", 44100, 2, "-e ms-adpcm", kSeconds);
        in.file = WaveReadFile(in.path);
        in.chunks = WaveReadChunks(in.file);
        return in;
      }(),
      [] {
        Input in;
        in.path = WaveMakeFile("bench_ima", 44100, 2, "-e ima-adpcm", kSeconds);
        in.file = WaveReadFile(in.path);
        in.chunks = WaveReadChunks(in.file);
        return in;
      }(),
  };
  return inputs[ima ? 1 : 0];
}

// kIsRate divides the value by the measured time: 10 passes over 60 s of audio in 2 s give 60 * 10
// / 2 = 300 x real time.
void CountRealTime(benchmark::State& state) {
  state.counters["x_realtime"] = benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void Ours(benchmark::State& state, bool ima) {
  const Input& in = GetInput(ima);
  platform::WaveFormat stored, pcm;
  if (!platform::ReadWaveFormat(in.chunks.fmt.data(), in.chunks.fmt.size(), &stored) ||
      !platform::SuggestPcmFormat(stored, &pcm)) {
    state.SkipWithError("no format");
    return;
  }
  auto converter = platform::WaveConverter::Open(stored, pcm);
  const uint32_t capacity = converter->SourceSizeFor(1024);
  std::vector<uint8_t> out(converter->OutputSizeFor(capacity));
  for (auto _ : state) {
    const std::vector<uint8_t>& data = in.chunks.data;
    for (size_t at = 0; at < data.size();) {
      // With a capacity of 1024, 2500 bytes go in as 1024, 1024 and 452. Only a piece shorter than
      // the capacity carries the end flag, so data that divides evenly is converted without it.
      const uint32_t piece = uint32_t(data.size() - at < capacity ? data.size() - at : capacity);
      uint32_t used = 0, made = 0;
      converter->Convert(
          data.data() + at, piece, out.data(), uint32_t(out.size()),
          platform::kWaveConvertBlockAlign | (piece < capacity ? uint32_t(platform::kWaveConvertEnd) : 0u), &used,
          &made);
      benchmark::DoNotOptimize(out.data());
      // A call that consumes nothing would repeat forever with the same arguments, so it ends the
      // pass.
      if (!used) break;
      // Advances by what was consumed, not by what was offered: bytes the converter left are
      // offered again in the next piece.
      at += used;
    }
  }
  CountRealTime(state);
}

void Sox(benchmark::State& state, bool ima) {
  const Input& in = GetInput(ima);
  std::vector<sox_sample_t> buffer(8192);
  for (auto _ : state) {
    // Reading to the end uses the handle up, so each pass opens the file anew, and opening and
    // closing count in sox's time.
    sox_format_t* f = sox_open_read(in.path.c_str(), nullptr, nullptr, nullptr);
    if (!f) {
      state.SkipWithError("sox cannot read the file");
      return;
    }
    while (sox_read(f, buffer.data(), buffer.size()) > 0) benchmark::DoNotOptimize(buffer.data());
    sox_close(f);
  }
  CountRealTime(state);
}

void BM_ImaOurs(benchmark::State& state) { Ours(state, true); }
void BM_ImaSox(benchmark::State& state) { Sox(state, true); }
void BM_MsOurs(benchmark::State& state) { Ours(state, false); }
void BM_MsSox(benchmark::State& state) { Sox(state, false); }

BENCHMARK(BM_ImaOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImaSox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MsOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MsSox)->Unit(benchmark::kMillisecond);

// Prints as the console reporter does and also keeps each benchmark's speed by function name,
// which main needs for the ratios once the runs are over.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("x_realtime");
      if (it != r.counters.end()) speed[r.run_name.function_name] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> speed;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  sox_init();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* codec : {"Ima", "Ms"}) {
    const double ours = reporter.speed[std::string("BM_") + codec + "Ours"];
    const double sox = reporter.speed[std::string("BM_") + codec + "Sox"];
    // A benchmark left out by a command line filter has no entry, and operator[] then yields 0.
    // The test keeps that from becoming a divisor.
    if (sox > 0)
      std::printf("%-4s ADPCM %8.1f x real time, sox %8.1f x real time, ratio %.2f\n", codec, ours, sox, ours / sox);
  }
  sox_quit();
  benchmark::Shutdown();
  return 0;
}
