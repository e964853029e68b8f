#include "audio/sources/io/FileReader.h"

#include <new>

#include "audio/sources/io/ReaderPacket.h"
#include "framework/foundation/PathUtils.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/Process.h"
#include "platform/Wait.h"

namespace {

const ModuleInfo kInfo = {u"FileReader", u"Disk File Reader", u"Copyright (c) Team Zimbrel", 1.0};

constexpr uint32_t kPacketBytes = 1024;
constexpr int32_t kMinBufferSize = 8192;
// How long the read-ahead thread sleeps at the end of the file before it looks
// again (a seek makes the file readable once more).
constexpr uint32_t kEndOfFilePollMs = 50;

const char16_t kScheme[] = u"file://";
constexpr int kSchemeLength = 7;

const char* const kSoundIoTexts[kSoundIoErrorCount] = {
#define ZB_SOUNDIO_ERROR_TEXT(name, text) text,
    ZB_SOUNDIO_ERRORS(ZB_SOUNDIO_ERROR_TEXT)
#undef ZB_SOUNDIO_ERROR_TEXT
};

bool IsFileUrl(const unsigned short* url) { return url && CompareTextW(url, W(kScheme), false, kSchemeLength) == 0; }

bool IsSeparator(unsigned short c) { return c == '\\' || c == '/'; }

bool IsAlnum(unsigned short c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// This computer's name, read once.
const TString<unsigned short>& ComputerName() {
  static const TString<unsigned short> name = [] {
    TString<unsigned short> n;
    n.AssignA(platform::HostName().c_str());
    return n;
  }();
  return name;
}

// host begins with name followed by a separator (name compared without case).
bool HostIs(const unsigned short* host, const unsigned short* name) {
  int length = 0;
  while (name[length]) ++length;
  return length > 0 && CompareTextW(host, name, false, length) == 0 && IsSeparator(host[length]);
}

}  // namespace

bool IsRemotePath(const unsigned short* path) {
  if (!path) return false;
  const unsigned short* p = path;
  // "\\.\" opens the device namespace of this computer: what follows is a
  // local device or drive path.
  if (IsSeparator(p[0]) && IsSeparator(p[1]) && p[2] == '.' && IsSeparator(p[3])) p += 4;
  if (!IsSeparator(p[0]) || !IsSeparator(p[1])) return false;
  const unsigned short* host = nullptr;
  if (p[2] == '?' && IsSeparator(p[3]) && CompareTextW(p + 4, W(u"UNC"), false, 3) == 0 && IsSeparator(p[7]))
    host = p + 8;
  else if (IsAlnum(p[2]))
    host = p + 2;
  if (!host || !host[0] || IsSeparator(host[0])) return false;
  return !HostIs(host, W(u"localhost")) && !HostIs(host, W(u"127.0.0.1")) && !HostIs(host, ComputerName().Chars());
}

IAudioModule* CreateFileReader() { return new (std::nothrow) FileReader; }

FileReader::FileReader() : AudioModule(kInfo, kHasOutput | kMakesPackets) {
  m_format = AudioFormat::CreateByteStream();
  RegisterErrorSet(m_core.errors, "SoundIO", kSoundIoTexts, kSoundIoErrorCount);
}

FileReader::~FileReader() {
  {
    LockGuard state(m_stateLock);
    StopReadAhead();
  }
  {
    LockGuard file(m_fileLock);
    if (m_file.IsOpen()) m_file.Close();
  }
  if (m_format) m_format->Release();
}

// States ---------------------------------------------------------------------

int FileReader::StateChange(int32_t state) {
  LockGuard guard(m_stateLock);
  int32_t old = m_core.state;
  if (state == kStateStopped && old != kStateStopped) {
    StopReadAhead();
    LockGuard props(m_core.lock);
    LockGuard file(m_fileLock);
    if (m_file.IsOpen()) m_file.Seek(0, TFile::kFromStart);
    // Back at the start, the stream ends with its own last packet again.
    m_packetFlags &= ~kPacketLast;
  } else if (old == kStateStopped && (state == kStatePaused || state == kStatePrebuffering || state == kStatePlaying)) {
    // Under the properties lock, so that no packet and no seek runs while the
    // thread starts and the consumed counter is taken.
    LockGuard props(m_core.lock);
    if (m_bufferEnabled) StartReadAhead();
  }
  m_core.state = state;
  return kOk;
}

bool FileReader::StartReadAhead() {
  if (m_thread) return true;
  // The ring holds the whole readbuffersize (one slot stays free), so a chunk,
  // which is never larger, always fits once the ring has drained.
  int32_t capacity = m_bufferSize < INT32_MAX ? m_bufferSize + 1 : INT32_MAX;
  int32_t chunk = m_bufferChunk > 0 && m_bufferChunk < capacity ? m_bufferChunk : capacity - 1;
  if (m_ring.Resize(capacity) == EventRingBuffer::kFailed) return false;
  {
    LockGuard ring(m_ringLock);
    m_ring.Clear();
    m_ring.SetAborted(false);
    m_endMarked = false;
    m_threadAlive = true;
  }
  {
    // Taken before the thread starts: its first read moves the file position.
    LockGuard file(m_fileLock);
    int64_t here = m_file.IsOpen() ? m_file.Seek(0, TFile::kFromCurrent) : 0;
    m_consumed = here < 0 ? 0 : here;
  }
  m_threadChunk = chunk;
  m_stop.Reset();  // a stop left over from a thread that ended by itself
  m_resume.Reset();
  m_thread = platform::Thread::Start(&FileReader::ReadAheadMain, this, platform::ThreadPriority::AboveNormal);
  if (!m_thread) {
    LockGuard ring(m_ringLock);
    m_threadAlive = false;
    return false;
  }
  m_readingAhead = true;
  return true;
}

void FileReader::StopReadAhead() {
  m_readingAhead = false;
  if (!m_thread) return;
  m_stop.Set();
  if (m_thread->Id() != platform::CurrentThreadId()) m_thread->Join();
  m_thread.reset();
  // Aborted as well as emptied: a pin still waiting on the ring wakes and ends.
  LockGuard ring(m_ringLock);
  m_ring.SetAborted(true);
  m_endMarked = true;
  m_ring.Clear();
}

unsigned FileReader::ReadAheadMain(void* self) {
  static_cast<FileReader*>(self)->ReadAhead();
  return kOk;
}

void FileReader::ReadAhead() {
  const int32_t chunkSize = m_threadChunk;
  std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[chunkSize]);
  platform::Waitable* const endWait[] = {&m_stop, &m_resume};
  while (chunk) {
    uint64_t seen = 0;
    uint64_t got = 0;
    bool ok;
    {
      LockGuard file(m_fileLock);
      seen = m_seekCount;
      ok = m_file.Read(chunk.get(), uint64_t(chunkSize), &got);
    }
    if (!ok) break;  // a read failure ends the stream for the pin
    bool atEnd;
    {
      LockGuard ring(m_ringLock);
      if (seen != m_seekCount) continue;  // read before a seek: read again at the new position
      // Bytes that appear after the end was marked are not delivered: the pin
      // may have seen the end already.
      atEnd = got == 0 || m_endMarked;
      if (got == 0 && !m_endMarked) {
        m_ring.SetAborted(true);  // the pin drains what is held, then gets 0
        m_endMarked = true;
      }
    }
    if (atEnd) {
      int woken = platform::WaitAny(endWait, 2, kEndOfFilePollMs);
      if (woken != platform::kWaitTimeout && woken != 1) break;  // stopped, or the wait failed
      continue;
    }
    int32_t n = int32_t(got);
    // Wait for room outside every lock, so a seek never waits on this thread.
    if (m_ring.Write(nullptr, n, RingWait::Yes, RingWrite::TestOnly, &m_stop) < 0) break;
    LockGuard ring(m_ringLock);
    if (seen != m_seekCount) continue;
    // Only this thread stores, so the room found above is still there.
    if (m_ring.Write(chunk.get(), n, RingWait::No, RingWrite::Some) < 0) break;
  }
  LockGuard ring(m_ringLock);
  if (!m_endMarked) {
    m_ring.SetAborted(true);
    m_endMarked = true;
  }
  m_threadAlive = false;
}

int FileReader::Seek(double, int32_t, bool) {
  LockGuard props(m_core.lock);
  m_packetFlags &= ~kPacketLast;
  return kOk;
}

// The pin ---------------------------------------------------------------------

int FileReader::OutputGetPacket(AudioPacket** holder) {
  if (!m_core.chain) return MediaSystemError(kMsNeedsChain);
  if (!m_core.allocator) return kErrOutOfMemory;
  AudioPacket* packet = nullptr;
  int rc = m_core.allocator->Allocate(&packet, kPacketBytes);
  if (rc < 0) return rc;

  LockGuard props(m_core.lock);
  double start = -1.0;
  uint32_t count = 0;
  if (ReadingAhead()) {
    {
      LockGuard file(m_fileLock);
      start = double(m_consumed);
    }
    int32_t got = m_ring.Read(packet->data, int32_t(kPacketBytes), RingWait::Yes, RingRead::Take);
    count = got > 0 ? uint32_t(got) : 0;
    LockGuard file(m_fileLock);
    m_consumed += count;
  } else {
    LockGuard file(m_fileLock);
    int64_t here = m_file.IsOpen() ? m_file.Seek(0, TFile::kFromCurrent) : -1;
    if (here >= 0) start = double(here);
    uint64_t got = 0;
    if (m_file.IsOpen() && m_file.Read(packet->data, kPacketBytes, &got)) count = uint32_t(got);
  }

  if (NoMorePackets(m_packetFlags, count)) {
    packet->Release();
    return MediaSystemError(kMsNoMorePackets);
  }
  // A file whose length is a multiple of 1024 ends with one empty packet.
  const uint32_t flags = NextPacketFlags(&m_packetFlags, count, kPacketBytes);
  FillReaderPacket(packet, count, start, flags, m_streamId, m_instanceId, m_format);
  StorePacket(holder, packet);
  packet->Release();
  return kOk;
}

int FileReader::OutputGetFormats(AudioFormatList* list) {
  if (!m_format || !list->Append(m_format)) return kErrOutOfMemory;
  m_format->AddRef();
  return kOk;
}

int FileReader::OutputConnect(IAudioInputPin* downstream) {
  LockGuard props(m_core.lock);
  m_downstream = downstream;
  return kOk;
}

// IStreamReader ---------------------------------------------------------------

int FileReader::CanRead(const unsigned short* url, uint32_t* score1, uint32_t* score2) {
  bool ours = IsFileUrl(url);
  if (score1) *score1 = ours ? 100 : 0;
  if (score2) *score2 = ours ? 50 : 0;
  return kOk;
}

int FileReader::GetScanCost(const unsigned short* url) {
  if (!url) return 256;
  return IsRemotePath(IsFileUrl(url) ? url + kSchemeLength : url) ? 512 : 256;
}

int FileReader::Open(const unsigned short* url) {
  LockGuard file(m_fileLock);
  if (m_file.IsOpen()) return kErrMustCloseFirst;
  // Code -8 is what every reader answers for a URL it does not read.
  if (!IsFileUrl(url)) return kErrWriteFailed;
  const unsigned short* path = url + kSchemeLength;
  if (!m_file.Open(
          path, kFileModeRead | kFileModeShareRead | kFileModeShareWrite | kFileModeOpenExisting | kFileModeSequential))
    return kErrNotFound;
  m_path = path;
  return kOk;
}

int FileReader::Close() {
  LockGuard file(m_fileLock);
  if (!m_file.IsOpen()) return kErrMustOpenFirst;
  m_file.Close();
  m_path.Release();
  return kOk;
}

int64_t FileReader::FileSize() {
  LockGuard file(m_fileLock);
  uint64_t size = 0;
  if (!m_file.IsOpen() || !m_file.GetSize(&size)) return kNoSize;
  return int64_t(size);
}

int FileReader::GetLength(int64_t* length, int64_t* length2) {
  {
    LockGuard file(m_fileLock);
    if (!m_file.IsOpen()) return kErrMustOpenFirst;
  }
  int64_t size = FileSize();
  if (size == kNoSize) return kErrFileIo;
  if (length) *length = size;
  if (length2) *length2 = size;
  return kOk;
}

int FileReader::ReadAt(int64_t offset, void* buffer, uint32_t length, uint32_t* read) {
  if (read) *read = 0;
  if (!buffer && length) return kErrInvalidParameter;
  LockGuard file(m_fileLock);
  if (!m_file.IsOpen()) return kErrFileIo;
  int64_t here = m_file.Seek(0, TFile::kFromCurrent);
  if (here < 0 || m_file.Seek(offset, TFile::kFromStart) < 0) return kErrFileIo;
  uint64_t got = 0;
  bool ok = length == 0 || m_file.Read(buffer, length, &got);
  if (m_file.Seek(here, TFile::kFromStart) < 0 || !ok) return kErrFileIo;
  if (read) *read = uint32_t(got);
  return kOk;
}

int FileReader::GetPosition(int64_t* position) {
  if (!position) return kErrInvalidParameter;
  LockGuard file(m_fileLock);
  if (ReadingAhead()) {
    *position = m_consumed;
    return kOk;
  }
  int64_t here = m_file.IsOpen() ? m_file.Seek(0, TFile::kFromCurrent) : -1;
  if (here < 0) return kErrFileIo;
  *position = here;
  return kOk;
}

int FileReader::SeekTo(int64_t position) {
  LockGuard props(m_core.lock);
  {
    LockGuard file(m_fileLock);
    int64_t now = m_file.IsOpen() ? m_file.Seek(position, TFile::kFromStart) : -1;
    if (now < 0) return kErrFileIo;
    LockGuard ring(m_ringLock);
    // From here on the thread drops every chunk it read before this point.
    ++m_seekCount;
    if (ReadingAhead()) {
      m_ring.Clear();
      if (m_threadAlive) {
        m_ring.SetAborted(false);
        m_endMarked = false;
        m_resume.Set();
      }
      m_consumed = now;
    }
  }
  m_packetFlags = (m_packetFlags & ~kPacketLast) | kPacketAfterSeek;
  return kOk;
}

// Properties ------------------------------------------------------------------

const PropertyRow<FileReader> FileReader::kRows[] = {
    ZB_MODULE_INFO_ROWS(FileReader, kModuleInfoHelp),
    {kPropModuleInfo | kPropDouble, u"warmuptime",
     u"the approximate amount of time that it takes this module to become ready to play from being stopped",
     [](FileReader& r, PropertyValue& v) -> int {
       v.real = r.WarmUpTime();
       return kOk;
     }},
    {kPropBuffer | kPropString, u"url", u"the source of the data which is to be decoded",
     [](FileReader& r, PropertyValue& v) { return r.GetUrl(v.textOut); }},
    {kPropSettable | kPropInt | kPropStored, u"readbufferenabled", u"whether file reading should be buffered",
     &GetMember<&FileReader::m_bufferEnabled>, &SetMember<&FileReader::m_bufferEnabled>},
    {kPropSettable | kPropInt | kPropStored, u"readbuffersize", u"the size of the read buffer",
     &GetMember<&FileReader::m_bufferSize>,
     [](FileReader& r, const PropertyValue& v) { return r.SetBufferSize(v.integer); }},
    {kPropSettable | kPropInt | kPropStored, u"readbufferchunk",
     u"the size of the chunks in which data is read into the read buffer", &GetMember<&FileReader::m_bufferChunk>,
     [](FileReader& r, const PropertyValue& v) { return r.SetBufferChunk(v.integer); }},
    {kPropSettable | kPropInt, u"streamid", u"a 32 bit number to be associated with this stream",
     &GetMember<&FileReader::m_streamId>, &SetMember<&FileReader::m_streamId>},
    // Answered, not listed.
    {kPropSettable | kPropInt, u"instanceid", nullptr, &GetMember<&FileReader::m_instanceId>,
     &SetMember<&FileReader::m_instanceId>},
    {kPropInt, u"streamdatalength", nullptr, &GetStreamDataLength},
    {kPropInt, u"streamdataavailable", nullptr, &GetStreamDataLength},
};

const PropertyTable<FileReader> FileReader::kProperties{kRows};

int FileReader::GetUrl(TString<unsigned short>* out) {
  LockGuard file(m_fileLock);
  if (!m_file.IsOpen()) return kErrMustOpenFirst;
  if (!out->Assign(W(kScheme)) || !out->Assign(m_path.Chars(), -1, false)) return kErrOutOfMemory;
  return kOk;
}

double FileReader::WarmUpTime() {
  LockGuard file(m_fileLock);
  return m_file.IsOpen() && IsRemotePath(m_path.Chars()) ? 10.0 : 1.0;
}

int FileReader::GetStreamDataLength(FileReader& r, PropertyValue& v) {
  // The property is 32-bit: larger files report the largest value it holds.
  int64_t size = r.FileSize();
  v.integer = size == kNoSize ? 0 : size > INT32_MAX ? INT32_MAX : int32_t(size);
  return kOk;
}

int FileReader::SetBufferSize(int32_t value) {
  if (value < kMinBufferSize || (m_bufferChunk != 0 && value < m_bufferChunk)) return kErrOutOfRange;
  m_bufferSize = value;
  if (m_bufferChunk == 0) m_bufferChunk = value / 4;
  return kOk;
}

int FileReader::SetBufferChunk(int32_t value) {
  if (m_bufferSize != 0 && (value <= 0 || value > m_bufferSize)) return kErrOutOfRange;
  m_bufferChunk = value;
  return kOk;
}
