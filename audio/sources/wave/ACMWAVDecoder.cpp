#include "audio/sources/wave/ACMWAVDecoder.h"

#include <cstring>
#include <new>

namespace {

const ModuleInfo kInfo = {u"ACMWAVDecoder", u"Windows ACM WAV Decoder", u"Copyright (c) Team Zimbrel", 1.0};

const char* const kWaveDecoderTexts[kWaveDecoderErrorCount] = {
#define ZB_WAVEDECODER_ERROR_TEXT(name, text) text,
    ZB_WAVEDECODER_ERRORS(ZB_WAVEDECODER_ERROR_TEXT)
#undef ZB_WAVEDECODER_ERROR_TEXT
};

// The PCM a packet holds at most; a compressed block that makes more is
// converted whole (see OpenConverter).
constexpr uint32_t kPacketBytes = 1024;
constexpr double kWarmUpSeconds = 2.0;
constexpr int32_t kBitsPerByte = 8;
const char16_t kTypeDescription[] = u"WAVE PCM Audio Files";

int AppendType(FileTypeList* list, const char16_t* pattern) {
  FileTypeEntry* e = list->AppendNew();
  if (!e) return kErrOutOfMemory;
  e->pattern.AssignW(W(pattern));
  e->description.AssignW(W(kTypeDescription));
  return kOk;
}

int NoValue(ACMWAVDecoder&, PropertyValue&) { return kErrNotFound; }

}  // namespace

IAudioModule* CreateACMWAVDecoder() { return new (std::nothrow) ACMWAVDecoder; }

ACMWAVDecoder::ACMWAVDecoder() : DecoderModule(kInfo) {
  int base = RegisterErrorSet(m_core.errors, "WaveDecoder", kWaveDecoderTexts, kWaveDecoderErrorCount);
  if (base < 0) m_notAWave = base - kWaveNotAWaveFile;
}

ACMWAVDecoder::~ACMWAVDecoder() { CloseWave(); }

// Opening -----------------------------------------------------------------------

// The open of a probe (scan) and of playback share the header steps; a scan
// then closes again, which puts the reader back at the start. Playback goes
// on to the converter and its buffers, makes the data chunk the limit of
// every read and seek, and seeks to time 0.
bool ACMWAVDecoder::OpenWave(OpenMode mode) {
  CloseWave();
  m_io.SetPin(m_probe ? m_probe : m_upstream);
  m_dataSize = kUnknownSize;
  m_io.Unlimit();
  if (!OpenHeader() || !MakeOutputFormat()) {
    CloseWave();
    return false;
  }
  if (mode == OpenMode::kScan) {
    CloseWave();
    return true;
  }
  if (!OpenConverter()) {
    CloseWave();
    return false;
  }
  m_ratioUsed = m_ratioMade = 0;
  m_held = 0;
  m_lastUsed = uint32_t(m_sourceBuffer.size());
  m_dataSize = m_header.dataSize;
  m_io.Limit(m_header.dataPosition, m_header.dataSize);
  m_outputBytes = 0;
  // The first packet restarts the converter and carries flag 4 with flag 1.
  SeekToByte(0);
  return true;
}

bool ACMWAVDecoder::OpenHeader() {
  m_riff.reset(new (std::nothrow) platform::RiffFile(&m_io));
  if (!m_riff || !m_riff->Open()) return false;
  if (!ReadWaveHeader(*m_riff, &m_header)) return false;
  const uint64_t byteRate = m_header.format.avgBytesPerSec;
  m_totalTime = byteRate ? double(uint64_t(m_header.dataSize)) / double(byteRate) : 0.0;
  return true;
}

bool ACMWAVDecoder::MakeOutputFormat() {
  if (!platform::SuggestPcmFormat(m_header.format, &m_outputWave)) return false;
  const int32_t bits = m_outputWave.bitsPerSample;
  AudioFormat* format = AudioFormat::CreatePcm(int32_t(m_outputWave.samplesPerSec), m_outputWave.channels, bits,
                                               bits != 8 ? SampleCoding::kSigned : SampleCoding::kUnsigned);
  if (!format) return false;
  StoreFormat(&m_format, format);
  format->Release();
  return true;
}

// The source buffer holds the whole blocks that make at most 1024 bytes of
// PCM (at least one block); the output buffer what they make. For PCM,
// A-law, mu-law and float that is 1024 bytes; an ADPCM block can make more,
// and is converted whole rather than never.
bool ACMWAVDecoder::OpenConverter() {
  m_converter = platform::WaveConverter::Open(m_header.format, m_outputWave);
  if (!m_converter) return false;
  const uint32_t source = m_converter->SourceSizeFor(kPacketBytes);
  const uint32_t output = m_converter->OutputSizeFor(source);
  m_sourceBuffer.assign(source, 0);
  m_outputBuffer.assign(output > kPacketBytes ? output : kPacketBytes, 0);
  return true;
}

void ACMWAVDecoder::CloseWave() {
  m_converter.reset();
  m_sourceBuffer.clear();
  m_outputBuffer.clear();
  m_held = 0;
  if (m_riff) m_riff->Close();
  m_riff.reset();
  m_io.ReleasePacket();
  m_io.Unlimit();
}

// The pins ----------------------------------------------------------------------

int ACMWAVDecoder::Probe(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) {
  m_probe = upstream;
  if (OpenWave(OpenMode::kScan)) {
    *s1 = 80;
    *s2 = 50;
  }
  return kOk;
}

// One conversion per packet, in steps: the source buffer refilled from the
// walker (Refill), the conversion, the unused source bytes moved to the
// front, and the packet handed out (HandOut). Once the packet flagged last
// has gone out, the stream has ended: no further packet.
int ACMWAVDecoder::OutputGetPacket(AudioPacket** holder) {
  LockGuard guard(m_core.lock);
  if (!m_converter || !m_riff) return kErrNotInitialized;
  if (m_sent & kSentLast) return MediaSystemError(kMsNoMorePackets);
  uint32_t flags = platform::kWaveConvertBlockAlign;
  if (m_afterSeek) flags |= platform::kWaveConvertStart;
  const bool afterSeek = m_afterSeek;
  m_afterSeek = false;
  int rc = Refill(&flags);
  if (rc < 0) {
    m_afterSeek = afterSeek;
    return rc;
  }
  uint32_t used = 0, made = 0;
  if (!m_converter->Convert(m_sourceBuffer.data(), m_held, m_outputBuffer.data(), uint32_t(m_outputBuffer.size()),
                            flags, &used, &made))
    return kErrUnknown;
  if (made > 0) {
    m_ratioUsed = used;
    m_ratioMade = made;
  }
  std::memmove(m_sourceBuffer.data(), m_sourceBuffer.data() + used, m_held - used);
  m_held -= used;
  m_lastUsed = used;
  return HandOut(holder, made, flags);
}

// Appends to the held source bytes what the last conversion took (all the
// free space when it took nothing); a short read is the end of the data.
int ACMWAVDecoder::Refill(uint32_t* flags) {
  const uint32_t free = uint32_t(m_sourceBuffer.size()) - m_held;
  const uint32_t want = m_lastUsed && m_lastUsed < free ? m_lastUsed : free;
  int64_t got = m_riff->Read(m_sourceBuffer.data() + m_held, want);
  if (got < 0) return kErrUnknown;
  m_held += uint32_t(got);
  if (uint32_t(got) < want) *flags |= platform::kWaveConvertEnd;
  return kOk;
}

int ACMWAVDecoder::HandOut(AudioPacket** holder, uint32_t made, uint32_t flags) {
  if (!m_core.allocator) return kErrOutOfMemory;
  AudioPacket* packet = nullptr;
  int rc = m_core.allocator->Allocate(&packet, made);
  if (rc < 0 || !packet) return rc < 0 ? rc : kErrOutOfMemory;
  if (made) std::memcpy(packet->data, m_outputBuffer.data(), made);
  const double byteRate = double(m_outputWave.avgBytesPerSec);
  packet->dataSize = made;
  packet->start = double(m_outputBytes) / byteRate;
  packet->length = double(made) / byteRate;
  packet->flags = 0;
  if (!(m_sent & kSentFirst)) packet->flags |= kPacketFirst;
  if ((flags & platform::kWaveConvertEnd) && !(m_sent & kSentLast)) packet->flags |= kPacketLast;
  if (flags & platform::kWaveConvertStart) packet->flags |= kPacketAfterSeek;
  m_sent |= kSentFirst | ((packet->flags & kPacketLast) ? uint32_t(kSentLast) : 0u);
  packet->streamId = m_io.StreamId();
  packet->instanceId = m_io.InstanceId();
  StoreFormat(&packet->format, m_format);
  AudioPacket* old = *holder;
  *holder = packet;  // the allocation's count is the holder's
  if (old) old->Release();
  m_outputBytes += made;
  return kOk;
}

// States and seeking ------------------------------------------------------------

int ACMWAVDecoder::StateChange(int32_t state) {
  LockGuard guard(m_core.lock);
  const int32_t old = m_core.state;
  if (state == kStateStopped) {
    if (old != kStateStopped) CloseWave();
  } else if (old == kStateStopped) {
    m_sent = 0;
    m_probe = nullptr;
    if (!OpenWave(OpenMode::kPlayback)) return m_notAWave;
  }
  m_core.state = state;
  return kOk;
}

// The byte position of the time in the data chunk, on a block boundary; the
// output count restarts at the PCM those whole blocks make, so packet start
// times and "decodetime" stay in the output's own unit for every format.
int ACMWAVDecoder::Seek(double time, int32_t, bool) {
  LockGuard guard(m_core.lock);
  if (!m_converter || !m_riff) return MediaSystemError(kMsCannotSeek);
  double fraction = m_totalTime > 0.0 ? time / m_totalTime : 0.0;
  if (!(fraction > 0.0)) fraction = 0.0;
  if (fraction > 1.0) fraction = 1.0;
  uint64_t position = uint64_t(fraction * double(m_header.dataSize));
  const uint32_t block = m_header.format.blockAlign;
  position -= position % block;
  return SeekToByte(position);
}

int ACMWAVDecoder::SeekToByte(uint64_t position) {
  const int64_t target = int64_t(m_header.dataPosition) + int64_t(position);
  if (m_riff->Seek(target, platform::RiffOrigin::kStart) < 0) return MediaSystemError(kMsCannotSeek);
  const uint32_t block = m_header.format.blockAlign;
  m_outputBytes = position / block * m_converter->OutputSizeFor(block);
  m_held = 0;
  m_lastUsed = 0;
  m_afterSeek = true;
  // A stream sought back into after its end has a last packet again.
  m_sent &= ~uint32_t(kSentLast);
  return kOk;
}

// Properties --------------------------------------------------------------------

const PropertyRow<ACMWAVDecoder> ACMWAVDecoder::kRows[] = {
    ZB_MODULE_INFO_ROWS(ACMWAVDecoder, kModuleInfoHelp),
    {kPropModuleInfo | kPropDouble, u"warmuptime",
     u"the approximate amount of time that it takes this module to become ready to play from being stopped",
     [](ACMWAVDecoder&, PropertyValue& v) -> int {
       v.real = kWarmUpSeconds;
       return kOk;
     }},
    {kPropString, u"format", u"the audio format that is currently being decoded",
     [](ACMWAVDecoder&, PropertyValue& v) -> int { return v.textOut->Assign(W(u"WAVE PCM")) ? kOk : kErrOutOfMemory; }},
    {kPropPlaybackOnly | kPropBuffer | kPropString, u"channelformat",
     u"the layout of the channels of the audio data that is currently being decoded - available only during playback",
     &NoValue},
    ZB_DECODER_PLAYBACK_ROWS(ACMWAVDecoder),
};

const PropertyTable<ACMWAVDecoder> ACMWAVDecoder::kProperties{kRows};

// The bit rate of the source bytes behind the last packet of PCM:
// source bytes taken × 8 ÷ the seconds of PCM they made. For every format
// the converter knows (all of fixed rate) that is the stored byte rate × 8.
int ACMWAVDecoder::InstantBitrate(PropertyValue& v) {
  v.integer =
      m_ratioMade == 0
          ? 0
          : int32_t(double(m_ratioUsed) * kBitsPerByte * double(m_outputWave.avgBytesPerSec) / double(m_ratioMade));
  return kOk;
}

int ACMWAVDecoder::AverageBitrate(PropertyValue& v) {
  v.integer = int32_t(int64_t(m_header.format.avgBytesPerSec) * kBitsPerByte);
  return kOk;
}

// Every stored format the converter knows has a fixed bit rate.
int ACMWAVDecoder::IsVbr(PropertyValue& v) {
  v.integer = 0;
  return kOk;
}

int ACMWAVDecoder::TotalTime(PropertyValue& v) {
  v.real = m_totalTime;
  return kOk;
}

int ACMWAVDecoder::TotalTimeIsEstimate(PropertyValue& v) {
  v.integer = 0;
  return kOk;
}

int ACMWAVDecoder::DecodeTime(PropertyValue& v) {
  v.real = m_outputWave.avgBytesPerSec ? double(m_outputBytes) / double(m_outputWave.avgBytesPerSec) : 0.0;
  return kOk;
}

int ACMWAVDecoder::GetFileTypes(FileTypeList* list) {
  if (!list) return kErrInvalidParameter;
  return AppendType(list, u"*.wav");
}

int ACMWAVDecoder::GetMimeTypes(FileTypeList* list) {
  if (!list) return kErrInvalidParameter;
  int rc = AppendType(list, u"audio/wav");
  return rc < 0 ? rc : AppendType(list, u"audio/x-wav");
}
