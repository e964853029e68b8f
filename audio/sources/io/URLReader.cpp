#include "audio/sources/io/URLReader.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "audio/sources/io/ReaderPacket.h"
#include "core/mediacore/IMediaCore.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "platform/MilliClock.h"
#include "platform/Process.h"
#include "platform/Socket.h"
#include "platform/SpecialFolders.h"
#include "platform/Wait.h"

namespace {

const ModuleInfo kInfo = {u"URLReader", u"Internet Stream Reader", u"Copyright (c) Team Zimbrel", 1.0};

constexpr char kStreamSet[] = "Stream";
// A read waits for the network in rounds of this length, so the silence limit
// is checked at least this often (and the abort event ends a round at once).
constexpr uint32_t kReceiveRoundMs = 100;
// How long the buffering thread waits at the end of the stream before it
// looks again (a reconnect may give it more).
constexpr uint32_t kEndPollMs = 50;
// The disk-cache reader's wait for the download between looks.
constexpr uint32_t kCacheWaitMs = 50;
constexpr char kCachePrefix[] = "zbrstrm.";

struct Scheme {
  const char16_t* text;
  int length;
  int scanCost;
};
const Scheme kSchemes[] = {{u"http://", 7, 768}, {u"raw://", 6, 768}, {u"ftp://", 6, 1024}};

const Scheme* SchemeOf(const unsigned short* url) {
  if (!url) return nullptr;
  for (const Scheme& s : kSchemes)
    if (CompareTextW(url, W(s.text), false, s.length) == 0) return &s;
  return nullptr;
}

// Clamped to what a 32-bit property holds.
int32_t Clamp32(int64_t value) { return value > INT32_MAX ? INT32_MAX : int32_t(value); }

void Assign(const char* text, TString<unsigned short>* out, bool* has) {
  *has = text && *text;
  if (*has)
    out->AssignA(text);
  else
    out->Release();
}

}  // namespace

IAudioModule* CreateURLReader() { return new (std::nothrow) URLReader; }

URLReader::URLReader() : AudioModule(kInfo, kHasOutput | kMakesPackets) {
  m_format = AudioFormat::CreateByteStream();
  m_errors = m_core.errors;
  static const char* const kSoundIoTexts[kSoundIoErrorCount] = {
#define ZB_SOUNDIO_ERROR_TEXT(name, text) text,
      ZB_SOUNDIO_ERRORS(ZB_SOUNDIO_ERROR_TEXT)
#undef ZB_SOUNDIO_ERROR_TEXT
  };
  int base = RegisterErrorSet(m_errors, "SoundIO", kSoundIoTexts, kSoundIoErrorCount);
  m_disconnected = base < 0 ? base - kSoundIoDisconnected : kErrReadFailed;
  m_unknownSize = base < 0 ? base - kSoundIoUnknownSize : kErrUnknown;
  // The proxy is put on it by Open: the media core may be making this very
  // reader (it lists the stream readers as it starts).
  m_stream = NewStream(Channel::kNone, Route::kDirect);
}

URLReader::~URLReader() {
  StateChange(kStateStopped);
  Close();
  if (m_stream) m_stream->Release();
  if (m_format) m_format->Release();
}

// Streams ---------------------------------------------------------------------

INetStream* URLReader::NewStream(Channel channel, Route route) {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_TcpIpStreamer, IID_NetStream, &made, nullptr) < 0 || !made) return nullptr;
  INetStream* stream = static_cast<INetStream*>(made);
  stream->SetAbortEvent(&m_abort);
  if (channel == Channel::kMetadata) stream->SetProgressCallback(m_channel.get());
  if (route == Route::kUserProxy) ApplyProxy(stream);
  return stream;
}

void URLReader::ApplyProxy(INetStream* stream) {
  void* made = nullptr;
  if (QorClient::CreateInstance(CLSID_MediaCore, IID_MediaCore, &made, nullptr) < 0 || !made) return;
  IMediaCore* core = static_cast<IMediaCore*>(made);
  core->ApplyProxySettings(stream);
  core->Release();
}

URLReader::Received URLReader::Receive(INetStream* stream, void* buffer, int32_t size) {
  const uint32_t start = platform::MilliClockNow();
  for (;;) {
    int n = stream->Read(buffer, size, NetWait::DontWait);
    if (n > 0) return {Got::Data, n, 0};
    if (n < 0) {
      if (ErrorCodeIs(m_errors, n, kStreamEnded, kStreamSet)) return {Got::Ended, 0, 0};
      if (m_abort.IsSet()) return {Got::Aborted, 0, 0};
      return {Got::Failed, 0, n};
    }
    if (m_abort.IsSet()) return {Got::Aborted, 0, 0};
    if (uint32_t(platform::MilliClockNow() - start) >= kSilenceLimitMs) return {Got::Failed, 0, m_disconnected};
    platform::SocketWait w =
        platform::WaitSocket(stream->GetSocket(), platform::SocketWaitFor::Readable, &m_abort, kReceiveRoundMs);
    if (w == platform::SocketWait::Aborted) return {Got::Aborted, 0, 0};
    // A connection without a socket has nothing more to give.
    if (w == platform::SocketWait::Failed) return {Got::Failed, 0, m_disconnected};
  }
}

int URLReader::StreamCode(StreamErrorIndex index) {
  ErrorSet* set = m_errors ? m_errors->FindSet(kStreamSet) : nullptr;
  return set ? set->base - index : kErrUnknown;
}

int URLReader::PinError(int code) {
  if (ErrorCodeIs(m_errors, code, kStreamClosed, kStreamSet) || ErrorCodeIs(m_errors, code, kStreamDropped, kStreamSet))
    return m_disconnected;
  return code;
}

void URLReader::NoteStreamOpen(INetStream* stream) {
  m_streamOpen = stream && (stream->GetFlags() & kNetFlagOpen) != 0;
}

void URLReader::SnapshotHeaders(INetStream* stream) {
  LockGuard props(m_core.lock);
  Assign(stream->GetResponseHeader("icy-title"), &m_icyTitle, &m_hasIcyTitle);
  Assign(stream->GetResponseHeader("icy-genre"), &m_icyGenre, &m_hasIcyGenre);
  Assign(stream->GetResponseHeader("icy-url"), &m_icyUrl, &m_hasIcyUrl);
  Assign(stream->GetResponseHeader("x-audiocast-name"), &m_castName, &m_hasCastName);
  Assign(stream->GetResponseHeader("x-audiocast-genre"), &m_castGenre, &m_hasCastGenre);
  Assign(stream->GetResponseHeader("x-audiocast-url"), &m_castUrl, &m_hasCastUrl);
}

// Open and Close ----------------------------------------------------------------

int URLReader::CanRead(const unsigned short* url, uint32_t* score1, uint32_t* score2) {
  bool ours = SchemeOf(url) != nullptr;
  if (score1) *score1 = ours ? 100 : 0;
  if (score2) *score2 = ours ? 100 : 0;
  return kOk;
}

int URLReader::GetScanCost(const unsigned short* url) {
  const Scheme* scheme = SchemeOf(url);
  return scheme ? scheme->scanCost : 0;
}

int URLReader::Open(const unsigned short* url) {
  LockGuard state(m_stateLock);
  if (m_open) return kErrMustCloseFirst;
  // Code -8 is what every reader answers for a URL it does not read.
  if (!SchemeOf(url)) return kErrWriteFailed;
  if (!m_stream) return kErrUnknownType;
  TString<char> url8{TString<unsigned short>(url)};
  {
    LockGuard props(m_core.lock);
    m_channel.reset(new (std::nothrow) AudiocastChannel);
    if (!m_channel) return kErrOutOfMemory;
  }
  m_stream->SetProgressCallback(m_channel.get());
  ApplyProxy(m_stream);

  // The probe asks for the first byte only: a server that serves ranges
  // answers with that one byte, and its stream can be reopened anywhere.
  int rc = m_stream->Open(url8.Chars(), kNetRead, 0, 1);
  bool seekable = rc >= 0 && m_stream->GetContentLength() == 1;
  if (seekable) {
    m_stream->Close();
    rc = m_stream->Open(url8.Chars(), kNetRead, 0, kNetUnknownLength);
  }
  if (rc < 0) {
    m_stream->SetProgressCallback(nullptr);
    LockGuard props(m_core.lock);
    m_channel.reset();
    return rc;
  }
  const int64_t length = m_stream->GetContentLength();
  {
    LockGuard pin(m_pinLock);
    m_url = url8;
    m_seekable = seekable;
    m_contentLength = length;
    m_connectionOffset = 0;
    m_position = 0;
    m_rewind = 0;
    m_history.Clear();
    m_received = 0;
    m_finished = false;
    m_storedError = 0;
    NoteStreamOpen(m_stream);
  }
  SnapshotHeaders(m_stream);
  bool diskBuffer;
  {
    LockGuard props(m_core.lock);
    m_urlText = TString<unsigned short>(url);
    diskBuffer = m_diskBuffer;
  }
  m_diskCaching = false;
  if (diskBuffer && length >= 0 && length <= kMaxCacheBytes) {
    if (!OpenCache()) {
      m_stream->SetProgressCallback(nullptr);
      m_stream->Close();
      NoteStreamOpen(m_stream);
      LockGuard props(m_core.lock);
      m_channel.reset();
      return kErrFileIo;
    }
    // The download starts at once; seeks are served from the file.
    m_diskCaching = true;
    if (StartThread(0)) m_buffering = true;
  }
  m_open = true;
  return rc;
}

bool URLReader::OpenCache() {
  std::string dir = platform::PrivateDirectory(platform::TempDir(),
                                               "zimbrel2-" + std::to_string(platform::CurrentUserId()));
  if (dir.empty() || !platform::CreateUniqueFile(dir, kCachePrefix, &m_cacheWriter, &m_cachePath)) return false;
  LockGuard pin(m_pinLock);
  if (!m_cacheReader.Open(m_cachePath.c_str(), platform::kFileRead, platform::FileCreate::OpenExisting,
                          platform::FileHint::Sequential)) {
    CloseCache();
    return false;
  }
  m_cacheSize = 0;
  return true;
}

void URLReader::CloseCache() {
  {
    LockGuard pin(m_pinLock);
    m_cacheReader.Close();
  }
  m_cacheWriter.Close();
  if (!m_cachePath.empty()) platform::DeletePath(m_cachePath.c_str());
  m_cachePath.clear();
  m_cacheSize = 0;
}

int URLReader::Close() {
  // A running thread is stopped: its read and a prebuffer wait end first.
  if (m_threadAlive || m_buffering) m_abort.Set();
  LockGuard state(m_stateLock);
  StopThread();
  m_buffering = false;
  if (m_diskCaching) {
    m_diskCaching = false;
    CloseCache();
  }
  if (m_stream) {
    LockGuard stream(m_streamLock);
    m_stream->SetProgressCallback(nullptr);
    if (m_stream->GetFlags() & kNetFlagOpen) m_stream->Close();
    NoteStreamOpen(m_stream);
  }
  {
    LockGuard props(m_core.lock);
    m_channel.reset();
    m_urlText.Release();
  }
  {
    LockGuard pin(m_pinLock);
    m_rewind = 0;
    m_open = false;
  }
  m_abort.Reset();
  return kOk;
}

// States and the buffering thread ------------------------------------------------

int URLReader::StateChange(int32_t state) {
  // A stop ends a wait for the prebuffer level and a blocked network read
  // before it asks for the state lock. A download to the cache file goes on:
  // it lasts from Open to Close.
  const bool abortFirst = state == kStateStopped && !m_diskCaching;
  if (abortFirst) m_abort.Set();
  LockGuard guard(m_stateLock);
  const int32_t old = m_core.state;
  if (state == kStateStopped && old != kStateStopped) {
    // The pin goes on taking from the stopped ring, which is aborted and
    // empty: it ends instead of waiting for the network while stopped.
    if (m_buffering && !m_diskCaching) StopThread();
  } else if (old == kStateStopped &&
             (state == kStatePaused || state == kStatePrebuffering || state == kStatePlaying)) {
    if (!m_diskCaching) {
      int32_t size;
      double prebuffer;
      {
        LockGuard props(m_core.lock);
        size = m_bufferSize;
        prebuffer = m_prebuffer;
      }
      if (size > 0) ResumeConnection();
      m_buffering = size > 0 && m_open && StartThread(size);
      if (m_buffering) WaitForPrebuffer(prebuffer);
    }
  } else if (old == kStateStopped && state == kStateFormatDetection) {
    if (!m_diskCaching) m_buffering = false;
  }
  m_core.state = state;
  if (abortFirst && !m_thread) m_abort.Reset();
  return kOk;
}

bool URLReader::StartThread(int32_t ringSize) {
  if (m_thread) return true;
  if (ringSize > 0) {
    LockGuard pin(m_pinLock);
    if (m_ring.Resize(ringSize) == EventRingBuffer::kFailed) return false;
    m_ring.Clear();
    m_ring.SetAborted(false);
  }
  m_storedError = 0;
  m_threadAlive = true;
  m_stop.Reset();
  m_thread = platform::Thread::Start(&URLReader::BufferingMain, this, platform::ThreadPriority::AboveNormal);
  if (!m_thread) m_threadAlive = false;
  return m_thread != nullptr;
}

void URLReader::StopThread() {
  if (!m_thread) return;
  m_abort.Set();
  m_stop.Set();
  // A pin waiting on the ring wakes and ends.
  m_ring.SetAborted(true);
  if (m_thread->Id() != platform::CurrentThreadId()) m_thread->Join();
  m_thread.reset();
  {
    LockGuard pin(m_pinLock);
    m_ring.Clear();
  }
  m_stop.Reset();
  m_abort.Reset();
}

void URLReader::WaitForPrebuffer(double level) {
  if (level <= 0.0) return;
  m_inPrebuffer = true;
  const uint32_t start = platform::MilliClockNow();
  while (!m_abort.IsSet() && !m_finished && m_threadAlive) {
    const int32_t capacity = m_ring.Capacity();
    const int32_t held = m_ring.Available();
    // A full ring holds capacity - 1 bytes: it counts as any level.
    if (capacity <= 0 || double(held) / capacity >= level || held >= capacity - 1) break;
    if (uint32_t(platform::MilliClockNow() - start) >= kPrebufferTimeoutMs) break;
    platform::WaitOne(m_abort, 1);
  }
  m_inPrebuffer = false;
}

unsigned URLReader::BufferingMain(void* self) {
  static_cast<URLReader*>(self)->Buffering();
  return kOk;
}

void URLReader::Buffering() {
  uint8_t piece[kNetworkReadBytes];
  const bool toDisk = m_diskCaching;
  for (;;) {
    int32_t n = 0;
    if (!m_finished) {
      Received r;
      {
        LockGuard stream(m_streamLock);
        r = Receive(m_stream, piece, kNetworkReadBytes);
        NoteStreamOpen(m_stream);
      }
      if (r.got == Got::Ended) {
        m_finished = true;
      } else if (r.got != Got::Data) {
        // A stop aborts the read: nothing to report. Any other failure ends
        // the stream for the pin once it has taken what is held.
        if (r.got == Got::Failed) m_storedError = PinError(r.code);
        break;
      } else {
        n = r.count;
        m_received += n;
      }
    }
    if (toDisk) {
      if (n == 0) break;  // the whole stream is in the file
      // The download never grows the file beyond the cap.
      size_t room = size_t(std::max<int64_t>(0, kMaxCacheBytes - m_cacheSize));
      size_t written = 0;
      bool ok = room >= size_t(n) && m_cacheWriter.Write(piece, size_t(n), &written);
      m_cacheSize += int64_t(written);
      m_cacheGrew.Set();
      if (!ok) {
        m_storedError = kErrFileIo;
        break;
      }
      if (platform::WaitOne(m_stop, 0)) break;
      continue;
    }
    if (n > 0) {
      if (m_ring.Write(piece, n, RingWait::Yes, RingWrite::All, &m_stop) < 0) break;
      continue;
    }
    // At the end: the pin drains what is held, then gets 0.
    m_ring.SetAborted(true);
    if (platform::WaitOne(m_stop, kEndPollMs)) break;
  }
  if (toDisk) m_cacheWriter.Close();
  m_ring.SetAborted(true);
  m_cacheGrew.Set();
  m_threadAlive = false;
}

int URLReader::Seek(double, int32_t, bool) {
  LockGuard pin(m_pinLock);
  m_packetFlags &= ~kPacketLast;
  return kOk;
}

// The pin ---------------------------------------------------------------------

int URLReader::OutputGetPacket(AudioPacket** holder) {
  if (!m_core.chain) return MediaSystemError(kMsNeedsChain);
  if (!m_core.allocator) return kErrOutOfMemory;
  AudioPacket* packet = nullptr;
  int rc = m_core.allocator->Allocate(&packet, kPacketBytes);
  if (rc < 0) return rc;
  uint32_t streamId, instanceId;
  {
    LockGuard props(m_core.lock);
    streamId = m_streamId;
    instanceId = m_instanceId;
  }

  LockGuard pin(m_pinLock);
  const int64_t start = m_position;
  if (start < 0) {
    packet->Release();
    return MediaSystemError(kMsCannotSeek);
  }
  int32_t got = Read(packet->data, kPacketBytes);
  if (got < 0) {
    packet->Release();
    return PinError(got);
  }
  if (NoMorePackets(m_packetFlags, uint32_t(got))) {
    packet->Release();
    return MediaSystemError(kMsNoMorePackets);
  }
  m_position = start + got;
  // A packet cut short by a failure is not the stream's last: the failure
  // comes with the next one, so the decoder fails instead of ending.
  const uint32_t flags = NextPacketFlags(&m_packetFlags, uint32_t(got), kPacketBytes, m_storedError < 0);
  FillReaderPacket(packet, uint32_t(got), double(start), flags, streamId, instanceId, m_format);
  StorePacket(holder, packet);
  packet->Release();
  return kOk;
}

int URLReader::OutputGetFormats(AudioFormatList* list) {
  if (!m_format || !list->Append(m_format)) return kErrOutOfMemory;
  m_format->AddRef();
  return kOk;
}

int URLReader::OutputConnect(IAudioInputPin* downstream) {
  LockGuard pin(m_pinLock);
  m_downstream = downstream;
  return kOk;
}

int32_t URLReader::Read(uint8_t* buffer, int32_t count) {
  if (m_diskCaching) return ReadCache(buffer, count);
  int32_t done = 0;
  // Bytes a backward seek stepped over come again out of the history.
  if (m_rewind < 0) {
    done = std::min(count, -m_rewind);
    m_history.CopyBack(m_rewind, buffer, done);
    m_rewind += done;
    if (done == count) return count;
  }
  int32_t fresh;
  if (m_buffering) {
    fresh = m_ring.Read(buffer + done, count - done, RingWait::Yes, RingRead::Take);
    if (fresh <= 0) {
      fresh = 0;
      const int stored = m_storedError;
      if (done == 0 && stored < 0) return stored;
    }
  } else {
    const int stored = m_storedError;
    if (stored < 0) {
      if (done > 0) return done;
      return stored;
    }
    fresh = ReadDirect(buffer + done, count - done);
    if (fresh < 0) return done > 0 ? done : fresh;
  }
  m_history.Append(buffer + done, fresh);
  return done + fresh;
}

// Reads straight from the stream until count bytes are there, the stream ends
// or fails: the bytes read, or the failure when none were.
int32_t URLReader::ReadDirect(uint8_t* buffer, int32_t count) {
  LockGuard stream(m_streamLock);
  if (!m_stream) return kErrUnknownType;
  int32_t done = 0;
  while (done < count) {
    Received r = Receive(m_stream, buffer + done, std::min(count - done, kNetMaxTransfer));
    NoteStreamOpen(m_stream);
    if (r.got == Got::Data) {
      done += r.count;
      m_received += r.count;
      continue;
    }
    if (r.got == Got::Ended) m_finished = true;
    if (done == 0 && r.got == Got::Failed) return r.code;
    // The bytes that came go out first; the failure with the next read.
    if (r.got == Got::Failed) m_storedError = PinError(r.code);
    if (done == 0 && r.got == Got::Aborted) return StreamCode(kStreamAborted);
    break;
  }
  return done;
}

// Disk caching: the file holds what the download has written so far. A read
// that reaches its end waits for more until the download has ended.
int32_t URLReader::ReadCache(uint8_t* buffer, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    size_t got = 0;
    if (!m_cacheReader.Read(buffer + done, size_t(count - done), &got)) break;
    done += int32_t(got);
    if (done == count || got > 0) continue;
    if (!m_threadAlive) {
      // The download has ended: what it wrote last is read once more.
      if (!m_cacheReader.Read(buffer + done, size_t(count - done), &got) || got == 0) break;
      done += int32_t(got);
      continue;
    }
    if (m_abort.IsSet()) break;
    platform::WaitOne(m_cacheGrew, kCacheWaitMs);
  }
  const int stored = m_storedError;
  if (done == 0 && stored < 0) return stored;
  return done;
}

// Seeks ---------------------------------------------------------------------

int URLReader::GetPosition(int64_t* position) {
  if (!position) return kErrInvalidParameter;
  *position = m_position;
  return kOk;
}

int URLReader::SeekTo(int64_t target) {
  LockGuard state(m_stateLock);
  LockGuard pin(m_pinLock);
  const int64_t position = m_position;
  if (target == position) {
    m_packetFlags |= kPacketAfterSeek;
    return kOk;
  }
  const int64_t length = m_contentLength;
  if (target < 0 || (length >= 0 && length < target)) return kErrOutOfRange;
  if (!m_seekable && target != 0) return MediaSystemError(kMsCannotSeek);
  int rc = kOk;
  if (m_diskCaching) {
    if (target > m_cacheSize) return kErrOutOfRange;
    if (m_cacheReader.Seek(target, platform::kSeekFromStart) < 0) return kErrFileIo;
    m_position = target;
  } else {
    // The history ends at the newest byte received (head).
    const int64_t head = position - m_rewind;
    if (position >= 0 && target < position && head - target <= m_history.Count()) {
      m_rewind -= int32_t(position - target);
      m_position = target;
    } else if (position >= 0 && target > position && m_buffering && target <= head + m_ring.Available()) {
      rc = SkipForward(target - position);
    } else if (position >= 0 && target > position && !m_buffering && target <= head + kForwardReadLimit) {
      rc = SkipForward(target - position);
    } else {
      rc = Reconnect(target);
    }
  }
  if (rc < 0) return rc;
  m_packetFlags = (m_packetFlags & ~kPacketLast) | kPacketAfterSeek;
  return kOk;
}

// Forward within what has arrived (or within a short read): first out of the
// history, then from the ring or the stream. The skipped bytes join the
// history, so it still ends at the newest byte received.
int URLReader::SkipForward(int64_t distance) {
  int64_t left = distance;
  if (m_rewind < 0) {
    int32_t n = int32_t(std::min<int64_t>(left, -m_rewind));
    m_rewind += n;
    m_position += n;
    left -= n;
  }
  uint8_t scratch[kNetworkReadBytes];
  while (left > 0) {
    int32_t want = int32_t(std::min<int64_t>(left, kNetworkReadBytes));
    int32_t got = m_buffering ? m_ring.Read(scratch, want, RingWait::Yes, RingRead::Take) : ReadDirect(scratch, want);
    if (got < 0) return PinError(got);
    if (got == 0) return kErrOutOfRange;  // the stream ended first
    m_history.Append(scratch, got);
    m_position += got;
    left -= got;
  }
  return kOk;
}

// A new connection from target on, replacing the old one once it stands. The
// buffering thread is stopped first, so it never reads from a stream that is
// going; the history, which held bytes before the old position, is emptied.
int URLReader::Reconnect(int64_t target) {
  if (m_contentLength < 0) return MediaSystemError(kMsCannotSeek);
  const bool restart = m_thread && !m_diskCaching;
  StopThread();
  int rc = Connect(target, target);
  if (rc < 0) {
    m_position = -1;
    return MediaSystemError(kMsCannotSeek);
  }
  if (restart) {
    int32_t size;
    {
      LockGuard props(m_core.lock);
      size = m_bufferSize;
    }
    m_buffering = size > 0 && StartThread(size);
  }
  return kOk;
}

// Opens the URL from byte start on a new stream and makes it the reader's;
// its bytes are the stream's from offset on (start itself, or for a live
// stream where the pin stands). The stream's failure when it did not open.
int URLReader::Connect(int64_t start, int64_t offset) {
  INetStream* fresh = NewStream(Channel::kMetadata, Route::kUserProxy);
  int rc = fresh ? fresh->Open(m_url.Chars(), kNetRead, start, kNetUnknownLength) : kErrUnknownType;
  if (rc < 0) {
    if (fresh) fresh->Release();
    return rc;
  }
  INetStream* old;
  {
    LockGuard stream(m_streamLock);
    old = m_stream;
    m_stream = fresh;
    NoteStreamOpen(fresh);
  }
  if (old) {
    old->SetProgressCallback(nullptr);
    old->Release();
  }
  SnapshotHeaders(fresh);
  LockGuard pin(m_pinLock);
  m_connectionOffset = offset;
  m_position = offset;
  m_rewind = 0;
  m_history.Clear();
  m_received = 0;
  m_finished = false;
  m_storedError = 0;
  return kOk;
}

// A stop empties the ring, and may abort the connection with the read it
// interrupts. Playing again goes on where the pin stands: a server that seeks
// is asked for the stream from there when the connection is gone or has
// delivered beyond it; a live stream (no length) carries on, over a new
// connection from its live edge when the old one is gone. A connection that
// ended normally, or one that could only start over from the beginning of a
// known length, stays as it is.
void URLReader::ResumeConnection() {
  if (!m_open || m_finished) return;
  const int64_t position = m_position;
  if (position < 0) return;
  const bool inStep = m_connectionOffset + m_received == position - m_rewind;
  if (m_seekable && (!m_streamOpen || !inStep))
    Connect(position, position);
  else if (m_contentLength < 0 && !m_streamOpen)
    Connect(0, position);
}

// Lengths and reads elsewhere -------------------------------------------------

int URLReader::GetLength(int64_t* length, int64_t* length2) {
  const int64_t total = m_contentLength;
  if (total < 0) return m_unknownSize;
  if (m_diskCaching) {
    if (length) *length = total;
    if (length2) *length2 = m_cacheSize;
    return kOk;
  }
  if (!m_streamOpen) return kErrUnknown;
  if (length) *length = total;
  if (length2) *length2 = total;
  return kOk;
}

int URLReader::ReadAt(int64_t offset, void* buffer, uint32_t length, uint32_t* read) {
  if (read) *read = 0;
  if (!m_streamOpen) return kErrUnknown;
  if (!buffer && length) return kErrInvalidParameter;
  if (length == 0) return kOk;
  INetStream* side = NewStream(Channel::kNone, Route::kUserProxy);
  if (!side) return kErrUnknownType;
  int rc = side->Open(m_url.Chars(), kNetRead, offset, int64_t(length));
  uint32_t done = 0;
  while (rc >= 0 && done < length) {
    int32_t want = int32_t(std::min<uint32_t>(length - done, uint32_t(kNetMaxTransfer)));
    Received r = Receive(side, static_cast<uint8_t*>(buffer) + done, want);
    if (r.got == Got::Data) {
      done += uint32_t(r.count);
    } else {
      if (r.got == Got::Failed) rc = r.code;
      if (r.got == Got::Aborted) rc = StreamCode(kStreamAborted);
      break;
    }
  }
  side->Release();
  if (rc < 0) return rc;
  if (read) *read = done;
  return kOk;
}

// Properties ------------------------------------------------------------------

int URLReader::GetString(const unsigned short* name, TString<unsigned short>* out) {
  {
    LockGuard props(m_core.lock);
    if (m_channel) m_channel->Poll(m_received);
  }
  return TableSettings<URLReader>::GetString(name, out);
}

int URLReader::EnumProperties(PropertyList* list) {
  LockGuard props(m_core.lock);
  return (m_streamOpen ? kProperties : kClosedListing).Enumerate(list);
}

const PropertyRow<URLReader> URLReader::kRows[] = {
    ZB_MODULE_INFO_ROWS(URLReader, kModuleInfoHelp),
    {kPropModuleInfo | kPropDouble, u"warmuptime",
     u"the approximate amount of time that it takes this module to become ready to play from being stopped",
     [](URLReader&, PropertyValue& v) -> int {
       v.real = 10.0;
       return kOk;
     }},
    {kPropInt, u"inprebuffer", u"whether the stream reader is buffering in anticipation of playback or not",
     [](URLReader& r, PropertyValue& v) -> int {
       v.integer = r.m_inPrebuffer ? 1 : 0;
       return kOk;
     }},
    // Listed only while a stream is open (kClosedListing ends before these).
    {kPropBuffer | kPropString, u"url", u"the source of the data which is to be decoded",
     [](URLReader& r, PropertyValue& v) { return r.GetUrl(v.textOut); }},
    {kPropPlaybackOnly | kPropStream | kPropString, u"streamtitle",
     u"the description of this stream - available only during playback",
     [](URLReader& r, PropertyValue& v) {
       return r.GetHeader(r.m_icyTitle, r.m_hasIcyTitle, r.m_castName, r.m_hasCastName, v.textOut);
     }},
    {kPropPlaybackOnly | kPropStream | kPropString, u"genre",
     u"the genre of the audio stream that is currently being received - available only during playback",
     [](URLReader& r, PropertyValue& v) {
       return r.GetHeader(r.m_icyGenre, r.m_hasIcyGenre, r.m_castGenre, r.m_hasCastGenre, v.textOut);
     }},
    {kPropPlaybackOnly | kPropStream | kPropString, u"streamurl",
     u"the web page URL related to this stream - available only during playback",
     [](URLReader& r, PropertyValue& v) {
       return r.GetHeader(r.m_icyUrl, r.m_hasIcyUrl, r.m_castUrl, r.m_hasCastUrl, v.textOut);
     }},
    {kPropSettable | kPropInt | kPropStored, u"buffersize", u"the size of the read buffer",
     &GetMember<&URLReader::m_bufferSize>,
     [](URLReader& r, const PropertyValue& v) { return r.SetBufferSize(v.integer); }},
    {kPropSettable | kPropDouble | kPropStored, u"prebuffer",
     u"the proportion of the read buffer that must be filled before any data will be passed along",
     &GetMember<&URLReader::m_prebuffer>,
     [](URLReader& r, const PropertyValue& v) { return r.SetPrebuffer(v.real); }},
    {kPropDouble, u"bufferlevel", u"the proportion of the read buffer that is currently filled",
     [](URLReader& r, PropertyValue& v) { return r.GetBufferLevel(&v.real); }},
    {kPropSettable | kPropInt | kPropStored, u"diskbuffer",
     u"whether to stream incoming data to disk as a cache for seeking", &GetMember<&URLReader::m_diskBuffer>,
     &SetMember<&URLReader::m_diskBuffer>},
    {kPropSettable | kPropInt, u"streamid", u"a 32 bit number to be associated with this stream",
     &GetMember<&URLReader::m_streamId>, &SetMember<&URLReader::m_streamId>},
    // Answered, not listed.
    {kPropSettable | kPropInt, u"instanceid", nullptr, &GetMember<&URLReader::m_instanceId>,
     &SetMember<&URLReader::m_instanceId>},
    {kPropInt, u"streamdatalength", nullptr,
     [](URLReader& r, PropertyValue& v) { return r.GetDataLength(&v.integer, false); }},
    {kPropInt, u"streamdataavailable", nullptr,
     [](URLReader& r, PropertyValue& v) { return r.GetDataLength(&v.integer, true); }},
};

const PropertyTable<URLReader> URLReader::kProperties{kRows};
// The four information rows, "warmuptime" and "inprebuffer".
const PropertyTable<URLReader> URLReader::kClosedListing{kRows, 6};

int URLReader::GetUrl(TString<unsigned short>* out) {
  // The reader's URL, from Open to Close: also once the whole body has come
  // and the connection has ended (the writers name their files by it).
  if (!m_open) return kErrMustOpenFirst;
  *out = m_urlText;
  return kOk;
}

int URLReader::GetHeader(const TString<unsigned short>& primary, bool hasPrimary,
                         const TString<unsigned short>& fallBack, bool hasFallBack, TString<unsigned short>* out) {
  if (!m_streamOpen) return kErrMustOpenFirst;
  if (!hasPrimary && !hasFallBack) return kErrNotFound;
  *out = hasPrimary ? primary : fallBack;
  return kOk;
}

int URLReader::GetBufferLevel(double* out) {
  if (!m_streamOpen) return kErrMustOpenFirst;
  const int32_t capacity = m_ring.Capacity();
  *out = capacity > 0 ? double(m_ring.Available()) / capacity : 0.0;
  return kOk;
}

int URLReader::GetDataLength(int32_t* out, bool available) {
  const bool caching = m_diskCaching;
  if (!caching && !m_streamOpen) return kErrNotInitialized;
  const int64_t total = m_contentLength;
  if (!available) {
    if (total < 0) return kErrNotFound;
    *out = Clamp32(total);
    return kOk;
  }
  *out = caching ? Clamp32(m_cacheSize) : int32_t(std::max<int64_t>(-1, std::min<int64_t>(total, INT32_MAX)));
  return kOk;
}

int URLReader::SetBufferSize(int32_t value) {
  if (value != 0 && value < kMinBufferSize) return kErrOutOfRange;
  m_bufferSize = value;
  return kOk;
}

int URLReader::SetPrebuffer(double value) {
  if (!(value >= 0.0 && value <= 1.0)) return kErrOutOfRange;
  m_prebuffer = value;
  return kOk;
}
