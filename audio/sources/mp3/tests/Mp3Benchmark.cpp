// Decoding speed beside the reference decoder's, on the same generated files
// in the same run, 16-bit output throughout: layer III from lame at 128 and
// at 320 kbit/s (joint stereo) and layer II from twolame at 192 kbit/s.
//
// The decoding core, frame by frame from memory, at every level of the
// fast-path chain the processor runs (the plain twin beside the SSE and AVX2
// levels), beside libmpg123 decoding the same bytes from memory.
//
// The whole module as a chain runs it: the file reader of zb2_audio_io.so
// feeding the decoder of zb2_audio_mp3.so (at the level it chooses at
// start-up), both created by class ID through the framework, their packets
// pulled from the decoder's output pin as fast as it makes them (no
// endpoint); beside it libmpg123 reads and decodes the same file from disk.
// The framework's configuration is written at start by zb2_register into a
// temporary folder that also stands in for the home.
//
// Each benchmark is a pair: every iteration decodes the input once with ours
// and once with the reference, by turns, so both meet the same moments of a
// noisy machine. Figures are seconds of audio decoded per second (x real
// time) and the ratio of ours to the reference's; the table at the end gives
// the medians of the repetitions (5 unless asked otherwise), which are
// interleaved at random across the pairs.
#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Mp3Fixtures.h"
#include "audio/sources/io/IFileReader.h"
#include "audio/sources/mp3/Mp3Decoder.h"
#include "audio/sources/mp3/MpegDecoder.h"
#include "audio/sources/mp3/MpegFrameHeader.h"
#include "audio/sources/mp3/XingHeader.h"
#include "audio/system/contract/IAudioSystem.h"
#include "framework/foundation/QorClient.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

namespace {

struct InputKind {
  const char* key;  // in the benchmarks' names
  const char* title;
  const char* file;
  const char* encoder;
};

const InputKind kInputs[] = {
    {"l3_128", "layer III 128 kbit/s", "bench_128_joint", "lame --quiet -b 128 -m j --resample 44.1"},
    {"l3_320", "layer III 320 kbit/s", "bench_320_joint", "lame --quiet -b 320 -m j --resample 44.1"},
    {"l2_192", "layer II 192 kbit/s", "bench_l2_192_joint", "twolame --quiet -b 192 -m j"},
};
constexpr double kSeconds = 30.0;

struct Input {
  std::string path;
  std::vector<uint8_t> bytes;
  std::vector<std::pair<size_t, size_t>> frames;  // offset, bytes from there to the end
  double seconds = 0;
};

Input MakeInput(const InputKind& kind) {
  Input in;
  in.path = Mp3MakeFile(kind.file, 44100, 2, kind.encoder, kSeconds);
  in.bytes = Mp3ReadFile(in.path);
  size_t at = 0;
  uint32_t reference = 0;
  for (;;) {
    MpegFrameHeader h;
    int64_t found = MpegFindFrame(in.bytes.data(), in.bytes.size(), at, reference, &h);
    if (found == kNoFrameFound) break;
    reference = MpegFrameHeader::WordAt(in.bytes.data() + found);
    at = size_t(found) + size_t(h.FrameLength());
    // lame's Info frame at the start is metadata: neither decoder plays it.
    if (in.frames.empty() && at <= in.bytes.size()) {
      std::vector<uint8_t> head(in.bytes.begin() + found, in.bytes.begin() + long(at));
      head.resize(XingHeader::kProbeBytes, 0);
      XingHeader tag;
      if (tag.Parse(head.data(), head.size())) continue;
    }
    in.frames.emplace_back(size_t(found), in.bytes.size() - size_t(found));
    in.seconds += h.DurationMs() / 1000.0;
  }
  return in;
}

const Input& GetInput(int index) {
  static std::map<int, Input> inputs;
  auto it = inputs.find(index);
  if (it == inputs.end()) it = inputs.emplace(index, MakeInput(kInputs[index])).first;
  return it->second;
}

// One decoding of the whole input by the core, frame by frame.
void DecodeCore(MpegDecoder& decoder, const Input& in, std::vector<int16_t>& pcm) {
  decoder.Reset();
  for (const auto& f : in.frames) decoder.DecodeFrame(in.bytes.data() + f.first, f.second, pcm.data(), false);
  benchmark::DoNotOptimize(pcm.data());
}

// libmpg123 as the reference decodes: 16-bit output of the inputs' format,
// without gapless trimming.
mpg123_handle* NewReference() {
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  mpg123_format_none(mh);
  mpg123_format(mh, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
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

// One decoding of the input's bytes from memory by libmpg123.
void DecodeReference(mpg123_handle* mh, const Input& in, std::vector<unsigned char>& out) {
  mpg123_open_feed(mh);
  mpg123_feed(mh, in.bytes.data(), in.bytes.size());
  ReadToEnd(mh, out);
}

// One reading and decoding of the input's file by libmpg123.
bool DecodeReferenceFile(mpg123_handle* mh, const Input& in, std::vector<unsigned char>& out) {
  if (mpg123_open(mh, in.path.c_str()) != MPG123_OK) return false;
  ReadToEnd(mh, out);
  return true;
}

// How a pair is timed: processor time for the core and libmpg123 from
// memory (one thread each, so a busy machine does not stretch them); wall
// time for the module and libmpg123 reading the file, since the file
// reader's read-ahead thread may work beside the thread measured.
enum class Timing { kProcessor, kWall };

double Now(Timing timing) {
  if (timing == Timing::kProcessor) return double(std::clock()) / CLOCKS_PER_SEC;
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Ours and the reference by turns, each iteration one decoding of the input
// by each, so both meet the same moments of a noisy machine; the counters
// give each side's speed (seconds of audio per second) and their ratio.
// `ours` and `reference` answer false when they could not run.
template <class Ours, class Reference>
void Paired(benchmark::State& state, double seconds, Timing timing, Ours ours, Reference reference) {
  double oursTime = 0, referenceTime = 0;
  for (auto _ : state) {
    const double t0 = Now(timing);
    if (!ours()) {
      state.SkipWithError("ours did not run");
      return;
    }
    const double t1 = Now(timing);
    if (!reference()) {
      state.SkipWithError("the reference did not run");
      return;
    }
    const double t2 = Now(timing);
    oursTime += t1 - t0;
    referenceTime += t2 - t1;
    state.SetIterationTime(t2 - t0);
  }
  const double audio = seconds * double(state.iterations());
  if (oursTime <= 0 || referenceTime <= 0) return;
  state.counters["ours_x"] = audio / oursTime;
  state.counters["mpg123_x"] = audio / referenceTime;
  state.counters["ratio"] = referenceTime / oursTime;
}

void Core(benchmark::State& state, int input, MpegFastPath level) {
  const Input& in = GetInput(input);
  auto decoder = std::make_unique<MpegDecoder>(level);
  std::vector<int16_t> pcm(MpegDecoder::kMaxSamples);
  mpg123_handle* mh = NewReference();
  std::vector<unsigned char> out(1 << 16);
  Paired(
      state, in.seconds, Timing::kProcessor,
      [&] {
        DecodeCore(*decoder, in, pcm);
        return true;
      },
      [&] {
        DecodeReference(mh, in, out);
        return true;
      });
  mpg123_delete(mh);
}

// A file reader and a decoder connected over one file on the framework's
// chain, probed once as the chain builds, with 16-bit output chosen.
class ModuleRig {
 public:
  ModuleRig(const std::string& path, IAudioChain* chain) { m_ready = Setup(path, chain); }
  ~ModuleRig() {
    if (m_decoder) m_decoder->StateChange(kStateStopped);
    if (m_reader) m_reader->StateChange(kStateStopped);
    if (m_decoder) m_decoder->Release();
    if (m_reader) m_reader->Release();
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
  bool Setup(const std::string& path, IAudioChain* chain) {
    if (QorClient::CreateInstance(CLSID_FileReader, IID_StreamReader, reinterpret_cast<void**>(&m_reader), nullptr) !=
        0)
      return Fail("no file reader");
    if (QorClient::CreateInstance(CLSID_VellaphonMP3, IID_AudioModule, reinterpret_cast<void**>(&m_decoder), nullptr) !=
        0)
      return Fail("no decoder");
    if (m_reader->Open(testsupport::Wide("file://" + path).Data()) != 0) return Fail("Open failed");
    IAudioOutputPin* upstream = nullptr;
    IAudioInputPin* input = nullptr;
    m_reader->GetOutput(&upstream, 0);
    m_decoder->GetInput(&input, 0);
    m_decoder->GetOutput(&m_output, 0);
    if (!upstream || !input || !m_output || input->Connect(upstream) != 0) return Fail("pins did not connect");
    upstream->Connect(input);
    m_reader->SetChain(chain);
    m_decoder->SetChain(chain);
    // Format detection once, as the chain builds: the probe, then 16-bit
    // output chosen (the reference decodes to 16-bit as well).
    m_reader->StateChange(kStateFormatDetection);
    m_decoder->StateChange(kStateFormatDetection);
    uint32_t s1 = 0, s2 = 0;
    if (input->CanHandle(upstream, &s1, &s2) != 0 || s1 != 80) return Fail("the decoder refused the file");
    m_decoder->StateChange(kStateStopped);
    m_reader->StateChange(kStateStopped);
    AudioFormatList formats;
    if (m_output->GetFormats(&formats) != 0 || formats.Count() != 2) return Fail("no output formats");
    int rc = m_output->SetFormat(formats[0]);
    for (int i = 0; i < formats.Count(); ++i) formats[i]->Release();
    if (rc != 0) return Fail("SetFormat failed");
    return true;
  }

  bool m_ready = false;
  std::string m_error;
  IStreamReader* m_reader = nullptr;
  IAudioModule* m_decoder = nullptr;
  IAudioOutputPin* m_output = nullptr;
};

// The framework bound to a configuration of ioworks, the audio system, the
// file reader's and the decoder's libraries, and one chain that is never
// built (the modules are driven here as the chain would drive them).
class Framework {
 public:
  Framework() { m_ready = Setup(); }
  ~Framework() {
    m_rigs.clear();
    if (m_chain) m_chain->Release();
    if (m_system) m_system->Release();
    if (m_bound) QorClient::Detach();
  }
  Framework(const Framework&) = delete;
  Framework& operator=(const Framework&) = delete;
  bool Ready() const { return m_ready; }
  const std::string& Error() const { return m_error; }
  // The reader and decoder over one input's file, made on first use.
  ModuleRig& Rig(int input, const std::string& path) {
    std::unique_ptr<ModuleRig>& rig = m_rigs[input];
    if (!rig) rig = std::make_unique<ModuleRig>(path, m_chain);
    return *rig;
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
    return true;
  }

  testsupport::ScopedHome m_home;  // the configuration, registry store and preferences
  bool m_ready = false;
  bool m_bound = false;
  std::string m_error;
  IAudioSystem* m_system = nullptr;
  IAudioChain* m_chain = nullptr;
  std::map<int, std::unique_ptr<ModuleRig>> m_rigs;
};

Framework* g_framework = nullptr;

void Module(benchmark::State& state, int input) {
  const Input& in = GetInput(input);
  if (!g_framework || !g_framework->Ready()) {
    state.SkipWithError(g_framework ? g_framework->Error().c_str() : "no framework");
    return;
  }
  ModuleRig& rig = g_framework->Rig(input, in.path);
  if (!rig.Ready()) {
    state.SkipWithError(rig.Error().c_str());
    return;
  }
  const int frames = int(in.frames.size());
  mpg123_handle* mh = NewReference();
  std::vector<unsigned char> out(1 << 16);
  Paired(
      state, in.seconds, Timing::kWall, [&] { return rig.Play() == frames; },
      [&] { return DecodeReferenceFile(mh, in, out); });
  mpg123_delete(mh);
}

std::string Name(const char* what, int input, const char* level = nullptr) {
  std::string name = std::string(what) + "/" + kInputs[input].key;
  if (level) name += std::string("/") + level;
  return name;
}

void RegisterAll() {
  for (int i = 0; i < int(std::size(kInputs)); ++i) {
    for (MpegFastPath level : {MpegFastPath::Plain, MpegFastPath::Sse, MpegFastPath::Avx2}) {
      if (!MpegFastPathRuns(level)) continue;
      benchmark::RegisterBenchmark(Name("Core", i, MpegFastPathName(level)).c_str(), Core, i, level)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime();
    }
    benchmark::RegisterBenchmark(Name("Module", i).c_str(), Module, i)->Unit(benchmark::kMillisecond)->UseManualTime();
  }
}

// Keeps each pair's counters: the medians of its repetitions when there are
// several, else its one run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Figures {
    double ours = 0, reference = 0, ratio = 0;
  };
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const bool aggregate = r.run_type == Run::RT_Aggregate;
      if (aggregate && r.aggregate_name != "median") continue;
      auto counter = [&](const char* name) {
        auto it = r.counters.find(name);
        return it == r.counters.end() ? 0.0 : it->second.value;
      };
      const std::string name = r.run_name.function_name;  // without "/manual_time"
      Figures& f = aggregate ? m_median[name] : m_single[name];
      f = {counter("ours_x"), counter("mpg123_x"), counter("ratio")};
    }
    ConsoleReporter::ReportRuns(runs);
  }
  Figures Of(const std::string& name) const {
    auto it = m_median.find(name);
    if (it != m_median.end()) return it->second;
    it = m_single.find(name);
    return it != m_single.end() ? it->second : Figures();
  }

 private:
  std::map<std::string, Figures> m_median, m_single;
};

void PrintPair(const RatioReporter& reporter, const std::string& name, const char* reference) {
  const RatioReporter::Figures f = reporter.Of(name);
  if (f.ratio <= 0) return;
  std::printf("  %-18s %8.1f x real time   %-27s %8.1f x real time   ratio %.2f\n", name.c_str(), f.ours, reference,
              f.reference, f.ratio);
}

void PrintRatios(const RatioReporter& reporter) {
  std::printf("\nOurs beside libmpg123, 16-bit output (medians of the repetitions; ratio = our speed / its):\n");
  for (int i = 0; i < int(std::size(kInputs)); ++i) {
    std::printf("%s\n", kInputs[i].title);
    for (MpegFastPath level : {MpegFastPath::Plain, MpegFastPath::Sse, MpegFastPath::Avx2})
      if (MpegFastPathRuns(level))
        PrintPair(reporter, Name("Core", i, MpegFastPathName(level)), "libmpg123 from memory");
    PrintPair(reporter, Name("Module", i), "libmpg123 reading the file");
  }
  std::printf("The module runs the %s level.\n", MpegFastPathName(MpegDefaultFastPath()));
}

bool Given(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Several repetitions, interleaved, unless the command line says otherwise.
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=5", aggregates = "--benchmark_report_aggregates_only=true",
              interleave = "--benchmark_enable_random_interleaving=true";
  if (!Given(argc, argv, "--benchmark_repetitions")) {
    args.push_back(repetitions.data());
    args.push_back(aggregates.data());
    if (!Given(argc, argv, "--benchmark_enable_random_interleaving")) args.push_back(interleave.data());
  }
  int count = int(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  RegisterAll();
  RatioReporter reporter;
  {
    Framework framework;
    g_framework = &framework;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_framework = nullptr;
  }
  PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
