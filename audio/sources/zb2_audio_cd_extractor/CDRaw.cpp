#include "audio/sources/zb2_audio_cd_extractor/CDRaw.h"

#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "audio/sources/zb2_audio_cd_extractor/CdTrackUrl.h"
#include "framework/foundation/ErrorSetCodes.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/CdDrive.h"
#include "platform/Wait.h"

namespace {

const ModuleInfo kInfo = {u"CDRaw", u"CD raw digital reader", u"Copyright (c) 2002 Team Zimbrel", 1.0};

const char* const kCdErrorTexts[kCdErrorCount] = {
#define ZB_CD_ERROR_TEXT(name, text) text,
    ZB_CD_ERRORS(ZB_CD_ERROR_TEXT)
#undef ZB_CD_ERROR_TEXT
};
// Codes used while the framework has not registered the set: far below every
// block the registry hands out, and below the module base's own such block.
constexpr int kUnregisteredCdBase = -(1 << 24) - 256;
ErrorSetCodes g_cdErrors{"CDErrors", kCdErrorTexts, kCdErrorCount, kUnregisteredCdBase};

// What Open answers for a URL it does not read or a track it cannot reach,
// and when the disc cannot tell where the track lies.
constexpr int kUrlNotRead = kErrWriteFailed;
constexpr int kTrackNotFound = kErrUnimplemented;
// Seek's answer for a time outside the track.
constexpr int kTimeOutsideTrack = kErrUnknown;

constexpr uint32_t kSectorBytes = platform::kCdSectorBytes;
constexpr double kSectorsPerSecond = platform::kCdSectorsPerSecond;
// The ring: four chunks of sectorsAtOnce sectors.
constexpr int32_t kRingBytesPerSector = CDRaw::kRingChunks * int32_t(kSectorBytes);
// The most sectors per request whose ring still has a 32-bit size.
constexpr int32_t kMaxSectorsAtOnce = INT32_MAX / kRingBytesPerSector;
// A drive that returned no bytes is asked for the same chunk again this much later.
constexpr uint32_t kEmptyReadRetryMs = 50;
// How much one trial through the chain costs; a CD reads slowly.
constexpr int kScanCost = 768;
// The open attempts: the method of the setting, then the other one.
constexpr int kMethodAttempts = 2;

bool StartsReading(int32_t state) {
  return state == kStatePaused || state == kStatePrebuffering || state == kStatePlaying;
}

}  // namespace

IAudioModule* CreateCDRaw() { return new (std::nothrow) CDRaw; }

CDRaw::CDRaw() : AudioModule(kInfo, kHasOutput | kMakesPackets) {
  m_format = AudioFormat::CreatePcm(44100, 2, 16);
  g_cdErrors.RegisterWith(m_core.errors);
}

CDRaw::~CDRaw() {
  StateChange(kStateStopped);
  Close();
  if (m_format) m_format->Release();
  if (m_prefs) {
    if (m_settingsLoaded) SaveTo(m_prefs);
    m_prefs->Release();
  }
}

// States ---------------------------------------------------------------------

int CDRaw::StateChange(int32_t state) {
  LockGuard guard(m_stateLock);
  const int32_t old = m_core.state;
  if (old == kStateStopped && StartsReading(state)) {
    {
      LockGuard module(m_core.lock);
      m_readError = kOk;
      m_bytePosition = 0;
    }
    StartReading();
  } else if (state == kStateStopped && StartsReading(old) && m_reading) {
    StopReading();
    // Back at the track's start, the stream ends with its own last packet again.
    LockGuard module(m_core.lock);
    m_packetFlags &= ~kPacketLast;
  }
  m_core.state = state;
  return kOk;
}

void CDRaw::StartReading() {
  const int32_t sectors = m_sectorsAtOnce;
  if (m_ring.Resize(sectors * kRingBytesPerSector) == EventRingBuffer::kFailed) return;
  {
    LockGuard seek(m_seekLock);
    m_ring.Clear();
    m_ring.SetAborted(false);
    m_nextSector = m_trackStart;
    ++m_seekCount;
    m_endMarked = false;
    m_failed = false;
    m_threadAlive = true;
  }
  m_threadSectors = uint32_t(sectors);
  m_stop.Reset();  // a stop left over from the thread before
  m_seeked.Reset();
  m_thread = platform::Thread::Start(&CDRaw::ReadMain, this, platform::ThreadPriority::AboveNormal);
  if (!m_thread) {
    LockGuard seek(m_seekLock);
    MarkEnd();
    m_threadAlive = false;
    return;
  }
  m_reading = true;
}

void CDRaw::StopReading() {
  m_stop.Set();
  if (m_thread && m_thread->Id() != platform::CurrentThreadId()) m_thread->Join();
  m_thread.reset();
  LockGuard seek(m_seekLock);
  m_ring.Clear();
  m_reading = false;
}

// The reading thread --------------------------------------------------------

unsigned CDRaw::ReadMain(void* self) {
  static_cast<CDRaw*>(self)->ReadLoop();
  return 0;
}

void CDRaw::ReadLoop() {
  const uint32_t chunkSectors = m_threadSectors;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t(chunkSectors) * kSectorBytes]);
  uint32_t paceMs = 0;
  {
    LockGuard device(m_deviceLock);
    if (m_method) paceMs = m_method->PaceMs();
  }
  bool more = buffer != nullptr;
  while (more) {
    Chunk chunk;
    if (!TakeChunk(chunkSectors, &chunk)) {
      more = WaitForSeek();
      continue;
    }
    const int64_t got = ReadChunk(chunk, buffer.get());
    if (got == CdAccessMethod::kReadFailed) {
      FailChunk(chunk);
    } else if (got == 0) {
      // Nothing yet (a drive spinning up): the same chunk again, shortly.
      more = !m_stop.Wait(kEmptyReadRetryMs);
    } else {
      more = (paceMs == 0 || !m_stop.Wait(paceMs)) && StoreChunk(chunk, buffer.get(), got);
    }
  }
  LockGuard seek(m_seekLock);
  MarkEnd();
  m_threadAlive = false;
}

bool CDRaw::TakeChunk(uint32_t chunkSectors, Chunk* chunk) {
  LockGuard seek(m_seekLock);
  const uint32_t end = m_trackStart + m_trackSectors;
  if (m_failed || m_nextSector >= end || !TrackOpen()) {
    MarkEnd();
    return false;
  }
  chunk->sector = m_nextSector;
  // Never past the track's end: the sectors beyond are the next track's.
  chunk->count = end - m_nextSector < chunkSectors ? end - m_nextSector : chunkSectors;
  chunk->seekCount = m_seekCount;
  return true;
}

int64_t CDRaw::ReadChunk(const Chunk& chunk, uint8_t* buffer) {
  std::memset(buffer, 0, size_t(chunk.count) * kSectorBytes);
  LockGuard device(m_deviceLock);
  return m_method ? m_method->ReadChunk(chunk.sector, chunk.count, buffer) : CdAccessMethod::kReadFailed;
}

void CDRaw::FailChunk(const Chunk& chunk) {
  LockGuard seek(m_seekLock);
  // A chunk a seek has made stale is read again at the new place instead.
  if (chunk.seekCount != m_seekCount) return;
  m_readError = g_cdErrors.Code(kCdReadFailed);
  m_failed = true;
}

bool CDRaw::StoreChunk(const Chunk& chunk, const uint8_t* bytes, int64_t length) {
  const int32_t n = int32_t(length);
  // Wait for room outside every lock, so a seek never waits on this thread.
  if (m_ring.Write(nullptr, n, RingWait::Yes, RingWrite::TestOnly, &m_stop) < 0) return false;
  LockGuard seek(m_seekLock);
  if (chunk.seekCount != m_seekCount) return true;  // read before a seek: read again at the new place
  // Only this thread stores, so the room found above is still there.
  if (m_ring.Write(bytes, n, RingWait::No, RingWrite::Some) < 0) return false;
  m_nextSector = chunk.sector + uint32_t(length / kSectorBytes);
  return true;
}

bool CDRaw::WaitForSeek() {
  platform::Waitable* const handles[] = {&m_stop, &m_seeked};
  return platform::WaitAny(handles, 2, platform::kInfinite) == 1;
}

void CDRaw::MarkEnd() {
  if (m_endMarked) return;
  // The pin takes what is held, then gets less than a packet: the end.
  m_ring.SetAborted(true);
  m_endMarked = true;
}

// Seeking ----------------------------------------------------------------------

int CDRaw::Seek(double time, int32_t, bool flush) {
  if (m_core.state == kStateStopped) return MediaSystemError(kMsWrongState);
  if (!TrackOpen()) return kErrMustOpenFirst;
  if (!(time >= 0.0) || time > m_trackSectors / kSectorsPerSecond) return kTimeOutsideTrack;
  if (!m_reading || m_core.state == kStateFormatDetection) return kOk;
  const uint32_t offset = uint32_t(time * kSectorsPerSecond);
  LockGuard module(m_core.lock);
  {
    LockGuard seek(m_seekLock);
    ++m_seekCount;
    if (flush) m_ring.Clear();
    m_nextSector = m_trackStart + offset;
    // A thread that had reached the end (or given up) reads on from here.
    if (m_threadAlive) {
      m_ring.SetAborted(false);
      m_endMarked = false;
      m_failed = false;
      m_readError = kOk;
      m_seeked.Set();
    }
  }
  // The next packet starts where the first sector read from now on lies.
  m_bytePosition = uint64_t(offset) * kSectorBytes;
  m_packetFlags = (m_packetFlags & ~kPacketLast) | kPacketAfterSeek;
  return kOk;
}

int CDRaw::Flush() {
  LockGuard seek(m_seekLock);
  m_ring.Clear();
  return kOk;
}

// The pin -----------------------------------------------------------------------

int CDRaw::OutputGetPacket(AudioPacket** holder) {
  if (!m_core.chain) return MediaSystemError(kMsNeedsChain);
  if (!m_core.allocator) return kErrOutOfMemory;
  LockGuard module(m_core.lock);
  AudioPacket* packet = nullptr;
  int rc = m_core.allocator->Allocate(&packet, kPacketBytes);
  if (rc < 0) return rc;
  const double start = double(m_bytePosition) / kBytesPerSecond;
  uint32_t count = 0;
  if (m_reading && m_core.state != kStateFormatDetection) {
    const int32_t got = m_ring.Read(packet->data, int32_t(kPacketBytes), RingWait::Yes, RingRead::Take);
    count = got > 0 ? uint32_t(got) : 0;
  }
  // A read failure is answered once what was read before it is handed out;
  // the packet that empties the ring then is not the stream's last.
  const int failure = m_readError;
  if (count == 0 && failure != kOk) {
    packet->Release();
    return failure;
  }
  if (count == 0 && (m_packetFlags & kPacketLast)) {
    packet->Release();
    return MediaSystemError(kMsNoMorePackets);
  }
  m_bytePosition += count;
  uint32_t flags = 0;
  if (!(m_packetFlags & kPacketFirst)) flags |= kPacketFirst;
  if (count < kPacketBytes && failure == kOk && !(m_packetFlags & kPacketLast)) flags |= kPacketLast;
  if (m_packetFlags & kPacketAfterSeek) flags |= kPacketAfterSeek;
  m_packetFlags = (m_packetFlags | kPacketFirst | (flags & kPacketLast)) & ~kPacketAfterSeek;

  packet->dataSize = count;
  packet->length = double(count) / kBytesPerSecond;
  packet->start = start;
  packet->flags = flags;
  packet->streamId = m_streamId;
  packet->instanceId = m_instanceId;
  StoreFormat(&packet->format, m_format);
  StorePacket(holder, packet);
  packet->Release();
  return kOk;
}

int CDRaw::OutputGetFormats(AudioFormatList* list) {
  AudioFormat* copy = m_format ? AudioFormat::Create(*m_format) : nullptr;
  if (!copy) return kErrOutOfMemory;
  if (!list->Append(copy)) {
    copy->Release();
    return kErrOutOfMemory;
  }
  return kOk;
}

int CDRaw::OutputConnect(IAudioInputPin* downstream) {
  LockGuard module(m_core.lock);
  m_downstream = downstream;
  return kOk;
}

// IStreamReader ---------------------------------------------------------------

int CDRaw::CanRead(const unsigned short* url, uint32_t* score1, uint32_t* score2) {
  const uint32_t score = IsCdReaderUrl(url) ? 100 : 0;
  if (score1) *score1 = score;
  if (score2) *score2 = score;
  return kOk;
}

int CDRaw::GetScanCost(const unsigned short*) { return kScanCost; }

int CDRaw::Open(const unsigned short* url) {
  m_track = kNoTrack;
  CdTrackUrl parsed;
  if (!ParseCdTrackUrl(url, &parsed)) return kUrlNotRead;
  std::string drive;
  {
    LockGuard module(m_core.lock);
    if (parsed.fromCdaFile) {
      m_cdaPath = parsed.path;
      m_drive = parsed.drive;
    }
    drive = m_drive;
  }
  LockGuard device(m_deviceLock);
  ReleaseMethod();
  const int rc = FindTrack(drive, parsed.track);
  if (rc < 0) return rc;
  if (!ChooseMethod(drive)) return kUrlNotRead;
  m_track = parsed.track;
  return kOk;
}

int CDRaw::FindTrack(const std::string& drive, int32_t track) {
  // The disc's table of contents says where the track lies; the drive that
  // read it is let go again (the access method opens its own).
  std::unique_ptr<platform::CdDrive> disc = platform::CdDrive::Open(drive);
  std::vector<platform::CdTrack> toc;
  if (!disc || !disc->ReadToc(&toc)) return kTrackNotFound;
  for (const platform::CdTrack& t : toc)
    if (t.number == track) {
      m_trackStart = t.start;
      m_trackSectors = t.sectors;
      return kOk;
    }
  return kTrackNotFound;
}

bool CDRaw::ChooseMethod(const std::string& drive) {
  // The setting is changed with every failure, so the method that worked
  // last is the one tried first next time.
  for (int attempt = 0; attempt < kMethodAttempts; ++attempt) {
    const bool aspi = m_useAspi;
    CdAccessMethod& method = aspi ? static_cast<CdAccessMethod&>(m_aspi) : m_ioctl;
    uint8_t readType = m_readType;
    if (method.Open(drive, m_trackStart, &readType)) {
      m_readType = readType;
      m_method = &method;
      return true;
    }
    m_useAspi = !aspi;
  }
  return false;
}

void CDRaw::ReleaseMethod() {
  if (m_method) m_method->Close();
  m_method = nullptr;
}

int CDRaw::Close() {
  LockGuard device(m_deviceLock);
  ReleaseMethod();
  m_track = kNoTrack;
  return kOk;
}

int CDRaw::GetLength(int64_t* length, int64_t* length2) {
  if (!TrackOpen()) return kErrMustOpenFirst;
  const int64_t bytes = int64_t(m_trackSectors) * kSectorBytes;
  if (length) *length = bytes;
  if (length2) *length2 = bytes;
  return kOk;
}

int CDRaw::ReadAt(int64_t, void*, uint32_t, uint32_t* read) {
  if (read) *read = 0;
  return kErrNotImplemented;
}

// IFileTypes --------------------------------------------------------------------

int CDRaw::GetFileTypes(FileTypeList* list) {
  if (!list) return kErrInvalidParameter;
  FileTypeEntry* entry = list->AppendNew();
  if (!entry || !entry->pattern.Assign(W(u"*.cda")) || !entry->description.Assign(W(u"CD Audio Files")))
    return kErrOutOfMemory;
  return kOk;
}

int CDRaw::GetMimeTypes(FileTypeList* list) {
  if (!list) return kErrInvalidParameter;
  list->RemoveAll();
  return kOk;
}

// Properties ------------------------------------------------------------------

int CDRaw::StateError() const { return m_core.state == kStateStopped ? MediaSystemError(kMsWrongState) : kOk; }

int CDRaw::GetTotalTime(PropertyValue& v) const {
  if (!TrackOpen()) return kErrMustOpenFirst;
  const int rc = StateError();
  if (rc < 0) return rc;
  v.real = m_trackSectors / kSectorsPerSecond;
  return kOk;
}

int CDRaw::GetDataLength(PropertyValue& v) const {
  if (!TrackOpen()) return kErrMustOpenFirst;
  const int64_t bytes = int64_t(m_trackSectors) * kSectorBytes;
  v.integer = bytes > INT32_MAX ? INT32_MAX : int32_t(bytes);
  return kOk;
}

int CDRaw::SetSectorsAtOnce(int32_t value) {
  // At least one sector, or the thread would read nothing for ever; at most
  // as many as a ring of four chunks can hold.
  if (value < 1 || value > kMaxSectorsAtOnce) return kErrOutOfRange;
  m_sectorsAtOnce = value;
  return kOk;
}

const PropertyRow<CDRaw> CDRaw::kRows[] = {
    {kPropModuleInfo | kPropString, u"modulename", kModuleInfoHelp.name, &GetModuleName<CDRaw>},
    {kPropModuleInfo | kPropString, u"moduledescription", kModuleInfoHelp.description, &GetModuleDescription<CDRaw>},
    {kPropModuleInfo | kPropString, u"modulecopyright", kModuleInfoHelp.copyright, &GetModuleCopyright<CDRaw>},
    {kPropModuleInfo | kPropString, u"format", u"the format of this audio component",
     [](CDRaw&, PropertyValue& v) -> int { return v.textOut->Assign(W(u"CD Audio")) ? kOk : kErrOutOfMemory; }},
    {kPropBuffer | kPropString, u"url", u"the source of the data which is to be decoded",
     [](CDRaw& r, PropertyValue& v) -> int { return v.textOut->Assign(r.m_cdaPath.Chars()) ? kOk : kErrOutOfMemory; }},
    {kPropModuleInfo | kPropDouble, u"moduleversion", kModuleInfoHelp.version, &GetModuleVersion<CDRaw>},
    {kPropModuleInfo | kPropDouble, u"warmuptime",
     u"the approximate amount of time that it takes this module to become ready to play from being stopped",
     [](CDRaw&, PropertyValue& v) -> int {
       v.real = 5.0;
       return kOk;
     }},
    {kPropModuleInfo | kPropDouble, u"totaltime",
     u"the total length of the piece audio data that is currently being decoded - available only during playback",
     [](CDRaw& r, PropertyValue& v) { return r.GetTotalTime(v); }},
    {kPropPlaybackOnly | kPropDouble, u"decodetime",
     u"the amount of audio data that has been decoded so far - available only during playback",
     [](CDRaw& r, PropertyValue& v) -> int {
       const int rc = r.StateError();
       if (rc < 0) return rc;
       v.real = double(r.m_bytePosition / kSectorBytes) / kSectorsPerSecond;
       return kOk;
     }},
    {kPropSettable | kPropInt, u"streamid", u"a 32 bit number to be associated with this stream",
     &GetMember<&CDRaw::m_streamId>, &SetMember<&CDRaw::m_streamId>},
    {kPropSettable | kPropInt, u"instanceid", u"a 32 bit number to be associated with this instance",
     &GetMember<&CDRaw::m_instanceId>, &SetMember<&CDRaw::m_instanceId>},
    {kPropPlaybackOnly | kPropStream | kPropInt, u"totaltimeisestimate",
     u"whether the total length is an estimate or not - available only during playback",
     [](CDRaw&, PropertyValue& v) -> int {
       v.integer = 0;  // in every state: the table of contents is exact
       return kOk;
     }},
    {kPropPlaybackOnly | kPropBuffer | kPropInt, u"streamdatalength", u"the length of the audio data stream",
     [](CDRaw& r, PropertyValue& v) { return r.GetDataLength(v); }},
    {kPropPlaybackOnly | kPropBuffer | kPropInt, u"streamdataavailable",
     u"how much of the length of the audio data stream is currently available",
     [](CDRaw& r, PropertyValue& v) { return r.GetDataLength(v); }},
    {kPropPlaybackOnly | kPropInt, u"instantbitrate",
     u"the bit rate of audio data that is being decoded right now - available only during playback",
     [](CDRaw& r, PropertyValue& v) -> int {
       const int rc = r.StateError();
       v.integer = int32_t(kBytesPerSecond);
       return rc;
     }},
    {kPropPlaybackOnly | kPropInt, u"averagebitrate",
     u"the average bit rate of audio data that has been decoded so far - available only during playback",
     [](CDRaw& r, PropertyValue& v) -> int {
       const int rc = r.StateError();
       v.integer = int32_t(kBytesPerSecond);
       return rc;
     }},
    {kPropPlaybackOnly | kPropStream | kPropInt, u"isvbr",
     u"whether this audio stream is fixed or variable bit rate - available only during playback",
     [](CDRaw& r, PropertyValue& v) -> int {
       const int rc = r.StateError();
       v.integer = 0;
       return rc;
     }},
    {kPropSettable | kPropStream | kPropInt | kPropStored, u"useASPI",
     u"whether CD Raw will attempt to access audio CD's vis ASPI first or not.",
     [](CDRaw& r, PropertyValue& v) -> int {
       v.integer = r.m_useAspi ? 1 : 0;
       return kOk;
     },
     [](CDRaw& r, const PropertyValue& v) -> int {
       r.m_useAspi = v.integer != 0;
       return kOk;
     }},
    {kPropSettable | kPropStream | kPropInt | kPropStored, u"readType",
     u"what type of ASPI reading will be attempted first.",
     [](CDRaw& r, PropertyValue& v) -> int {
       v.integer = r.m_readType;
       return kOk;
     },
     [](CDRaw& r, const PropertyValue& v) -> int {
       r.m_readType = uint8_t(v.integer);
       return kOk;
     }},
    {kPropSettable | kPropInt | kPropStored, u"sectorsAtOnce", u"the number of sectors that are read at once",
     [](CDRaw& r, PropertyValue& v) -> int {
       v.integer = r.m_sectorsAtOnce;
       return kOk;
     },
     [](CDRaw& r, const PropertyValue& v) { return r.SetSectorsAtOnce(v.integer); }},
};

const PropertyTable<CDRaw> CDRaw::kProperties{kRows};

int CDRaw::LoadSettings(IPrefs* prefs) {
  if (!prefs) return kErrInvalidParameter;
  LockGuard module(m_core.lock);
  kProperties.Load(*this, prefs);
  // Kept for the save at the end, so the method chosen while playing is the
  // one tried first in the next run.
  IPrefs* kept = nullptr;
  if (prefs->QueryInterface(IID_Prefs, reinterpret_cast<void**>(&kept), true, nullptr) == kOk && kept) {
    if (m_prefs) m_prefs->Release();
    m_prefs = kept;
    m_settingsLoaded = true;
  }
  return kOk;
}

int CDRaw::SaveTo(IPrefs* prefs) {
  LockGuard module(m_core.lock);
  return kProperties.Save(*this, prefs);
}
