// Decoding speed beside the reference decoder's, on the same generated file
// in the same run: layer III (lame, 128 kbit/s joint stereo) and layer II
// (twolame, 192 kbit/s joint stereo). x real time for our plain and SSE
// variants and for libmpg123 (float output), then the ratios ours /
// reference, which stay stable on a noisy machine.
//
// The whole module as a chain runs it, on the layer III file: the file
// reader of zb2_audio_io.so (with its read-ahead thread) feeding the decoder
// of zb2_audio_mp3.so, both created by class ID through the framework, their
// float packets pulled from the decoder's output pin as fast as it makes
// them (no endpoint). Beside it libmpg123 reads and decodes the same file
// from disk. The framework's configuration is written at start by
// zb2_register into a temporary folder that also stands in for the home.
#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Mp3Fixtures.h"
#include "audio/sources/io/IFileReader.h"
#include "audio/sources/mp3/Mp3Decoder.h"
#include "audio/sources/mp3/MpegDecoder.h"
#include "audio/sources/mp3/MpegFrameHeader.h"
#include "audio/system/contract/IAudioSystem.h"
#include "framework/foundation/QorClient.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

namespace {

struct Input {
  std::vector<uint8_t> bytes;
  std::vector<std::pair<size_t, size_t>> frames;  // offset, length
  double seconds = 0;
};

Input MakeInput(const char* name, const char* encoder) {
  Input in;
  std::string path = Mp3MakeFile(name, 44100, 2, encoder, 30.0);
  in.bytes = Mp3ReadFile(path);
  size_t at = 0;
  uint32_t reference = 0;
  for (;;) {
    MpegFrameHeader h;
    int64_t found = MpegFindFrame(in.bytes.data(), in.bytes.size(), at, reference, &h);
    if (found == kNoFrameFound) break;
    in.frames.emplace_back(size_t(found), in.bytes.size() - size_t(found));
    reference = MpegFrameHeader::WordAt(in.bytes.data() + found);
    at = size_t(found) + size_t(h.FrameLength());
    in.seconds += h.DurationMs() / 1000.0;
  }
  return in;
}

// 0 layer III, 1 layer II.
const char* const kLayer3Name = "bench_128_joint";
const char* const kLayer3Encoder = "lame --quiet -b 128 -m j --resample 44.1";

const Input& GetInput(int layer) {
  static const Input inputs[2] = {
      MakeInput(kLayer3Name, kLayer3Encoder),
      MakeInput("bench_l2_192_joint", "twolame --quiet -b 192 -m j"),
  };
  return inputs[layer];
}

// The layer III input's file (made by GetInput, found again by name).
std::string Layer3Path() {
  GetInput(0);
  return Mp3MakeFile(kLayer3Name, 44100, 2, kLayer3Encoder, 30.0);
}

// The figure every benchmark reports: seconds of audio decoded per second.
void CountRealTime(benchmark::State& state, double seconds) {
  state.counters["x_realtime"] = benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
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
  CountRealTime(state, in.seconds);
}

void BM_Layer3Plain(benchmark::State& state) { Own(state, MpegFastPath::Plain, 0); }
void BM_Layer3Sse(benchmark::State& state) { Own(state, MpegFastPath::Sse, 0); }
void BM_Layer2Plain(benchmark::State& state) { Own(state, MpegFastPath::Plain, 1); }
void BM_Layer2Sse(benchmark::State& state) { Own(state, MpegFastPath::Sse, 1); }

// libmpg123 as the reference decodes: float output of the inputs' format,
// without gapless trimming.
mpg123_handle* NewReference() {
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0);
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  mpg123_format_none(mh);
  mpg123_format(mh, 44100, MPG123_STEREO, MPG123_ENC_FLOAT_32);
  return mh;
}

// Decodes what the handle was given until it ends.
void ReadToEnd(mpg123_handle* mh, std::vector<unsigned char>& out) {
  for (;;) {
    size_t done = 0;
    int rc = mpg123_read(mh, out.data(), out.size(), &done);
    if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) break;
  }
  mpg123_close(mh);
  benchmark::DoNotOptimize(out.data());
}

void Mpg123(benchmark::State& state, int layer) {
  const Input& in = GetInput(layer);
  mpg123_handle* mh = NewReference();
  std::vector<unsigned char> out(1 << 16);
  for (auto _ : state) {
    mpg123_open_feed(mh);
    mpg123_feed(mh, in.bytes.data(), in.bytes.size());
    ReadToEnd(mh, out);
  }
  mpg123_delete(mh);
  CountRealTime(state, in.seconds);
}

void BM_Mpg123(benchmark::State& state) { Mpg123(state, 0); }
void BM_Mpg123Layer2(benchmark::State& state) { Mpg123(state, 1); }

// Reading and decoding from disk, for the module through the file reader.
void BM_Mpg123File(benchmark::State& state) {
  const Input& in = GetInput(0);
  const std::string path = Layer3Path();
  mpg123_handle* mh = NewReference();
  std::vector<unsigned char> out(1 << 16);
  for (auto _ : state) {
    if (mpg123_open(mh, path.c_str()) != MPG123_OK) {
      state.SkipWithError("mpg123_open failed");
      break;
    }
    ReadToEnd(mh, out);
  }
  mpg123_delete(mh);
  CountRealTime(state, in.seconds);
}

// The framework bound to a configuration of ioworks, the audio system, the
// file reader's and the decoder's libraries, and a reader and a decoder
// connected in a chain that is never built (the modules are driven here as
// the chain would drive them).
class ModuleRig {
 public:
  ModuleRig() { m_ready = Setup(); }
  ~ModuleRig() {
    if (m_decoder) m_decoder->StateChange(kStateStopped);
    if (m_reader) m_reader->StateChange(kStateStopped);
    if (m_decoder) m_decoder->Release();
    if (m_reader) m_reader->Release();
    if (m_chain) m_chain->Release();
    if (m_system) m_system->Release();
    if (m_bound) QorClient::Detach();
  }
  ModuleRig(const ModuleRig&) = delete;
  ModuleRig& operator=(const ModuleRig&) = delete;
  bool Ready() const { return m_ready; }
  const std::string& Error() const { return m_error; }

  // One pass over the file, as playing it from stopped: reader, then decoder
  // into state 5, packets until the last; then both back to stopped (the
  // reader rewinds). The packets handed out with data.
  int Play() {
    m_reader->StateChange(kStatePlaying);
    m_decoder->StateChange(kStatePlaying);
    AudioPacket* holder = nullptr;
    int packets = 0;
    while (m_output->GetPacket(&holder) == 0 && !(holder->flags & kPacketLast)) {
      ++packets;
      benchmark::DoNotOptimize(holder->data);
    }
    if (holder) holder->Release();
    m_decoder->StateChange(kStateStopped);
    m_reader->StateChange(kStateStopped);
    return packets;
  }

 private:
  bool Fail(const std::string& what) {
    m_error = what;
    return false;
  }
  bool Setup() {
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    const std::string command = std::string("'") + ZB_REGISTER_EXE + "' --config-dir '" + m_home.dir + "' '" +
                                ZB_IOWORKS_SO + "' '" + ZB_AUDIOSYS_SO + "' '" + ZB_AUDIO_IO_SO + "' '" +
                                ZB_AUDIO_MP3_SO + "' >/dev/null";
    if (Mp3Run(command) != 0) return Fail("zb2_register failed");
    setenv("QOR_LIBRARY_PATH", (m_home / "qorlib.conf").c_str(), 1);
    if (!(m_bound = QorClient::Attach(nullptr, nullptr))) return Fail("the framework did not bind");
    if (QorClient::CreateInstance(CLSID_AudioSystem, IID_AudioSystem, reinterpret_cast<void**>(&m_system), nullptr) !=
        0)
      return Fail("no audio system");
    if (!(m_chain = m_system->CreateChain(false))) return Fail("no chain");
    if (QorClient::CreateInstance(CLSID_FileReader, IID_StreamReader, reinterpret_cast<void**>(&m_reader), nullptr) !=
        0)
      return Fail("no file reader");
    if (QorClient::CreateInstance(CLSID_VellaphonMP3, IID_AudioModule, reinterpret_cast<void**>(&m_decoder), nullptr) !=
        0)
      return Fail("no decoder");
    if (m_reader->Open(testsupport::Wide("file://" + Layer3Path()).Data()) != 0) return Fail("Open failed");
    IAudioOutputPin* upstream = nullptr;
    IAudioInputPin* input = nullptr;
    m_reader->GetOutput(&upstream, 0);
    m_decoder->GetInput(&input, 0);
    m_decoder->GetOutput(&m_output, 0);
    if (!upstream || !input || !m_output || input->Connect(upstream) != 0) return Fail("pins did not connect");
    upstream->Connect(input);
    m_reader->SetChain(m_chain);
    m_decoder->SetChain(m_chain);
    // Format detection once, as the chain builds: the probe, then float
    // output chosen (the reference decodes to float as well).
    m_reader->StateChange(kStateFormatDetection);
    m_decoder->StateChange(kStateFormatDetection);
    uint32_t s1 = 0, s2 = 0;
    if (input->CanHandle(upstream, &s1, &s2) != 0 || s1 != 80) return Fail("the decoder refused the file");
    m_decoder->StateChange(kStateStopped);
    m_reader->StateChange(kStateStopped);
    AudioFormatList formats;
    if (m_output->GetFormats(&formats) != 0 || formats.Count() != 2) return Fail("no output formats");
    int rc = m_output->SetFormat(formats[1]);
    for (int i = 0; i < formats.Count(); ++i) formats[i]->Release();
    if (rc != 0) return Fail("SetFormat failed");
    return true;
  }

  testsupport::ScopedHome m_home;  // the configuration, registry store and preferences
  bool m_ready = false;
  bool m_bound = false;
  std::string m_error;
  IAudioSystem* m_system = nullptr;
  IAudioChain* m_chain = nullptr;
  IStreamReader* m_reader = nullptr;
  IAudioModule* m_decoder = nullptr;
  IAudioOutputPin* m_output = nullptr;
};

ModuleRig* g_rig = nullptr;

void BM_ModuleWithFileReader(benchmark::State& state) {
  const Input& in = GetInput(0);
  if (!g_rig || !g_rig->Ready()) {
    state.SkipWithError(g_rig ? g_rig->Error().c_str() : "no framework");
    return;
  }
  const int frames = int(in.frames.size());
  for (auto _ : state) {
    int packets = g_rig->Play();
    if (packets != frames) {
      state.SkipWithError("not every frame became a packet");
      break;
    }
  }
  CountRealTime(state, in.seconds);
}

BENCHMARK(BM_Layer3Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer3Sse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mpg123)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer2Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layer2Sse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mpg123Layer2)->Unit(benchmark::kMillisecond);
// Wall time: the reader's read-ahead thread works beside the one measured.
BENCHMARK(BM_ModuleWithFileReader)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Mpg123File)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("x_realtime");
      if (it != r.counters.end()) speed[r.run_name.function_name] = it->second.value;  // without "/real_time"
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> speed;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  {
    ModuleRig rig;
    g_rig = &rig;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_rig = nullptr;
  }
  const struct {
    const char* ours;
    const char* reference;
  } kPairs[] = {{"BM_Layer3Plain", "BM_Mpg123"},
                {"BM_Layer3Sse", "BM_Mpg123"},
                {"BM_Layer2Plain", "BM_Mpg123Layer2"},
                {"BM_Layer2Sse", "BM_Mpg123Layer2"},
                {"BM_ModuleWithFileReader", "BM_Mpg123File"}};
  for (const auto& p : kPairs) {
    double ref = reporter.speed[p.reference];
    if (ref > 0)
      std::printf("%-24s %8.1f x real time, libmpg123 %8.1f x real time, ratio %.2f\n", p.ours, reporter.speed[p.ours],
                  ref, reporter.speed[p.ours] / ref);
  }
  benchmark::Shutdown();
  return 0;
}
