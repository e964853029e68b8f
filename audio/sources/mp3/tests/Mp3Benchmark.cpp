// Layer III decoding speed beside the reference decoder's, on the same
// generated 128 kbit/s joint-stereo file in the same run: x real time for
// our plain and SSE variants and for libmpg123 (float output), then the
// ratios ours / reference, which stay stable on a noisy machine.
#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Mp3Fixtures.h"
#include "audio/sources/mp3/MpegDecoder.h"
#include "audio/sources/mp3/MpegFrameHeader.h"

namespace {

struct Input {
  std::vector<uint8_t> bytes;
  std::vector<std::pair<size_t, size_t>> frames;  // offset, length
  double seconds = 0;
};

const Input& GetInput() {
  static const Input input = [] {
    Input in;
    std::string path = Mp3MakeFile("bench_128_joint", 44100, 2, "lame --quiet -b 128 -m j --resample 44.1", 30.0);
    in.bytes = Mp3ReadFile(path);
    size_t at = 0;
    uint32_t reference = 0;
    for (;;) {
      MpegFrameHeader h;
      int64_t found = MpegFindFrame(in.bytes.data(), in.bytes.size(), at, reference, &h);
      if (found < 0) break;
      in.frames.emplace_back(size_t(found), in.bytes.size() - size_t(found));
      reference = MpegFrameHeader::WordAt(in.bytes.data() + found);
      at = size_t(found) + size_t(h.FrameLength());
      in.seconds += h.DurationMs() / 1000.0;
    }
    return in;
  }();
  return input;
}

void Own(benchmark::State& state, MpegFastPath variant) {
  const Input& in = GetInput();
  auto decoder = std::make_unique<MpegDecoder>(variant);
  std::vector<float> pcm(MpegDecoder::kMaxSamples);
  for (auto _ : state) {
    decoder->Reset();
    for (const auto& f : in.frames) decoder->DecodeFrame(in.bytes.data() + f.first, f.second, pcm.data(), true);
    benchmark::DoNotOptimize(pcm.data());
  }
  state.counters["x_realtime"] = benchmark::Counter(in.seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Layer3Plain(benchmark::State& state) { Own(state, MpegFastPath::Plain); }
void BM_Layer3Sse(benchmark::State& state) { Own(state, MpegFastPath::Sse); }

void BM_Mpg123(benchmark::State& state) {
  const Input& in = GetInput();
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0);
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  mpg123_format_none(mh);
  mpg123_format(mh, 44100, MPG123_STEREO, MPG123_ENC_FLOAT_32);
  std::vector<unsigned char> out(1 << 16);
  for (auto _ : state) {
    mpg123_open_feed(mh);
    mpg123_feed(mh, in.bytes.data(), in.bytes.size());
    for (;;) {
      size_t done = 0;
      int rc = mpg123_read(mh, out.data(), out.size(), &done);
      if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) break;
    }
    mpg123_close(mh);
    benchmark::DoNotOptimize(out.data());
  }
  mpg123_delete(mh);
  state.counters["x_realtime"] = benchmark::Counter(in.seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Layer3Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer3Sse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mpg123)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("x_realtime");
      if (it != r.counters.end()) speed[r.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> speed;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ref = reporter.speed["BM_Mpg123"];
  if (ref > 0) {
    for (const char* name : {"BM_Layer3Plain", "BM_Layer3Sse"})
      std::printf("%-16s %8.1f x real time, libmpg123 %8.1f x real time, ratio %.2f\n", name, reporter.speed[name],
                  ref, reporter.speed[name] / ref);
  }
  benchmark::Shutdown();
  return 0;
}
