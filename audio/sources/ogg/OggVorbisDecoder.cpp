#include "audio/sources/ogg/OggVorbisDecoder.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

#include "framework/foundation/PathUtils.h"

namespace {

const ModuleInfo kInfo = {u"OggVorbisDecoder", u"OggVorbis Decoder", u"Copyright (c) Team Zimbrel", 1.0};

const char* const kOggTexts[kOggVorbisErrorCount] = {
#define ZB_OGGVORBIS_ERROR_TEXT(name, text) text,
    ZB_OGGVORBIS_ERRORS(ZB_OGGVORBIS_ERROR_TEXT)
#undef ZB_OGGVORBIS_ERROR_TEXT
};

constexpr uint32_t kPacketBytes = 1024;
constexpr double kWarmUpSeconds = 3.0;
// A seek to within this of the current position does not move.
constexpr double kSeekSlackSeconds = 1.0;
// ov_read: little-endian, 16-bit words, signed.
constexpr int kLittleEndian = 0;
constexpr int kWordBytes = 2;
constexpr int kSigned = 1;
constexpr int kCurrentLink = -1;
// What the seek and tell callbacks answer for a failure.
constexpr int kVorbisIoFailed = -1;

// The comment rows: playback-only strings of the stream.
constexpr uint32_t kCommentRow = kPropPlaybackOnly | kPropStream | kPropString;

}  // namespace

IAudioModule* CreateOggVorbisDecoder() { return new (std::nothrow) OggVorbisDecoder; }

OggVorbisDecoder::OggVorbisDecoder() : DecoderModule(kInfo) {
  std::memset(&m_vorbis, 0, sizeof m_vorbis);
  m_errorBase = RegisterErrorSet(m_core.errors, "OggVorbisDecoder", kOggTexts, kOggVorbisErrorCount);
}

// The chain stops a module before it lets it go; a module released while
// open is closed here all the same, so vorbisfile's memory goes with it.
OggVorbisDecoder::~OggVorbisDecoder() {
  {
    LockGuard decoder(m_decoderLock);
    CloseVorbis();
  }
  ReleasePacket();
}

// The vorbisfile callbacks ----------------------------------------------------

IStreamReader* OggVorbisDecoder::Reader() {
  IAudioModule* module = nullptr;
  IAudioOutputPin* pin = Pin();
  if (!pin || pin->GetModule(&module) < 0) return nullptr;
  return ModuleFace<IStreamReader>(module, IID_StreamReader);
}

void OggVorbisDecoder::ReleasePacket() {
  StorePacket(&m_packet, nullptr);
  m_offset = 0;
}

size_t OggVorbisDecoder::ReadCallback(void* buffer, size_t size, size_t count, void* self) {
  OggVorbisDecoder* me = static_cast<OggVorbisDecoder*>(self);
  return me->ReadUpstream(static_cast<uint8_t*>(buffer), size * count);
}

// Upstream packets copied straight into vorbisfile's buffer. The end of the
// upstream's packets ("MediaSystem" 9) before any byte is the end of the
// stream; vorbisfile tells an end from a failure by errno, so it is cleared.
// Its decoding calls still take a failed read for the end of the stream, so
// the failure is kept for GetPacket (m_upstreamFailed).
size_t OggVorbisDecoder::ReadUpstream(uint8_t* buffer, size_t wanted) {
  size_t done = 0;
  while (done < wanted) {
    if (!m_packet) {
      IAudioOutputPin* pin = Pin();
      int rc = pin ? pin->GetPacket(&m_packet) : kErrNotInitialized;
      m_upstreamFailed = (rc < 0 || !m_packet) && rc != MediaSystemError(kMsNoMorePackets);
      if (rc < 0 || !m_packet) {
        StorePacket(&m_packet, nullptr);
        if (done > 0) break;
        if (rc == MediaSystemError(kMsNoMorePackets)) {
          errno = 0;
          return 0;
        }
        return size_t(-1);
      }
      m_offset = 0;
      m_streamId = m_packet->streamId;
      m_instanceId = m_packet->instanceId;
    }
    const uint32_t left = m_packet->dataSize > m_offset ? m_packet->dataSize - m_offset : 0;
    const size_t take = left < wanted - done ? left : wanted - done;
    if (take) std::memcpy(buffer + done, m_packet->data + m_offset, take);
    done += take;
    m_offset += uint32_t(take);
    if (m_offset >= m_packet->dataSize) ReleasePacket();
  }
  errno = 0;
  return done;
}

// The whole 64-bit offset is used, and success answers 0 as fseek does:
// vorbisfile takes -1 for failure, which a position's low 32 bits could be.
int OggVorbisDecoder::SeekCallback(void* self, ogg_int64_t offset, int whence) {
  OggVorbisDecoder* me = static_cast<OggVorbisDecoder*>(self);
  IStreamReader* reader = me->Reader();
  if (!reader || !reader->IsSeekable()) return kVorbisIoFailed;
  int64_t base = 0;
  if (whence == SEEK_CUR) {
    base = TellCallback(self);
    if (base < 0) return kVorbisIoFailed;
  } else if (whence == SEEK_END) {
    int64_t second = 0;
    if (reader->GetLength(&base, &second) < 0) return kVorbisIoFailed;
  }
  const int64_t target = base + int64_t(offset);
  if (target < 0 || reader->SeekTo(target) < 0) return kVorbisIoFailed;
  me->ReleasePacket();
  return 0;
}

long OggVorbisDecoder::TellCallback(void* self) {
  OggVorbisDecoder* me = static_cast<OggVorbisDecoder*>(self);
  IStreamReader* reader = me->Reader();
  int64_t position = 0;
  if (!reader || reader->GetPosition(&position) < 0) return kVorbisIoFailed;
  const uint32_t unread =
      me->m_packet && me->m_packet->dataSize > me->m_offset ? me->m_packet->dataSize - me->m_offset : 0;
  return long(position - unread);
}

bool OggVorbisDecoder::OpenVorbis() {
  ov_callbacks callbacks{};
  callbacks.read_func = &ReadCallback;
  callbacks.seek_func = &SeekCallback;
  callbacks.close_func = &CloseCallback;
  callbacks.tell_func = &TellCallback;
  m_open = ov_open_callbacks(this, &m_vorbis, nullptr, 0, callbacks) == 0;
  return m_open;
}

void OggVorbisDecoder::CloseVorbis() {
  if (m_open) ov_clear(&m_vorbis);
  m_open = false;
  m_info = nullptr;
}

// The pins ----------------------------------------------------------------------

// The probe opens vorbisfile on the upstream's bytes: a stream it opens with
// information gives the scores 100 and 50 and leaves its format behind.
int OggVorbisDecoder::Probe(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) {
  ReleasePacket();
  m_probe = upstream;
  LockGuard decoder(m_decoderLock);
  CloseVorbis();
  if (OpenVorbis()) {
    vorbis_info* info = ov_info(&m_vorbis, kCurrentLink);
    if (info) {
      ReplaceFormat(int32_t(info->rate), info->channels);
      *s1 = 100;
      *s2 = 50;
    }
  }
  // The reader stays where the probe left it: the chain rewinds it.
  CloseVorbis();
  return kOk;
}

uint32_t OggVorbisDecoder::FrameBytes() const {
  const int channels = m_info ? m_info->channels : m_format ? m_format->channels : 0;
  return uint32_t(channels > 0 ? channels : 1) * (FloatChosen() ? 4u : 2u);
}

// A packet, in steps: 1024 bytes from the pool; under the decoder lock the
// seek flag taken and the start time read; the fill (whole frames of one
// link, Fill); a new link's format and event 5 (FollowLink); the format put
// in step with the output mode; then the size, flags and ids. Once the packet
// flagged last has gone out, the stream has ended: no further packet.
int OggVorbisDecoder::OutputGetPacket(AudioPacket** holder) {
  LockGuard guard(m_core.lock);
  if (m_mode == DecoderMode::kNone) return kErrNotInitialized;
  if (!m_core.chain) return MediaSystemError(kMsNeedsChain);
  if (!m_open) return ErrorCode(kOggReadFailed);
  if (m_sent & kSentLast) return MediaSystemError(kMsNoMorePackets);
  AudioPacket* packet = nullptr;
  int rc = m_core.allocator ? m_core.allocator->Allocate(&packet, kPacketBytes) : kErrOutOfMemory;
  if (rc < 0 || !packet) return rc < 0 ? rc : kErrOutOfMemory;

  bool afterSeek;
  bool ended = false;
  int filled;
  uint32_t capacity;
  {
    LockGuard decoder(m_decoderLock);
    afterSeek = m_afterSeek;
    m_afterSeek = false;
    packet->start = ov_time_tell(&m_vorbis);
    // Whole frames only, so 3, 5, 6 or 7 channels lose no byte at a packet's end.
    capacity = kPacketBytes - kPacketBytes % FrameBytes();
    filled = Fill(packet->data, capacity, &ended);
    // A stream that broke off has not ended: what was decoded goes out, then
    // the failure.
    if (m_upstreamFailed) {
      ended = false;
      if (filled == 0) filled = -1;
    }
  }
  if (filled < 0) {
    packet->Release();
    return ErrorCode(kOggReadFailed);
  }
  if (m_link != m_lastLink) FollowLink();
  MatchFormatToMode();

  const uint32_t frame = FrameBytes();
  const uint32_t size = uint32_t(filled) / frame * frame;
  packet->dataSize = size;
  packet->flags = 0;
  if (!(m_sent & kSentFirst)) packet->flags |= kPacketFirst;
  // Short of full at the end of the stream; a packet cut at a link is not the last.
  if (size != capacity && ended && !(m_sent & kSentLast)) packet->flags |= kPacketLast;
  if (afterSeek) packet->flags |= kPacketAfterSeek;
  m_sent |= kSentFirst | ((packet->flags & kPacketLast) ? uint32_t(kSentLast) : 0u);
  packet->streamId = m_streamId;
  packet->instanceId = m_instanceId;
  StoreFormat(&packet->format, m_format);
  const double bytesPerSecond = m_format ? double(m_format->sampleRate) * frame : 0.0;
  packet->length = bytesPerSecond > 0 ? size / bytesPerSecond : 0.0;
  AudioPacket* old = *holder;
  *holder = packet;  // the allocation's count is the holder's
  if (old) old->Release();
  return kOk;
}

// Up to capacity bytes of one link: what a previous fill decoded of the next
// link first, then decoding steps until the packet is full, the stream ends
// (two empty steps in a row), a step fails, or a step brings bytes of another
// link (kept for the next packet). A failure of the first step is the
// answer; a later one ends the fill with the bytes read. *ended: the stream
// ended (not a failure, not a link change).
int OggVorbisDecoder::Fill(uint8_t* out, uint32_t capacity, bool* ended) {
  uint32_t done = 0;
  if (!m_carry.empty()) {
    done = uint32_t(m_carry.size() < capacity ? m_carry.size() : capacity);
    std::memcpy(out, m_carry.data(), done);
    m_carry.erase(m_carry.begin(), m_carry.begin() + long(done));
    m_link = m_carryLink;
  }
  int emptySteps = 0;
  bool first = done == 0;
  while (done < capacity && emptySteps < 2) {
    int link = m_link;
    int got = ReadStep(out + done, capacity - done, &link);
    if (got < 0) {
      // Not the end: the next packet's first step meets a lasting failure
      // again and answers it, and decodes on past a hole.
      return first ? got : int(done);
    }
    first = false;
    if (got == 0) {
      ++emptySteps;
      continue;
    }
    emptySteps = 0;
    if (link != m_link && done > 0) {
      m_carry.assign(out + done, out + done + got);
      m_carryLink = link;
      break;
    }
    m_link = link;
    done += uint32_t(got);
  }
  *ended = emptySteps >= 2;
  return int(done);
}

// One decoding step: 16-bit words as vorbisfile makes them, or floats
// interleaved frame by frame. The bytes made, 0 at the end, or vorbisfile's
// negative answer.
int OggVorbisDecoder::ReadStep(uint8_t* out, uint32_t room, int* link) {
  if (!FloatChosen())
    return int(ov_read(&m_vorbis, reinterpret_cast<char*>(out), int(room), kLittleEndian, kWordBytes, kSigned, link));
  const uint32_t channels = FrameBytes() / 4;
  float** pcm = nullptr;
  long samples = ov_read_float(&m_vorbis, &pcm, int(room / (4 * channels)), link);
  if (samples <= 0) return int(samples);
  vorbis_info* info = ov_info(&m_vorbis, *link);
  const uint32_t have = info && info->channels > 0 ? uint32_t(info->channels) : channels;
  for (long i = 0; i < samples; ++i)
    for (uint32_t c = 0; c < have; ++c) std::memcpy(out + (size_t(i) * have + c) * 4, &pcm[c][i], 4);
  return int(samples * long(have) * 4);
}

// A new link: its stream information, a format of its rate and channels, and
// event 5 to every listener (this happens on the first packet after every
// open too, since no link had a format then).
void OggVorbisDecoder::FollowLink() {
  {
    LockGuard decoder(m_decoderLock);
    m_info = ov_info(&m_vorbis, m_link);
  }
  m_lastLink = m_link;
  if (m_info) ReplaceFormat(int32_t(m_info->rate), m_info->channels);
  m_callbacks.NotifyAll(m_core.chain, kNotifyFormatChanged, 0);
}

// States and seeking --------------------------------------------------------------

int OggVorbisDecoder::StateChange(int32_t state) {
  LockGuard guard(m_core.lock);
  const int32_t old = m_core.state;
  if (state == kStateStopped && old != kStateStopped) {
    LockGuard decoder(m_decoderLock);
    CloseVorbis();
  } else if (old == kStateStopped && state != kStateStopped) {
    ReleasePacket();
    m_probe = nullptr;
    m_lastLink = kNoLink;
    m_link = 0;
    m_carry.clear();
    m_upstreamFailed = false;
    LockGuard decoder(m_decoderLock);
    m_afterSeek = false;
    CloseVorbis();
    if (!OpenVorbis()) return ErrorCode(kOggInitFailed);
    m_info = ov_info(&m_vorbis, kCurrentLink);
    m_sent = 0;
  }
  m_core.state = state;
  return kOk;
}

// Clamped to the current link's length; a time within a second of where the
// decoder stands does not move it. A seek vorbisfile refuses answers its
// error and changes nothing.
int OggVorbisDecoder::Seek(double time, int32_t, bool) {
  LockGuard guard(m_core.lock);
  LockGuard decoder(m_decoderLock);
  if (!m_open) return MediaSystemError(kMsCannotSeek);
  const double total = ov_time_total(&m_vorbis, m_link);
  if (total >= 0 && time > total) time = total;
  if (time < 0) time = 0;
  if (std::fabs(time - ov_time_tell(&m_vorbis)) <= kSeekSlackSeconds) return kOk;
  // The end itself is a sample position, not a time inside the stream.
  const bool atTheEnd = time >= ov_time_total(&m_vorbis, kCurrentLink);
  const int moved =
      atTheEnd ? ov_pcm_seek(&m_vorbis, ov_pcm_total(&m_vorbis, kCurrentLink)) : ov_time_seek(&m_vorbis, time);
  if (moved != 0) return MediaSystemError(kMsCannotSeek);
  m_afterSeek = true;
  m_carry.clear();
  // A stream sought back into after its end has a last packet again.
  m_sent &= ~uint32_t(kSentLast);
  return kOk;
}

// Properties --------------------------------------------------------------------

const PropertyRow<OggVorbisDecoder> OggVorbisDecoder::kRows[] = {
    ZB_MODULE_INFO_ROWS(OggVorbisDecoder, kModuleInfoHelp),
    {kPropModuleInfo | kPropDouble, u"warmuptime",
     u"the approximate amount of time that it takes this module to become ready to play from being stopped",
     [](OggVorbisDecoder&, PropertyValue& v) -> int {
       v.real = kWarmUpSeconds;
       return kOk;
     }},
    {kPropBuffer | kPropString, u"format", u"the audio format that is currently being decoded",
     [](OggVorbisDecoder&, PropertyValue& v) -> int {
       return v.textOut->Assign(W(u"OggVorbis")) ? kOk : kErrOutOfMemory;
     }},
    {kCommentRow, u"author",
     u"the author of the audio file that is currently being decoded - available only during playback",
     [](OggVorbisDecoder& d, PropertyValue& v) { return d.Comment(W(u"artist"), v.textOut); }},
    {kCommentRow, u"title",
     u"the title of the audio file that is currently being decoded - available only during playback",
     [](OggVorbisDecoder& d, PropertyValue& v) { return d.Comment(W(u"title"), v.textOut); }},
    {kCommentRow, u"album",
     u"the original album of the audio file that is currently being decoded - available only during playback",
     [](OggVorbisDecoder& d, PropertyValue& v) { return d.Comment(W(u"album"), v.textOut); }},
    PlaybackRow<&OggVorbisDecoder::InstantBitrate>(kInstantBitrateRow),
    PlaybackRow<&OggVorbisDecoder::AverageBitrate>(kAverageBitrateRow, kAverageBitrateRow.flags | kPropBuffer),
    PlaybackRow<&OggVorbisDecoder::IsVbr>(kIsVbrRow, kPropPlaybackOnly | kPropBuffer | kPropInt),
    PlaybackRow<&OggVorbisDecoder::TotalTime>(kTotalTimeRow),
    PlaybackRow<&OggVorbisDecoder::DecodeTime>(kDecodeTimeRow),
    {kPropStream | kPropInt, u"totaltimeisestimate", u"whether the total length is an estimate or not",
     [](OggVorbisDecoder&, PropertyValue& v) -> int {
       v.integer = 0;
       return kOk;
     }},
};

const PropertyTable<OggVorbisDecoder> OggVorbisDecoder::kProperties{kRows};

int OggVorbisDecoder::GetString(const unsigned short* name, TString<unsigned short>* out) {
  if (!out) return kErrInvalidParameter;
  LockGuard guard(m_core.lock);
  if (kProperties.Knows(name)) return kProperties.GetString(*this, name, out);
  return Comment(name, out);
}

// The values of every comment "name=value" of the current link whose name
// matches without regard to case, joined with ", "; kErrNotFound while
// stopped or when none has a value.
int OggVorbisDecoder::Comment(const unsigned short* name, TString<unsigned short>* out) {
  if (!Playing() || !name) return kErrNotFound;
  TString<char> key;
  key.AssignW(name);
  const int keyLength = key.Length();
  TString<unsigned short> joined;
  {
    LockGuard decoder(m_decoderLock);
    vorbis_comment* comments = m_open ? ov_comment(&m_vorbis, m_link) : nullptr;
    if (!comments) return ErrorCode(kOggInfoFailed);
    for (int i = 0; i < comments->comments; ++i) {
      const char* text = comments->user_comments[i];
      const int length = comments->comment_lengths[i];
      if (!text || length <= keyLength || text[keyLength] != '=' ||
          CompareText(text, key.Chars(), false, keyLength) != 0)
        continue;
      TString<unsigned short> value;
      value.AssignA(text + keyLength + 1, length - keyLength - 1);
      if (joined.Length() > 0) joined.Assign(W(u", "), -1, false);
      joined.Assign(value.Chars(), -1, false);
    }
  }
  if (joined.Length() == 0) return kErrNotFound;
  return out->Assign(joined.Chars()) ? kOk : kErrOutOfMemory;
}

int OggVorbisDecoder::InstantBitrate(PropertyValue& v) {
  LockGuard decoder(m_decoderLock);
  long rate = m_open ? ov_bitrate(&m_vorbis, m_link) : -1;
  if (rate < 0) return ErrorCode(kOggInfoFailed);
  v.integer = int32_t(rate);
  return kOk;
}

int OggVorbisDecoder::AverageBitrate(PropertyValue& v) {
  if (!m_info || m_info->bitrate_nominal <= 0) return kErrNotFound;
  v.integer = int32_t(m_info->bitrate_nominal);
  return kOk;
}

// Fixed only when the encoder held the rate to one value: upper and lower
// bounds set and equal.
int OggVorbisDecoder::IsVbr(PropertyValue& v) {
  v.integer = m_info && m_info->bitrate_upper > 0 && m_info->bitrate_upper == m_info->bitrate_lower ? 0 : 1;
  return kOk;
}

int OggVorbisDecoder::TotalTime(PropertyValue& v) {
  LockGuard decoder(m_decoderLock);
  double total = m_open ? ov_time_total(&m_vorbis, m_link) : -1;
  if (total < 0) return ErrorCode(kOggInfoFailed);
  v.real = total;
  return kOk;
}

int OggVorbisDecoder::DecodeTime(PropertyValue& v) {
  LockGuard decoder(m_decoderLock);
  double now = m_open ? ov_time_tell(&m_vorbis) : -1;
  if (now < 0) return ErrorCode(kOggInfoFailed);
  v.real = now;
  return kOk;
}

// Callbacks and file types ------------------------------------------------------

int OggVorbisDecoder::RegisterCallback(ICallbackSink* sink, intptr_t context) {
  return m_callbacks.Register(sink, context);
}

int OggVorbisDecoder::UnregisterCallback(ICallbackSink* sink, intptr_t context) {
  return m_callbacks.Unregister(sink, context);
}

int OggVorbisDecoder::GetFileTypes(FileTypeList* list) {
  if (!list) return kErrInvalidParameter;
  FileTypeEntry* e = list->AppendNew();
  if (!e) return kErrOutOfMemory;
  e->pattern.AssignW(W(u"*.ogg"));
  e->description.AssignW(W(u"OGG Vorbis Audio Files"));
  return kOk;
}

int OggVorbisDecoder::GetMimeTypes(FileTypeList* list) {
  if (!list) return kErrInvalidParameter;
  list->RemoveAll();
  return kOk;
}
