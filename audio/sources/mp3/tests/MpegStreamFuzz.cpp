#include "audio/sources/mp3/tests/MpegStreamFuzz.h"

#include <string>

#include "audio/filters/id3/IID3Filter.h"
#include "audio/sources/mp3/MpegStream.h"
#include "framework/foundation/QorClient.h"
#include "testsupport/audio/MemoryStreamReader.h"

namespace {

// At most this many frames an input, and so many seeks and rewinds.
constexpr int kMaxSteps = 400;
constexpr int kMaxMoves = 6;

// The module whose output pin stands upstream of the stream: the reader, or the tag filter over it.
struct Upstream {
  QorPtr<testsupport::MemoryStreamReader> reader;
  QorPtr<IAudioModule> filter;
  IAudioOutputPin* pin = nullptr;
};

bool Connect(Upstream* u, bool throughFilter) {
  if (u->reader->GetOutput(&u->pin, 0) < 0 || !u->pin) return false;
  if (!throughFilter) return true;
  IAudioModule* filter = nullptr;
  if (QorClient::CreateInstance(CLSID_ID3Filter, IID_AudioModule, reinterpret_cast<void**>(&filter), nullptr) < 0 ||
      !filter)
    return false;
  u->filter = QorPtr<IAudioModule>(filter);
  IAudioInputPin* in = nullptr;
  if (filter->GetInput(&in, 0) < 0 || !in) return false;
  uint32_t s1 = 0, s2 = 0;
  // As a chain offers the reader's stream to the filter, then takes it.
  filter->StateChange(kStateFormatDetection);
  in->CanHandle(u->pin, &s1, &s2);
  filter->StateChange(kStateStopped);
  in->Connect(u->pin);
  void* reader = nullptr;
  if (filter->QueryInterface(IID_StreamReader, &reader, false, nullptr) >= 0 && reader)
    static_cast<IStreamReader*>(reader)->SeekTo(0);
  filter->StateChange(kStatePlaying);
  IAudioOutputPin* out = nullptr;
  if (filter->GetOutput(&out, 0) < 0 || !out) return false;
  u->pin = out;
  return true;
}

// The frame the stream holds is the one its header describes, within the buffer.
void CheckFrame(const MpegStream& stream) {
  const MpegFrameHeader& h = stream.Header();
  if (stream.FrameSize() < 4 || stream.FrameSize() > MpegStream::kMaxFrame) __builtin_trap();
  if (stream.FrameSize() > static_cast<size_t>(h.FrameLength())) __builtin_trap();
  MpegFrameHeader again;
  if (!again.Parse(MpegFrameHeader::WordAt(stream.Frame()))) __builtin_trap();
  if (again.layer != h.layer || again.SampleRate() != h.SampleRate() || again.channels != h.channels ||
      again.FrameLength() != h.FrameLength())
    __builtin_trap();
}

}  // namespace

int MpegStreamFuzzRun(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint8_t shape = data[0], moves = data[1];
  const double seekMs = 10.0 * (data[2] | data[3] << 8);
  const int64_t limits[] = {0, 16, 4096, 0x40000};
  const int64_t limit = limits[data[4] % 4];
  Upstream u;
  u.reader = QorPtr<testsupport::MemoryStreamReader>(
      testsupport::MemoryStreamReader::Make(std::string(reinterpret_cast<const char*>(data) + 5, size - 5)));
  u.reader->knowsLength = shape & 2;
  u.reader->packetBytes = testsupport::MemoryStreamReader::PacketSizeOf(shape >> 3);
  if (!Connect(&u, shape & 1)) return 0;
  // The filter takes the stream's first packets while a chain probes and is
  // then put back at its start, which any reader does (a network stream's
  // reader keeps its history for that); from then on the reader seeks or not.
  u.reader->seekable = shape & 4;

  PacketByteSource source(u.pin);
  MpegStream stream(&source);
  stream.ProbeXing();
  int seeks = 0, step = 0;
  for (; step < kMaxSteps; ++step) {
    if (stream.ReadHeader(limit) != kStreamOk) break;
    CheckFrame(stream);
    stream.AverageKbps();
    stream.IsVbr();
    // Every eighth frame, one of four moves, as the byte of moves gives them in turn.
    if (step % 8 != 7) continue;
    switch ((moves >> (2 * ((step / 8) % 4))) & 3) {
      case 1:  // the decoder rejected the frame: the search resumes inside it
        stream.RewindAfterHeader();
        stream.ForgetHeaders();
        break;
      case 2:
        if (seeks++ < kMaxMoves) stream.SeekToTime(seekMs);
        break;
      case 3:
        if (seeks++ < kMaxMoves) {
          stream.TotalTimeMs();
          stream.RewindToStart();
        }
        break;
      default:
        stream.TotalTimeMs();
        break;
    }
  }
  return step;
}
