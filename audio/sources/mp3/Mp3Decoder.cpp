#include "audio/sources/mp3/Mp3Decoder.h"

#include <new>

#include "framework/foundation/FormatW.h"

namespace {

const ModuleInfo kInfo = {u"VellaphonMP3", u"Vellaphon 4.9 MP3 Decoder", u"Copyright (c) Team Zimbrel", 1.0};

ErrorEntry kOwnErrors[] = {
    {"Vellaphon couldn't find any more MPEG headers; perhaps this file is corrupt", 0, 0, 0, "Vellaphon"},
};

constexpr int kBasicNoFormat = -13;
// Positions that do not start a valid header, passed at most while probing.
constexpr int64_t kProbeLimit = 0x40000;
// 1152 samples of two channels, 16-bit; twice that for float.
constexpr uint32_t kPacketBytes = 4608;

struct Row {
  uint32_t flags;
  const char16_t* name;
  const char16_t* help;
};
// The rows after the four module information rows, in listing order.
const Row kRows[] = {
    {0x33, u"warmuptime",
     u"the approximate amount of time that it takes this module to become ready to play from being stopped"},
    {0x01, u"format", u"the audio format that is currently being decoded"},
    {0xA1, u"album",
     u"the original album of the audio file that is currently being decoded - available only during playback"},
    {0xA1, u"author", u"the author of the audio file that is currently being decoded - available only during playback"},
    {0xA1, u"comment", u"a comment on the audio file that is currently being decoded - available only during playback"},
    {0xA1, u"genre", u"the genre of the audio file that is currently being decoded - available only during playback"},
    {0xA1, u"title", u"the title of the audio file that is currently being decoded - available only during playback"},
    {0xA1, u"year",
     u"the year of release of the audio file that is currently being decoded - available only during playback"},
    {0x82, u"instantbitrate",
     u"the bit rate of audio data that is being decoded right now - available only during playback"},
    {0x82, u"averagebitrate",
     u"the average bit rate of audio data that has been decoded so far - available only during playback"},
    {0x92, u"isvbr", u"whether this audio stream is fixed or variable bit rate - available only during playback"},
    {0x93, u"totaltime",
     u"the total length of the piece audio data that is currently being decoded - available only during playback"},
    {0x92, u"totaltimeisestimate", u"whether the total length is an estimate or not - available only during playback"},
    {0x83, u"decodetime", u"the amount of audio data that has been decoded so far - available only during playback"},
};

const char16_t* const kFileTypes[] = {u"*.mp3", u"*.mpa", u"*.mp1", u"*.mp2"};
const char16_t* const kMimeTypes[] = {u"audio/mp3",   u"audio/mpeg",   u"audio/mpg",
                                      u"audio/x-mp3", u"audio/x-mpeg", u"audio/x-mpg"};

int AppendTypes(FileTypeList* list, const char16_t* const* patterns, int count) {
  if (!list) return -9;
  for (int i = 0; i < count; ++i) {
    FileTypeEntry* e = list->AppendNew();
    if (!e) return -3;
    e->pattern.AssignW(W(patterns[i]));
    e->description.AssignW(W(u"MPEG Audio Files"));
  }
  return 0;
}

// Holds a lock for a scope.
class Locked {
 public:
  explicit Locked(CriticalSection& lock) : m_lock(lock) { m_lock.Enter(); }
  ~Locked() { m_lock.Leave(); }

 private:
  CriticalSection& m_lock;
};

}  // namespace

Mp3Decoder::Mp3Decoder() : AudioModule(kInfo, kHasInput | kHasOutput | kMakesPackets) {
  if (m_core.errors) {
    m_core.errors->RegisterSet(kOwnErrors, 1, "Vellaphon");
    ErrorSet* set = m_core.errors->FindSet("Vellaphon");
    if (set && set->base < 0) m_noMoreHeaders = set->base;
  }
}

Mp3Decoder::~Mp3Decoder() {
  CloseStream();
  if (m_format) m_format->Release();
}

void Mp3Decoder::OpenStream(IAudioOutputPin* upstream) {
  CloseStream();
  m_source.reset(new (std::nothrow) PacketByteSource(upstream));
  if (m_source) m_stream.reset(new (std::nothrow) MpegStream(m_source.get()));
  m_layer = -1;
  m_nextTime = 0;
  m_xingFound = m_stream && m_stream->ProbeXing();
}

void Mp3Decoder::CloseStream() {
  m_stream.reset();
  m_source.reset();
}

void Mp3Decoder::Notify() {
  m_callbacks.NotifyAll(m_core.chain, kNotifyFormatChanged, 0);
}

// Decoding the frame the stream has just read:
// 1. A packet wanted before downstream chose a format: -13.
// 2. A first frame, or one of another rate or channel count: a new format
//    (float when mode 2, else 16-bit) and event 5.
// 3. A frame of another layer than the decoder last saw: every history is
//    cleared (MpegDecoder does that itself on a change of layer).
// 4. Without a packet: a rejected frame rewinds to one byte after its header
//    and forgets the headers, so the search resumes inside it.
// 5. With a packet: one of 4608 bytes times the mode from the pool, then
//    start = next time, length = the frame's duration, flags 1 on the first.
//    A frame cut off by the end of the stream (-2) gives an empty last packet.
//    A layer III frame whose reservoir lacks earlier bytes (0) gives no packet.
int Mp3Decoder::DecodeFrame(AudioPacket** holder, bool* fatal) {
  if (fatal) *fatal = true;
  if (holder && m_mode == 0) return kBasicNoFormat;
  const MpegFrameHeader& h = m_stream->Header();
  if (!m_format || m_format->sampleRate != h.SampleRate() || m_format->channels != h.channels) {
    AudioFormat* format = AudioFormat::CreatePcm(h.SampleRate(), h.channels, m_mode == 2 ? 32 : 16, m_mode == 2);
    if (format) {
      if (m_format) m_format->Release();
      m_format = format;
      Notify();
    }
  }
  if (!m_decoder) {
    m_decoder.reset(new (std::nothrow) MpegDecoder(MpegDefaultFastPath()));
    if (!m_decoder) return -1;
  }
  if (h.layer != m_layer) {
    m_decoder->Reset();
    m_layer = h.layer;
  }
  m_lastLayer = h.layer;
  if (!holder) {
    int answer = m_decoder->DecodeFrame(m_stream->Frame(), m_stream->FrameSize(), nullptr, false);
    if (answer < 0) {
      m_stream->RewindAfterHeader();
      m_stream->ForgetHeaders();
    } else {
      ++m_frames;
    }
    return answer;
  }
  if (!m_core.allocator) return -1;
  AudioPacket* packet = nullptr;
  if (m_core.allocator->Allocate(&packet, kPacketBytes * uint32_t(m_mode)) < 0 || !packet) return -1;
  const bool isFloat = m_mode == 2;
  int answer = m_decoder->DecodeFrame(m_stream->Frame(), m_stream->FrameSize(), packet->data, isFloat);
  if (answer < 0 && answer != -2) {
    m_stream->RewindAfterHeader();
    m_stream->ForgetHeaders();
    packet->Release();
    *fatal = false;
    return answer;
  }
  ++m_frames;
  if (!m_core.chain) {
    packet->Release();
    return MediaSystemError(kMsNeedsChain);
  }
  double start = m_nextTime * 0.001;
  m_nextTime = m_stream->DecodeTimeMs();
  *fatal = false;
  if (answer == 0) {
    packet->Release();
    return 0;
  }
  if (answer == -2) {
    packet->dataSize = 0;
    packet->start = start;
    packet->length = 0;
    packet->flags = kPacketLast;
    m_sent |= 2;
  } else {
    packet->dataSize = uint32_t(answer) * (isFloat ? 4u : 2u);
    packet->start = start;
    packet->length = m_nextTime * 0.001 - start;
    packet->flags = 0;
  }
  if (!(m_sent & 1)) {
    m_sent |= 1;
    packet->flags |= kPacketFirst;
  }
  packet->streamId = m_source->StreamId();
  packet->instanceId = m_source->InstanceId();
  StoreFormat(&packet->format, m_format);
  AudioPacket* old = *holder;
  *holder = packet;  // the allocation's count is the holder's
  if (old) old->Release();
  return 0;
}

int Mp3Decoder::OutputGetPacket(AudioPacket** holder) {
  if (!holder) return -9;
  m_core.lock.Enter();
  // Without an output format nothing is read, so no frame is lost.
  if (m_mode == 0) {
    m_core.lock.Leave();
    return kBasicNoFormat;
  }
  if (!m_stream) {
    m_core.lock.Leave();
    return NoMoreHeaders();
  }
  if (m_format && (m_format->isFloat != 0) != (m_mode == 2)) {
    AudioFormat* format = AudioFormat::CreatePcm(m_format->sampleRate, m_format->channels, m_mode == 2 ? 32 : 16,
                                                 m_mode == 2, m_format->isSigned != 0);
    if (format) {
      m_format->Release();
      m_format = format;
    }
  }
  if (*holder) {
    (*holder)->Release();
    *holder = nullptr;
  }
  bool found = m_stream->ReadHeader(0) == 0;
  if (found) {
    while (!*holder) {
      bool fatal = false;
      int rc = DecodeFrame(holder, &fatal);
      if (fatal && rc < 0) {
        m_core.lock.Leave();
        return rc;
      }
      if (*holder) break;
      if (m_stream->ReadHeader(0) != 0) {
        m_core.lock.Leave();
        return NoMoreHeaders();
      }
    }
    if (m_seekPending) {
      m_seekPending = false;
      (*holder)->flags |= kPacketAfterSeek;
    }
    if (m_frames > 8) {
      bool vbr = m_stream->IsVbr();
      uint32_t total = m_stream->TotalTimeMs();
      if (vbr == m_cachedVbr && total == m_cachedTotal && (m_cachedVbr || m_frames != 256)) {
        m_core.lock.Leave();
        return 0;
      }
      m_cachedVbr = vbr;
      m_cachedTotal = total;
      m_core.lock.Leave();
      Notify();
      return 0;
    }
    m_core.lock.Leave();
    return 0;
  }
  int rc = NoMoreHeaders();
  if (m_source->IsAtEnd() && !(m_sent & 2) && m_format) {
    if (!m_core.chain) {
      rc = MediaSystemError(kMsNeedsChain);
    } else {
      if (!m_hasSought && m_stream->IsVbr()) {
        m_vbrAnnounced = true;
        Notify();
      }
      AudioPacket* packet = nullptr;
      rc = m_core.allocator ? m_core.allocator->Allocate(&packet, 0) : -1;
      if (rc >= 0 && packet) {
        StoreFormat(&packet->format, m_format);
        m_sent |= 2;
        packet->start = m_nextTime * 0.001;
        packet->length = 0;
        packet->flags |= kPacketLast;
        packet->streamId = m_source->StreamId();
        packet->instanceId = m_source->InstanceId();
        *holder = packet;
        rc = 0;
      }
    }
  }
  m_core.lock.Leave();
  return rc;
}

int Mp3Decoder::InputCanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) {
  Locked guard(m_core.lock);
  *s1 = *s2 = 0;
  int32_t state = m_core.state;
  if (state != kStateStopped && state != kStateFormatDetection) return MediaSystemError(kMsWrongState);
  if (!upstream) return -9;
  AudioFormatList formats;
  int rc = upstream->GetFormats(&formats);
  AudioFormat* chosen = nullptr;
  for (int i = 0; i < formats.Count(); ++i) {
    if (!chosen && formats[i] && formats[i]->type == FORMAT_ByteStream) chosen = formats[i];
  }
  if (rc >= 0 && chosen) rc = upstream->SetFormat(chosen);
  for (int i = 0; i < formats.Count(); ++i)
    if (formats[i]) formats[i]->Release();
  if (rc < 0) return rc;
  if (!chosen) return 0;

  // The probe reads the bytes playback starts with; the upstream reader is
  // put back where the probe began, so playback sees them again.
  m_sent = 0;
  OpenStream(upstream);
  if (!m_stream) return -3;
  int64_t begin = m_source->GetPosition();
  int good = 0;
  while (good < 8 && m_stream->ReadHeader(kProbeLimit) == 0 && DecodeFrame(nullptr, nullptr) >= 0) ++good;
  if (good == 8) {
    *s1 = 80;
    *s2 = 50;
    m_cachedVbr = m_stream->IsVbr();
    m_cachedTotal = m_stream->TotalTimeMs();
  }
  if (begin >= 0) m_source->SeekTo(begin);
  m_decoder.reset();
  m_layer = -1;
  CloseStream();
  return 0;
}

int Mp3Decoder::InputConnect(IAudioOutputPin* upstream) {
  Locked guard(m_core.lock);
  if (!upstream) {
    m_upstream = nullptr;
    return 0;
  }
  AudioFormatList formats;
  int rc = upstream->GetFormats(&formats);
  AudioFormat* chosen = nullptr;
  for (int i = 0; i < formats.Count(); ++i)
    if (!chosen && formats[i] && formats[i]->type == FORMAT_ByteStream) chosen = formats[i];
  if (rc >= 0) rc = chosen ? upstream->SetFormat(chosen) : -1;
  for (int i = 0; i < formats.Count(); ++i)
    if (formats[i]) formats[i]->Release();
  if (rc < 0) return rc;
  m_upstream = upstream;
  return 0;
}

int Mp3Decoder::OutputGetFormats(AudioFormatList* list) {
  Locked guard(m_core.lock);
  int rate = m_format ? m_format->sampleRate : 0;
  int channels = m_format ? m_format->channels : 0;
  AudioFormat* formats[2] = {AudioFormat::CreatePcm(rate, channels, 16, false),
                             AudioFormat::CreatePcm(rate, channels, 32, true)};
  for (AudioFormat* f : formats) {
    if (!f || !list->Append(f)) {
      if (f) f->Release();
      return -3;
    }
  }
  return 0;
}

int Mp3Decoder::OutputSetFormat(AudioFormat* format) {
  if (!format) return -9;
  Locked guard(m_core.lock);
  m_mode = format->isFloat ? 2 : 1;
  return 0;
}

int Mp3Decoder::OutputConnect(IAudioInputPin* downstream) {
  Locked guard(m_core.lock);
  m_downstream = downstream;
  m_mode = 0;
  return 0;
}

int Mp3Decoder::StateChange(int32_t state) {
  Locked guard(m_core.lock);
  int32_t old = m_core.state;
  if (state == kStateStopped && old != kStateStopped) {
    CloseStream();
  } else if (old == kStateStopped && state != kStateStopped) {
    m_sent = 0;
    OpenStream(m_upstream);
    m_seekPending = false;
    m_frames = 0;
    m_hasSought = false;
    m_vbrAnnounced = false;
  }
  m_core.state = state;
  return 0;
}

// Quick (mode 1): 32 frames at the start, or, with a known length, 32 frames
// at each of the start and the three quarter points, then back to 0.
// Thorough: frames until the end, unless the stream is CBR past 256 frames or
// its length is known otherwise (a Xing header, a VBR end already announced).
int Mp3Decoder::Scan(int32_t mode) {
  Locked guard(m_core.lock);
  int rc = ScanAllowed();
  if (rc < 0) return rc;
  if (!m_stream) return 0;
  auto decodeUntil = [&](uint32_t count) {
    while (m_frames < count)
      if (m_stream->ReadHeader(0) != 0 || DecodeFrame(nullptr, nullptr) < 0) return false;
    return true;
  };
  if (mode == 1) {
    int64_t length = m_source->GetLength();
    if (length == -1) {
      decodeUntil(32);
      return 0;
    }
    for (int k = 1; k <= 3; ++k) {
      int64_t target = k * length / 4;
      int64_t position = m_source->GetPosition();
      if (position >= 0 && position < target) m_source->SeekTo(target);
      if (!decodeUntil(32u * uint32_t(k))) break;
    }
    // Back at the start, playback begins at time 0 with a fresh decoder: the
    // scanned frames are not part of the stream's decode time (keeping them
    // counted them twice in the total and started the next packet late).
    m_source->SeekTo(0);
    m_stream->SetDecodeTimeMs(0);
    if (m_decoder) m_decoder->Reset();
    return 0;
  }
  while (!m_source->IsAtEnd() && !m_vbrAnnounced && !m_xingFound && (m_frames < 256 || m_stream->IsVbr()))
    if (m_stream->ReadHeader(0) != 0 || DecodeFrame(nullptr, nullptr) < 0) break;
  return 0;
}

// After moving, the decoder is warmed up on two frames that decode, so the
// first packet handed out has a full synthesis history. The stream's decode
// time then becomes the start time of the frame the next packet is made of
// (the frame landed on plus those decoded), within one frame of the target.
// When the stream ends before the second good frame the wait ends there and
// the seek still answers 0: the next GetPacket reports the end.
int Mp3Decoder::Seek(double time, int32_t, bool) {
  Locked guard(m_core.lock);
  m_seekPending = true;
  m_hasSought = true;
  if (!m_stream || m_stream->SeekToTime(double(int64_t(time * 1000.0))) < 0) return MediaSystemError(kMsCannotSeek);
  int64_t landed = m_stream->SeekFrame();
  int64_t decoded = 0;
  if (m_decoder) {
    m_decoder->Reset();
    int good = 0;
    while (good < 2) {
      if (m_stream->ReadHeader(0) != 0) break;
      int answer = DecodeFrame(nullptr, nullptr);
      if (answer < 0) {
        m_decoder->Reset();
        good = 0;
        continue;
      }
      ++decoded;
      if (answer == 1) ++good;
    }
  }
  if (landed >= 0 && m_stream->HasHeader())
    m_stream->SetDecodeTimeMs(double(landed + decoded) * double(m_stream->Header().DurationMs()));
  m_nextTime = m_stream->DecodeTimeMs();
  return 0;
}

// Properties ------------------------------------------------------------------

int Mp3Decoder::GetString(const unsigned short* name, TString<unsigned short>* out) {
  if (!out) return -9;
  Locked guard(m_core.lock);
  if (InfoString(name, out) == 0) return 0;
  if (!NameIs(name, u"format")) return -5;
  out->Assign(nullptr, 0);
  if (!Playing()) {
    out->AppendFormat(W(u"MPEG Audio Layer %d"), m_lastLayer + 1);
    return 0;
  }
  const char16_t* version = u"1";
  int layer = 0;
  if (m_stream && m_stream->HasHeader()) {
    int v = m_stream->Header().version;
    version = v == 0 ? u"1" : v == 1 ? u"2" : u"2.5";
    layer = m_layer + 1;
  }
  out->AppendFormat(W(u"MPEG%s Audio Layer %d"), W(version), layer);
  return 0;
}

int Mp3Decoder::GetInt(const unsigned short* name, int32_t* out) {
  if (!out) return -9;
  Locked guard(m_core.lock);
  bool known = NameIs(name, u"instantbitrate") || NameIs(name, u"averagebitrate") || NameIs(name, u"isvbr") ||
               NameIs(name, u"totaltimeisestimate");
  if (!known) return -5;
  if (!Playing()) return MediaSystemError(kMsWrongState);
  bool header = m_stream && m_stream->HasHeader();
  if (NameIs(name, u"instantbitrate")) {
    *out = header ? m_stream->Header().Bitrate() : 0;
  } else if (NameIs(name, u"averagebitrate")) {
    *out = m_stream ? int32_t(m_stream->AverageKbps() * 1000) : 0;
  } else if (NameIs(name, u"isvbr")) {
    *out = m_frames < 9 || !m_stream ? int32_t(m_cachedVbr) : int32_t(m_stream->IsVbr());
  } else if (m_vbrAnnounced || m_xingFound) {
    *out = 0;
  } else {
    *out = m_frames < 256 ? 1 : int32_t(m_stream && m_stream->IsVbr());
  }
  return 0;
}

int Mp3Decoder::GetDouble(const unsigned short* name, double* out) {
  if (!out) return -9;
  Locked guard(m_core.lock);
  if (InfoDouble(name, out) == 0) return 0;
  if (NameIs(name, u"warmuptime")) {
    *out = 3.0;
    return 0;
  }
  bool total = NameIs(name, u"totaltime");
  if (!total && !NameIs(name, u"decodetime")) return -5;
  if (!Playing()) return MediaSystemError(kMsWrongState);
  if (!total) {
    *out = m_stream ? m_stream->DecodeTimeMs() * 0.001 : 0.0;
    return 0;
  }
  if (m_frames <= 8 && m_cachedTotal != 0) {
    *out = m_cachedTotal * 0.001;
    return 0;
  }
  uint32_t ms = m_stream ? m_stream->TotalTimeMs() : 0;
  if (ms == 0) return -5;
  *out = ms * 0.001;
  return 0;
}

int Mp3Decoder::EnumProperties(PropertyList* list) {
  if (!list) return -9;
  int rc = AppendModuleInfoRows(list);
  if (rc < 0) return rc;
  for (const Row& row : kRows)
    if ((rc = AppendProperty(list, row.flags, row.name, row.help)) < 0) return rc;
  return 0;
}

// Callbacks and file types ------------------------------------------------------

int Mp3Decoder::RegisterCallback(ICallbackSink* sink, intptr_t context) { return m_callbacks.Register(sink, context); }

int Mp3Decoder::UnregisterCallback(ICallbackSink* sink, intptr_t context) {
  return m_callbacks.Unregister(sink, context);
}

int Mp3Decoder::GetFileTypes(FileTypeList* list) { return AppendTypes(list, kFileTypes, 4); }
int Mp3Decoder::GetMimeTypes(FileTypeList* list) { return AppendTypes(list, kMimeTypes, 6); }
