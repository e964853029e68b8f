// Decoding speed beside the reference decoder's, on the same generated file
// in the same run: layer III (lame, 128 kbit/s joint stereo) and layer II
// (twolame, 192 kbit/s joint stereo). x real time for our plain and SSE
// variants and for libmpg123 (float output), then the ratios ours /
// reference, which stay stable on a noisy machine.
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

Input MakeInput(const char* name, const char* encoder) {
  {
    Input in;
    std::string path = Mp3MakeFile(name, 44100, 2, encoder, 30.0);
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
  }
}

// 0 layer III, 1 layer II.
const Input& GetInput(int layer) {
  static const Input inputs[2] = {
      MakeInput("bench_128_joint", "lame --quiet -b 128 -m j --resample 44.1"),
      MakeInput("bench_l2_192_joint", "twolame --quiet -b 192 -m j"),
  };
  return inputs[layer];
}

void Own(benchmark::State& state, MpegFastPath variant, int layer) {
  const Input& in = GetInput(layer);
  auto decoder = std::make_unique<MpegDecoder>(variant);
  std::vector<float> pcm(MpegDecoder::kMaxSamples);
  for (auto _ : state) {
    decoder->Reset();
    for (const auto& f : in.frames) decoder->DecodeFrame(in.bytes.data() + f.first, f.second, pcm.data(), true);
    benchmark::DoNotOptimize(pcm.data());
  }
  state.counters["x_realtime"] = benchmark::Counter(in.seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Layer3Plain(benchmark::State& state) { Own(state, MpegFastPath::Plain, 0); }
void BM_Layer3Sse(benchmark::State& state) { Own(state, MpegFastPath::Sse, 0); }
void BM_Layer2Plain(benchmark::State& state) { Own(state, MpegFastPath::Plain, 1); }
void BM_Layer2Sse(benchmark::State& state) { Own(state, MpegFastPath::Sse, 1); }

void Mpg123(benchmark::State& state, int layer) {
  const Input& in = GetInput(layer);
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

void BM_Mpg123(benchmark::State& state) { Mpg123(state, 0); }
void BM_Mpg123Layer2(benchmark::State& state) { Mpg123(state, 1); }

BENCHMARK(BM_Layer3Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer3Sse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mpg123)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer2Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer2Sse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mpg123Layer2)->Unit(benchmark::kMillisecond);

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
  const struct {
    const char* ours;
    const char* reference;
  } kPairs[] = {{"BM_Layer3Plain", "BM_Mpg123"},
                {"BM_Layer3Sse", "BM_Mpg123"},
                {"BM_Layer2Plain", "BM_Mpg123Layer2"},
                {"BM_Layer2Sse", "BM_Mpg123Layer2"}};
  for (const auto& p : kPairs) {
    double ref = reporter.speed[p.reference];
    if (ref > 0)
      std::printf("%-16s %8.1f x real time, libmpg123 %8.1f x real time, ratio %.2f\n", p.ours, reporter.speed[p.ours],
                  ref, reporter.speed[p.ours] / ref);
  }
  benchmark::Shutdown();
  return 0;
}
