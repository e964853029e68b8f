#include "audio/sources/mp3/Mp3Decoder.h"

#include <new>

#include "framework/foundation/FormatW.h"

namespace {

const ModuleInfo kInfo = {u"VellaphonMP3", u"Vellaphon 4.9 MP3 Decoder", u"Copyright (c) Team Zimbrel", 1.0};

const char* const kVellaphonTexts[kVellaphonErrorCount] = {
#define ZB_VELLAPHON_ERROR_TEXT(name, text) text,
    ZB_VELLAPHON_ERRORS(ZB_VELLAPHON_ERROR_TEXT)
#undef ZB_VELLAPHON_ERROR_TEXT
};

// Positions that do not start a valid header, passed at most while probing.
constexpr int64_t kProbeLimit = 0x40000;
// Frames in a row that make a stream MPEG audio, unless it ends before them.
constexpr int kProbeFrames = 8;
// 1152 samples of two channels, 16-bit; twice that for float.
constexpr uint32_t kPacketBytes = 4608;
constexpr double kWarmUpSeconds = 3.0;
// The tag rows: listed as playback-only strings, never answered.
constexpr uint32_t kTagRow = kPropPlaybackOnly | kPropBuffer | kPropString;

const char16_t* const kFileTypes[] = {u"*.mp3", u"*.mpa", u"*.mp1", u"*.mp2"};
const char16_t* const kMimeTypes[] = {u"audio/mp3",   u"audio/mpeg",   u"audio/mpg",
                                      u"audio/x-mp3", u"audio/x-mpeg", u"audio/x-mpg"};

template <size_t N>
int AppendTypes(FileTypeList* list, const char16_t* const (&patterns)[N]) {
  if (!list) return kErrInvalidParameter;
  for (const char16_t* pattern : patterns) {
    FileTypeEntry* e = list->AppendNew();
    if (!e) return kErrOutOfMemory;
    e->pattern.AssignW(W(pattern));
    e->description.AssignW(W(u"MPEG Audio Files"));
  }
  return kOk;
}

int NoTag(Mp3Decoder&, PropertyValue&) { return kErrNotFound; }

}  // namespace

Mp3Decoder::Mp3Decoder() : DecoderModule(kInfo) {
  int base = RegisterErrorSet(m_core.errors, "Vellaphon", kVellaphonTexts, kVellaphonErrorCount);
  if (base < 0) m_noMoreHeaders = base - kVellaphonNoMoreHeaders;
}

Mp3Decoder::~Mp3Decoder() { CloseStream(); }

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

void Mp3Decoder::Notify() { m_callbacks.NotifyAll(m_core.chain, kNotifyFormatChanged, 0); }

// Decoding the frame the stream has just read, in steps:
// 1. A packet wanted before downstream chose a format: Basic -13.
// 2. A first frame, or one of another rate or channel count: a new format
//    (float in the float mode, else 16-bit) and event 5 (FollowFrameFormat).
// 3. A frame of another layer than the decoder last saw: every history is
//    cleared (PrepareDecoder; MpegDecoder does that itself on a change of
//    layer).
// 4. Without a packet: a rejected frame rewinds to one byte after its header
//    and forgets the headers, so the search resumes inside it
//    (DecodeWithoutOutput).
// 5. With a packet: one of 4608 bytes times the mode from the pool, then
//    start = next time, length = the frame's duration, flags 1 on the first.
//    A frame cut off by the end of the stream is decoded from zeros where its
//    bytes are missing and gives its samples like any other (the empty last
//    packet follows at the end of the stream); a layer III frame whose
//    reservoir lacks earlier bytes gives no packet (DecodeIntoPacket).
int Mp3Decoder::DecodeFrame(AudioPacket** holder, bool* fatal) {
  if (fatal) *fatal = true;
  if (holder && m_mode == DecoderMode::kNone) return kErrNotInitialized;
  FollowFrameFormat(m_stream->Header());
  if (!PrepareDecoder(m_stream->Header().layer)) return kErrUnknown;
  if (!holder) return DecodeWithoutOutput();
  return DecodeIntoPacket(holder, fatal);
}

void Mp3Decoder::FollowFrameFormat(const MpegFrameHeader& h) {
  if (m_format && m_format->sampleRate == h.SampleRate() && m_format->channels == h.channels) return;
  if (ReplaceFormat(h.SampleRate(), h.channels)) Notify();
}

bool Mp3Decoder::PrepareDecoder(int layer) {
  if (!m_decoder) {
    m_decoder.reset(new (std::nothrow) MpegDecoder(MpegDefaultFastPath()));
    if (!m_decoder) return false;
  }
  if (layer != m_layer) {
    m_decoder->Reset();
    m_layer = layer;
  }
  m_lastLayer = layer;
  return true;
}

// A rejected frame is skipped: the search resumes one byte after its header.
void Mp3Decoder::SkipRejectedFrame() {
  m_stream->RewindAfterHeader();
  m_stream->ForgetHeaders();
}

int Mp3Decoder::DecodeWithoutOutput() {
  int answer = m_decoder->DecodeFrame(m_stream->Frame(), m_stream->FrameSize(), nullptr, false);
  if (answer < 0)
    SkipRejectedFrame();
  else
    ++m_frames;
  return answer;
}

int Mp3Decoder::DecodeIntoPacket(AudioPacket** holder, bool* fatal) {
  if (!m_core.allocator) return kErrUnknown;
  AudioPacket* packet = nullptr;
  if (m_core.allocator->Allocate(&packet, kPacketBytes * uint32_t(m_mode)) < 0 || !packet) return kErrUnknown;
  const bool isFloat = FloatChosen();
  int answer = m_decoder->DecodeFrame(m_stream->Frame(), m_stream->FrameSize(), packet->data, isFloat);
  if (answer < 0 && answer != kFrameCutOff) {
    SkipRejectedFrame();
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
  if (answer == kFrameReservoirShort) {
    packet->Release();
    return kOk;
  }
  const MpegFrameHeader& h = m_decoder->Header();
  const int values = answer == kFrameCutOff ? h.SamplesPerFrame() * h.channels : answer;
  packet->start = start;
  packet->dataSize = uint32_t(values) * (isFloat ? 4u : 2u);
  packet->length = m_nextTime * 0.001 - start;
  packet->flags = 0;
  if (!(m_sent & kSentFirst)) {
    m_sent |= kSentFirst;
    packet->flags |= kPacketFirst;
  }
  packet->streamId = m_source->StreamId();
  packet->instanceId = m_source->InstanceId();
  StoreFormat(&packet->format, m_format);
  AudioPacket* old = *holder;
  *holder = packet;  // the allocation's count is the holder's
  if (old) old->Release();
  return kOk;
}

// GetPacket, under the module lock: the format follows the output mode; the
// next frame header with no search limit; frames decoded until one gives a
// packet; the totals announced with event 5 (outside the lock) when they
// changed; or, without a further header, the empty last packet at the end of
// the stream.
int Mp3Decoder::OutputGetPacket(AudioPacket** holder) {
  if (!holder) return kErrInvalidParameter;
  LockGuard guard(m_core.lock);
  // Without an output format nothing is read, so no frame is lost.
  if (m_mode == DecoderMode::kNone) return kErrNotInitialized;
  if (!m_stream) return NoMoreHeaders();
  MatchFormatToMode();
  StorePacket(holder, nullptr);
  if (m_stream->ReadHeader(0) != kStreamOk) return EndOfStream(holder);
  int rc = DecodeIntoHolder(holder);
  if (rc < 0) return rc;
  if (m_seekPending) {
    m_seekPending = false;
    (*holder)->flags |= kPacketAfterSeek;
  }
  if (!TotalsChanged()) return kOk;
  ScopedUnlock unlocked(m_core.lock);
  Notify();
  return kOk;
}

// Frames from the one whose header was just read, until one fills the holder.
int Mp3Decoder::DecodeIntoHolder(AudioPacket** holder) {
  for (;;) {
    bool fatal = false;
    int rc = DecodeFrame(holder, &fatal);
    if (fatal && rc < 0) return rc;
    if (*holder) return kOk;
    if (m_stream->ReadHeader(0) != kStreamOk) return NoMoreHeaders();
  }
}

// After eight frames: the stream's VBR flag and total time into the caches
// when either moved, and once when a CBR stream reaches frame 256 (its total
// is no longer an estimate); true when event 5 is due.
bool Mp3Decoder::TotalsChanged() {
  if (m_frames <= 8) return false;
  bool vbr = m_stream->IsVbr();
  uint32_t total = m_stream->TotalTimeMs();
  if (vbr == m_cachedVbr && total == m_cachedTotal && (m_cachedVbr || m_frames != 256)) return false;
  m_cachedVbr = vbr;
  m_cachedTotal = total;
  return true;
}

// No further header: at the end of the stream, once, an empty last packet
// (after announcing a VBR stream played through without a seek); otherwise
// the no-more-headers error.
int Mp3Decoder::EndOfStream(AudioPacket** holder) {
  if (!m_source->IsAtEnd() || (m_sent & kSentLast) || !m_format) return NoMoreHeaders();
  if (!m_core.chain) return MediaSystemError(kMsNeedsChain);
  if (!m_hasSought && m_stream->IsVbr()) {
    m_vbrAnnounced = true;
    Notify();
  }
  AudioPacket* packet = nullptr;
  int rc = m_core.allocator ? m_core.allocator->Allocate(&packet, 0) : kErrUnknown;
  if (rc < 0 || !packet) return rc;
  StoreFormat(&packet->format, m_format);
  m_sent |= kSentLast;
  packet->start = m_nextTime * 0.001;
  packet->length = 0;
  packet->flags |= kPacketLast;
  packet->streamId = m_source->StreamId();
  packet->instanceId = m_source->InstanceId();
  *holder = packet;
  return kOk;
}

int Mp3Decoder::Probe(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) {
  // The probe reads the bytes playback starts with; the upstream reader is
  // put back where the probe began, so playback sees them again.
  m_sent = 0;
  OpenStream(upstream);
  if (!m_stream) return kErrOutOfMemory;
  int64_t begin = m_source->GetPosition();
  int good = 0;
  while (good < kProbeFrames && m_stream->ReadHeader(kProbeLimit) == kStreamOk && DecodeFrame(nullptr, nullptr) >= 0)
    ++good;
  // A complete stream of fewer frames (a short sound) is as good a match.
  if (good == kProbeFrames || (good > 0 && m_stream->EndedCleanly())) {
    *s1 = 80;
    *s2 = 50;
    m_cachedVbr = m_stream->IsVbr();
    m_cachedTotal = m_stream->TotalTimeMs();
  }
  if (begin >= 0) m_source->SeekTo(begin);
  m_decoder.reset();
  m_layer = -1;
  CloseStream();
  return kOk;
}

int Mp3Decoder::StateChange(int32_t state) {
  LockGuard guard(m_core.lock);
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
  return kOk;
}

// Quick (mode 1): 32 frames at the start, or, with a known length, 32 frames
// at each of the start and the three quarter points, then back to 0.
// Thorough: frames until the end, unless the stream is CBR past 256 frames or
// its length is known otherwise (a Xing header, a VBR end already announced).
int Mp3Decoder::Scan(int32_t mode) {
  LockGuard guard(m_core.lock);
  int rc = ScanAllowed();
  if (rc < 0) return rc;
  if (!m_stream) return 0;
  auto decodeUntil = [&](uint32_t count) {
    while (m_frames < count)
      if (m_stream->ReadHeader(0) != kStreamOk || DecodeFrame(nullptr, nullptr) < 0) return false;
    return true;
  };
  if (mode == 1) {
    int64_t length = m_source->GetLength();
    if (length == PacketByteSource::kUnknown) {
      decodeUntil(32);
      return kOk;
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
    m_stream->RewindToStart();
    if (m_decoder) m_decoder->Reset();
    return kOk;
  }
  while (!m_source->IsAtEnd() && !m_vbrAnnounced && !m_xingFound && (m_frames < 256 || m_stream->IsVbr()))
    if (m_stream->ReadHeader(0) != kStreamOk || DecodeFrame(nullptr, nullptr) < 0) break;
  return kOk;
}

// After moving, the decoder is warmed up on two frames that decode, so the
// first packet handed out has a full synthesis history. The stream's decode
// time then becomes the start time of the frame the next packet is made of
// (the frame landed on plus those decoded), within one frame of the target.
// When the stream ends before the second good frame the wait ends there and
// the seek still answers 0: the next GetPacket reports the end.
int Mp3Decoder::Seek(double time, int32_t, bool) {
  LockGuard guard(m_core.lock);
  m_seekPending = true;
  m_hasSought = true;
  if (!m_stream || m_stream->SeekToTime(double(int64_t(time * 1000.0))) != kStreamOk)
    return MediaSystemError(kMsCannotSeek);
  int64_t landed = m_stream->SeekFrame();
  int64_t decoded = 0;
  if (m_decoder) {
    m_decoder->Reset();
    int good = 0;
    while (good < 2) {
      if (m_stream->ReadHeader(0) != kStreamOk) break;
      int answer = DecodeFrame(nullptr, nullptr);
      if (answer < 0) {
        m_decoder->Reset();
        good = 0;
        continue;
      }
      ++decoded;
      if (answer == kFrameTaken) ++good;
    }
  }
  if (landed != MpegStream::kNoSeekFrame && m_stream->HasHeader())
    m_stream->SetDecodeTimeMs(double(landed + decoded) * double(m_stream->Header().DurationMs()));
  m_nextTime = m_stream->DecodeTimeMs();
  return kOk;
}

// Properties ------------------------------------------------------------------

const PropertyRow<Mp3Decoder> Mp3Decoder::kRows[] = {
    ZB_MODULE_INFO_ROWS(Mp3Decoder, kModuleInfoNoHelp),
    {kPropModuleInfo | kPropDouble, u"warmuptime",
     u"the approximate amount of time that it takes this module to become ready to play from being stopped",
     [](Mp3Decoder&, PropertyValue& v) -> int {
       v.real = kWarmUpSeconds;
       return kOk;
     }},
    {kPropString, u"format", u"the audio format that is currently being decoded",
     [](Mp3Decoder& d, PropertyValue& v) { return d.GetFormat(v.textOut); }},
    {kTagRow, u"album",
     u"the original album of the audio file that is currently being decoded - available only during playback", &NoTag},
    {kTagRow, u"author",
     u"the author of the audio file that is currently being decoded - available only during playback", &NoTag},
    {kTagRow, u"comment",
     u"a comment on the audio file that is currently being decoded - available only during playback", &NoTag},
    {kTagRow, u"genre", u"the genre of the audio file that is currently being decoded - available only during playback",
     &NoTag},
    {kTagRow, u"title", u"the title of the audio file that is currently being decoded - available only during playback",
     &NoTag},
    {kTagRow, u"year",
     u"the year of release of the audio file that is currently being decoded - available only during playback", &NoTag},
    ZB_DECODER_PLAYBACK_ROWS(Mp3Decoder),
};

const PropertyTable<Mp3Decoder> Mp3Decoder::kProperties{kRows};

// Stopped: the layer last probed or decoded. Otherwise the version and layer
// of the current frame header (layer 0 before the first frame).
int Mp3Decoder::GetFormat(TString<unsigned short>* out) {
  out->Assign(nullptr, 0);
  if (!Playing()) {
    out->AppendFormat(W(u"MPEG Audio Layer %d"), m_lastLayer + 1);
    return kOk;
  }
  const char16_t* version = u"1";
  int layer = 0;
  if (m_stream && m_stream->HasHeader()) {
    int v = m_stream->Header().version;
    version = v == 0 ? u"1" : v == 1 ? u"2" : u"2.5";
    layer = m_layer + 1;
  }
  out->AppendFormat(W(u"MPEG%s Audio Layer %d"), W(version), layer);
  return kOk;
}

int Mp3Decoder::InstantBitrate(PropertyValue& v) {
  v.integer = m_stream && m_stream->HasHeader() ? m_stream->Header().Bitrate() : 0;
  return kOk;
}

int Mp3Decoder::AverageBitrate(PropertyValue& v) {
  // The property is 32-bit: an extreme Xing rate reads as the largest value.
  const int64_t bps = m_stream ? int64_t(m_stream->AverageKbps()) * 1000 : 0;
  v.integer = bps > INT32_MAX ? INT32_MAX : int32_t(bps);
  return kOk;
}

// The flag probing cached, until the ninth frame.
int Mp3Decoder::IsVbr(PropertyValue& v) {
  v.integer = m_frames < 9 || !m_stream ? int32_t(m_cachedVbr) : int32_t(m_stream->IsVbr());
  return kOk;
}

// The total probing cached, until the ninth frame; kErrNotFound while it is
// unknown.
int Mp3Decoder::TotalTime(PropertyValue& v) {
  if (m_frames <= 8 && m_cachedTotal != 0) {
    v.real = m_cachedTotal * 0.001;
    return kOk;
  }
  uint32_t ms = m_stream ? m_stream->TotalTimeMs() : 0;
  if (ms == 0) return kErrNotFound;
  v.real = ms * 0.001;
  return kOk;
}

// Exact once a Xing header or the end of a VBR stream gave the length; an
// estimate below frame 256; from there on as VBR as the stream is.
int Mp3Decoder::TotalTimeIsEstimate(PropertyValue& v) {
  if (m_vbrAnnounced || m_xingFound)
    v.integer = 0;
  else
    v.integer = m_frames < 256 ? 1 : int32_t(m_stream && m_stream->IsVbr());
  return kOk;
}

int Mp3Decoder::DecodeTime(PropertyValue& v) {
  v.real = m_stream ? m_stream->DecodeTimeMs() * 0.001 : 0.0;
  return kOk;
}

// Callbacks and file types ------------------------------------------------------

int Mp3Decoder::RegisterCallback(ICallbackSink* sink, intptr_t context) { return m_callbacks.Register(sink, context); }

int Mp3Decoder::UnregisterCallback(ICallbackSink* sink, intptr_t context) {
  return m_callbacks.Unregister(sink, context);
}

int Mp3Decoder::GetFileTypes(FileTypeList* list) { return AppendTypes(list, kFileTypes); }
int Mp3Decoder::GetMimeTypes(FileTypeList* list) { return AppendTypes(list, kMimeTypes); }
