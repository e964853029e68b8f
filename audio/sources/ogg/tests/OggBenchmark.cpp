// Ogg Vorbis decoding speed through the module beside plain vorbisfile (the
// library path oggdec takes), on the same file in the same run: 30 s of
// 44.1 kHz stereo from oggenc. The module runs as a chain runs it: the file
// reader of zb2_audio_io.so feeding the decoder of zb2_audio_ogg.so, both
// created by class ID, 16-bit packets pulled from the decoder's output pin as
// fast as it makes them; vorbisfile reads and decodes the same file from
// disk with ov_read. x real time for each, then the ratio.
#include <benchmark/benchmark.h>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "audio/sources/io/IFileReader.h"
#include "audio/sources/ogg/IOggVorbisDecoder.h"
#include "audio/sources/ogg/tests/OggMedia.h"
#include "audio/system/contract/IAudioSystem.h"
#include "audio/system/modulebase/AudioModuleBase.h"
#include "framework/foundation/QorClient.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

namespace {

constexpr double kSeconds = 30.0;

const std::string& Path() {
  static const std::string path = OggMakeFile("bench", 44100, 2, kSeconds);
  return path;
}

void CountRealTime(benchmark::State& state) {
  state.counters["x_realtime"] = benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Vorbisfile(benchmark::State& state) {
  std::vector<char> buffer(4096);
  for (auto _ : state) {
    OggVorbis_File vf;
    if (ov_fopen(Path().c_str(), &vf) != 0) {
      state.SkipWithError("vorbisfile cannot open the file");
      return;
    }
    int link = 0;
    while (ov_read(&vf, buffer.data(), int(buffer.size()), 0, 2, 1, &link) > 0) benchmark::DoNotOptimize(buffer.data());
    ov_clear(&vf);
  }
  CountRealTime(state);
}

// The framework bound to a configuration of ioworks, the audio system and the
// reader's and decoder's libraries (written by zb2_register at start), and a
// reader and decoder connected as a chain would connect them.
class ModuleRig {
 public:
  ModuleRig() { m_ready = Setup(); }
  ~ModuleRig() {
    if (m_decoder) m_decoder->StateChange(kStateStopped);
    if (m_decoder) m_decoder->Release();
    if (m_reader) m_reader->Release();
    if (m_chain) m_chain->Release();
    if (m_system) m_system->Release();
    if (m_bound) QorClient::Detach();
  }
  bool Ready() const { return m_ready; }
  // One pass over the file from stopped; false when it did not end with the last packet.
  bool Play() {
    m_reader->SeekTo(0);
    if (m_decoder->StateChange(kStatePlaying) != 0) return false;
    AudioPacket* holder = nullptr;
    bool last = false;
    while (m_output->GetPacket(&holder) == 0) {
      benchmark::DoNotOptimize(holder->data);
      if ((last = (holder->flags & kPacketLast) != 0)) break;
    }
    StorePacket(&holder, nullptr);
    m_decoder->StateChange(kStateStopped);
    return last;
  }

 private:
  bool Setup() {
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    const std::string command = std::string("'") + ZB_REGISTER_EXE + "' --config-dir '" + m_home.dir + "' '" +
                                ZB_IOWORKS_SO + "' '" + ZB_AUDIOSYS_SO + "' '" + ZB_AUDIO_IO_SO + "' '" +
                                ZB_AUDIO_OGG_SO + "' >/dev/null";
    if (OggRun(command) != 0) return false;
    setenv("QOR_LIBRARY_PATH", (m_home / "qorlib.conf").c_str(), 1);
    if (!(m_bound = QorClient::Attach(nullptr, nullptr))) return false;
    if (QorClient::CreateInstance(CLSID_AudioSystem, IID_AudioSystem, reinterpret_cast<void**>(&m_system), nullptr))
      return false;
    if (!(m_chain = m_system->CreateChain(false))) return false;
    if (QorClient::CreateInstance(CLSID_FileReader, IID_StreamReader, reinterpret_cast<void**>(&m_reader), nullptr) ||
        QorClient::CreateInstance(CLSID_OggVorbisDecoder, IID_AudioModule, reinterpret_cast<void**>(&m_decoder),
                                  nullptr))
      return false;
    if (m_reader->Open(testsupport::Wide("file://" + Path()).Data()) != 0) return false;
    IAudioOutputPin* upstream = nullptr;
    IAudioInputPin* input = nullptr;
    m_reader->GetOutput(&upstream, 0);
    m_decoder->GetInput(&input, 0);
    m_decoder->GetOutput(&m_output, 0);
    m_reader->SetChain(m_chain);
    m_decoder->SetChain(m_chain);
    uint32_t s1 = 0, s2 = 0;
    if (input->CanHandle(upstream, &s1, &s2) != 0 || s1 != 100 || input->Connect(upstream) != 0) return false;
    AudioFormatList formats;
    if (m_output->GetFormats(&formats) != 0 || formats.Count() != 1) return false;
    const int rc = m_output->SetFormat(formats[0]);
    formats[0]->Release();
    return rc == 0;
  }

  testsupport::ScopedHome m_home;
  bool m_ready = false;
  bool m_bound = false;
  IAudioSystem* m_system = nullptr;
  IAudioChain* m_chain = nullptr;
  IStreamReader* m_reader = nullptr;
  IAudioModule* m_decoder = nullptr;
  IAudioOutputPin* m_output = nullptr;
};

ModuleRig* g_rig = nullptr;

void BM_ModuleWithFileReader(benchmark::State& state) {
  if (!g_rig || !g_rig->Ready()) {
    state.SkipWithError("the framework or the modules could not be had");
    return;
  }
  for (auto _ : state)
    if (!g_rig->Play()) {
      state.SkipWithError("the stream did not end with its last packet");
      break;
    }
  CountRealTime(state);
}

BENCHMARK(BM_ModuleWithFileReader)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Vorbisfile)->Unit(benchmark::kMillisecond)->UseRealTime();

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
  RatioReporter reporter;
  {
    ModuleRig rig;
    g_rig = &rig;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_rig = nullptr;
  }
  const double ours = reporter.speed["BM_ModuleWithFileReader"], ref = reporter.speed["BM_Vorbisfile"];
  if (ref > 0)
    std::printf("Ogg Vorbis module %8.1f x real time, vorbisfile %8.1f x real time, ratio %.2f\n", ours, ref,
                ours / ref);
  benchmark::Shutdown();
  return 0;
}
