#include "audio/sources/ogg/tests/OggFuzz.h"

#include <string>

#include "audio/sources/ogg/IOggVorbisDecoder.h"
#include "framework/foundation/QorClient.h"
#include "testsupport/audio/MemoryStreamReader.h"

namespace {

constexpr int kMaxPackets = 64;
// What the decoder's packets hold at most.
constexpr uint32_t kPacketCapacity = 1024;

template <class I>
I* Face(IAudioModule* module, const Guid& iid) {
  void* face = nullptr;
  module->QueryInterface(iid, &face, false, nullptr);
  return static_cast<I*>(face);
}

// Comments, bit rates and times, as a player's info display asks them.
void ReadProperties(IModuleSettings* settings) {
  if (!settings) return;
  TString<unsigned short> text;
  int32_t number = 0;
  for (const char16_t* name : {u"title", u"artist", u"album", u"vendor", u"comment", u"nonsense"})
    settings->GetString(W(name), &text);
  for (const char16_t* name : {u"instantbitrate", u"averagebitrate", u"isvbr", u"totaltime", u"decodetime"})
    settings->GetInt(W(name), &number);
}

}  // namespace

int OggFuzzRun(IAudioChain* chain, const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t shape = data[0];
  const double seekTime = 0.01 * (data[1] | data[2] << 8);
  const int seekAfter = data[3];
  QorPtr<testsupport::MemoryStreamReader> reader(
      testsupport::MemoryStreamReader::Make(std::string(reinterpret_cast<const char*>(data) + 4, size - 4)));
  reader->knowsLength = shape & 2;
  reader->packetBytes = testsupport::MemoryStreamReader::PacketSizeOf(shape >> 3);
  IAudioModule* made = nullptr;
  if (QorClient::CreateInstance(CLSID_OggVorbisDecoder, IID_AudioModule, reinterpret_cast<void**>(&made), nullptr) < 0)
    return 0;
  QorPtr<IAudioModule> decoder(made);
  IAudioOutputPin* upstream = nullptr;
  IAudioInputPin* input = nullptr;
  IAudioOutputPin* output = nullptr;
  reader->GetOutput(&upstream, 0);
  decoder->GetInput(&input, 0);
  decoder->GetOutput(&output, 0);
  IModuleSettings* settings = Face<IModuleSettings>(decoder.Get(), IID_ModuleSettings);

  // As a chain builds and starts it: the probe, the reader rewound (a
  // network stream's reader keeps its history for that, however little else
  // it can seek), the format chosen (the float form of the one offered, in a
  // chain's float mode).
  uint32_t s1 = 0, s2 = 0;
  decoder->StateChange(kStateFormatDetection);
  input->CanHandle(upstream, &s1, &s2);
  decoder->StateChange(kStateStopped);
  reader->SeekTo(0);
  reader->seekable = shape & 4;
  input->Connect(upstream);
  AudioFormatList formats;
  output->GetFormats(&formats);
  output->Connect(nullptr);
  if (formats.Count() > 0 && formats[0]) {
    AudioFormat* f = formats[0];
    AudioFormat* chosen = shape & 1 ? AudioFormat::CreatePcm(f->sampleRate, f->channels, 32, SampleCoding::kFloat) : f;
    if (chosen) output->SetFormat(chosen);
    if (chosen && chosen != f) chosen->Release();
  }
  for (AudioFormat* f : formats)
    if (f) f->Release();
  decoder->SetChain(chain);
  int packets = 0;
  if (decoder->StateChange(kStatePlaying) >= 0) {
    AudioPacket* packet = nullptr;
    bool last = false;
    for (int n = 0; n < kMaxPackets && output->GetPacket(&packet) >= 0; ++n) {
      if (last) __builtin_trap();  // nothing after the last packet
      ++packets;
      const AudioFormat* f = packet->format;
      const uint32_t frame = f && f->channels > 0 ? uint32_t(f->channels) * uint32_t(f->bitsPerSample / 8) : 0;
      if (packet->dataSize > kPacketCapacity || (frame && packet->dataSize % frame != 0)) __builtin_trap();
      last = (packet->flags & kPacketLast) != 0;
      if (n == seekAfter) {
        decoder->Seek(seekTime, 0, true);
        last = false;  // a stream sought back into has a last packet again
      }
      if (n % 16 == 0) ReadProperties(settings);
    }
    StorePacket(&packet, nullptr);
  }
  ReadProperties(settings);
  decoder->StateChange(kStateStopped);
  decoder->SetChain(nullptr);
  return packets;
}
