/*
 * Plays PCM audio through a looping platform buffer that is used as a ring. OpenStep finds the
 * selected device again by name and has the command thread create the buffer; Play has the same
 * thread start it, while the other buffer calls are made on the caller's thread. Write, Flush,
 * GetFreeSpace and Drain share m_writePosition and m_empty under m_positionLock, and m_empty tells
 * an empty ring from a full one. m_draining, under m_stateLock, is how Play and Pause take part in
 * a running drain. The command thread must have been started before a device can open.
 */
#include "audio/outputs/dsound/DirectSoundOutput.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/Time.h"

namespace {

const ModuleInfo kInfo = {u"DirectSoundOutput", u"DirectSound Audio Output", u"Copyright (c) 2002 Team Zimbrel", 1.0};

const char* const kErrorTexts[kDsErrorCount] = {
#define ZB_DSOUND_ERROR_TEXT(name, text) text,
    ZB_DSOUND_ERRORS(ZB_DSOUND_ERROR_TEXT)
#undef ZB_DSOUND_ERROR_TEXT
};
// Stays 0 until an error set is registered; ErrorCode answers kErrUnknown until then.
std::atomic<int> g_errorBase{0};

constexpr int kLockAttempts = 5;
constexpr int32_t kQuietest = -10000;  // hundredths of a decibel: silence

std::mutex g_commandsLock;
std::unique_ptr<DirectSoundCommandThread> g_commands;
// A copy of g_commands' pointer that can be read without g_commandsLock. It does not keep the
// thread object alive, so nobody may still be using it when StopDirectSoundCommands runs.
std::atomic<DirectSoundCommandThread*> g_commandsSeen{nullptr};

bool PlatformEnumerate(std::vector<DirectSoundDeviceInfo>* devices) {
  devices->push_back({"Primary Sound Driver", false, 0});
  const int count = platform::LoopAudioDevice::DeviceCount();
  for (int i = 0; i < count; ++i) {
    std::string name;
    // A device whose name cannot be read is left out, but the others keep their platform number i,
    // so list position and platform number may differ.
    if (platform::LoopAudioDevice::DeviceName(i, &name)) devices->push_back({name, true, i});
  }
  return true;
}
}  // namespace

DirectSoundCommandThread* DirectSoundCommands() { return g_commandsSeen.load(); }

bool StartDirectSoundCommands(DirectSoundCommandThread::ThreadStarter starter) {
  std::lock_guard<std::mutex> guard(g_commandsLock);
  // A second start keeps the running thread and ignores the starter.
  if (g_commands) return true;
  g_commands = DirectSoundCommandThread::Create(starter);
  g_commandsSeen = g_commands.get();
  return g_commands != nullptr;
}

void StopDirectSoundCommands() {
  std::lock_guard<std::mutex> guard(g_commandsLock);
  g_commandsSeen = nullptr;
  g_commands.reset();
}

int DirectSoundOutput::ErrorCode(int index) {
  int base = g_errorBase.load();
  // Codes count downwards from the negative base: with a base of -1000, index 2 gives -1002.
  return base != 0 ? base - index : kErrUnknown;
}

DirectSoundOutput::DirectSoundOutput(DirectSoundEnumerator enumerate)
    : m_enumerate(enumerate ? enumerate : &PlatformEnumerate) {
  std::vector<DirectSoundDeviceInfo> found;
  m_enumerate(&found);  // its answer is not looked at here: the open step asks again
  for (const DirectSoundDeviceInfo& d : found) {
    TString<unsigned short> name;
    name.AssignA(d.description.c_str());
    m_devices.Append(name, d.platformDevice, d.hasGuid);
  }
  if (QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, reinterpret_cast<void**>(&m_errors), nullptr) !=
      kOk)
    m_errors = nullptr;
  int base = RegisterErrorSet(m_errors, "DirectSoundOutput", kErrorTexts, kDsErrorCount);
  if (base < 0) g_errorBase = base;
}

DirectSoundOutput::~DirectSoundOutput() {
  m_buffer.Release();
  if (m_errors) m_errors->Release();
}

// Properties -------------------------------------------------------------------

const PropertyRow<DirectSoundOutput> DirectSoundOutput::kListRows[] = {
    ZB_MODULE_INFO_ROWS(DirectSoundOutput, kModuleInfoHelp),
    ZB_DEVICE_COUNT_ROW(DirectSoundOutput),
    // Answered, not listed.
    {kPropSettable | kPropInt, u"enablefloatingpoint", nullptr,
     [](DirectSoundOutput& d, PropertyValue& v) -> int {
       v.integer = d.m_enableFloat ? 1 : 0;
       return kOk;
     },
     [](DirectSoundOutput& d, const PropertyValue& v) -> int {
       d.m_enableFloat = v.integer != 0;
       return kOk;
     }},
};

const PropertyRow<DirectSoundOutput> DirectSoundOutput::kSelectionRows[] = {
    ZB_DEVICE_SELECTION_ROW(DirectSoundOutput),
};

const PropertyTable<DirectSoundOutput> DirectSoundOutput::kProperties{kListRows};
const PropertyTable<DirectSoundOutput> DirectSoundOutput::kSelection{kSelectionRows};

const ModuleInfo& DirectSoundOutput::Info() const { return kInfo; }

int DirectSoundOutput::GetString(const unsigned short* name, TString<unsigned short>* out) {
  if (!name || !out) return kErrInvalidParameter;
  int rc = kSelection.GetString(*this, name, out);
  // Only kErrNotFound passes the name on to the next source; any other error from a table is the
  // final answer.
  if (rc == kErrNotFound) rc = kProperties.GetString(*this, name, out);
  if (rc == kErrNotFound) rc = m_devices.GetIndexedName(name, out);
  return rc;
}

int DirectSoundOutput::GetInt(const unsigned short* name, int32_t* out) { return kProperties.GetInt(*this, name, out); }

int DirectSoundOutput::GetDouble(const unsigned short* name, double* out) {
  return kProperties.GetDouble(*this, name, out);
}

int DirectSoundOutput::EnumProperties(PropertyList* list) {
  int rc = kProperties.Enumerate(list);
  if (rc == kOk) rc = m_devices.Enumerate(list);
  if (rc == kOk) rc = kSelection.Enumerate(list);
  return rc;
}

int DirectSoundOutput::SetString(const unsigned short* name, const unsigned short* value) {
  return kSelection.SetString(*this, name, value);
}

int DirectSoundOutput::SetInt(const unsigned short* name, int32_t value) {
  return kProperties.SetInt(*this, name, value);
}

int DirectSoundOutput::Select(const unsigned short* shown) {
  int position = m_devices.Find(shown);
  if (position < 0) return kErrOutOfRange;
  LockGuard guard(m_openLock);
  // Only the choice is stored. The buffer now open stays as it is, and the next OpenStep sees that
  // m_opened differs and looks the device up.
  m_selected = position;
  return kOk;
}

int DirectSoundOutput::LoadSettings(IPrefs* prefs) {
  if (!prefs) return kErrInvalidParameter;
  kSelection.Load(*this, prefs);
  bool on = false;
  // A missing or unreadable setting turns floating point off rather than keeping the earlier
  // value.
  m_enableFloat = prefs->GetBool(W(u"enablefloatingpoint"), on) == kOk && on;
  return kOk;
}

int DirectSoundOutput::SaveSettings(IPrefs* prefs) {
  if (!prefs) return kErrInvalidParameter;
  kSelection.Save(*this, prefs);
  prefs->SetBool(W(u"enablefloatingpoint"), m_enableFloat.load());
  return kOk;
}

// Opening -----------------------------------------------------------------------

uint32_t DirectSoundOutput::BufferBytes(const AudioFormatFields& f, int32_t ms) {
  if (ms <= 0 || f.sampleRate <= 0 || f.channels <= 0 || f.bitsPerSample <= 0) return 0;
  uint64_t frames = uint64_t(ms) * uint64_t(f.sampleRate) / 1000;
  uint64_t bytes = frames * uint64_t((f.bitsPerSample + 7) / 8) * uint64_t(f.channels);
  return bytes > 0xFFFFFFFFull ? 0 : uint32_t(bytes);
}

int DirectSoundOutput::OpenStep(const AudioFormatFields& format, bool trial) {
  LockGuard open(m_openLock);
  if (m_devices.Count() == 0) return ErrorCode(kDsNoDevices);
  const int selected = m_selected;
  // The lookup is skipped while the same device is held. m_deviceHeld is cleared first and set
  // again only at the end, so a lookup that fails is repeated at the next call.
  if (!m_deviceHeld || m_opened != selected) {
    m_deviceHeld = false;
    m_opened = selected;
    const OutputDeviceList::Entry& entry = m_devices[selected];
    // Devices may share a name, so duplicate says how many matches to pass over: with 1, the first
    // match lowers occurrence to 0 and the second is taken.
    int32_t occurrence = entry.duplicate;
    int guids = 0;
    int device = -1;
    bool found = false;
    bool deviceHasGuid = false;
    std::vector<DirectSoundDeviceInfo> now;
    bool listed = m_enumerate(&now);
    for (const DirectSoundDeviceInfo& d : now) {
      if (d.hasGuid) ++guids;
      TString<unsigned short> name;
      name.AssignA(d.description.c_str());
      if (CompareTextW(name.Chars(), entry.name.Chars(), false) != 0) continue;
      if (occurrence == 0 && !found) {
        found = true;
        device = d.platformDevice;
        deviceHasGuid = d.hasGuid;
      }
      --occurrence;
    }
    // The default entry carries no GUID, so a list holding nothing else counts as having no
    // devices.
    if (!listed || guids == 0) return ErrorCode(kDsNoDevices);
    if (!found) return ErrorCode(kDsDeviceNotFound);
    // The device object: a device the platform no longer lists has no driver.
    if (device < 0 || device >= platform::LoopAudioDevice::DeviceCount())
      return ErrorCode(deviceHasGuid ? kDsDriverFailed : kDsCannotInitialize);
    m_deviceHeld = true;
    m_openedPlatformDevice = device;
  }
  DirectSoundCommandThread* commands = DirectSoundCommands();
  if (!commands) return ErrorCode(kDsCannotInitialize);

  DirectSoundCommand create;
  create.kind = DirectSoundCommand::kCreateBuffer;
  create.device = m_openedPlatformDevice;
  {
    LockGuard guard(m_formatLock);
    create.format = DevicePcmFormat(format);
    create.bytes = BufferBytes(format, trial ? kTrialMs : m_bufferMs);
    if (!trial) m_bufferSize = create.bytes;
  }
  if (trial) {
    // A trial creates and drops its own buffer, so testing a format does not disturb m_buffer.
    platform::LoopAudioDevice temporary;
    create.buffer = &temporary;
    if (!commands->Run(&create)) return kRefused;
    temporary.Release();
    return kOpened;
  }
  // The old buffer goes before the new one is made; if creation is then refused, no buffer is left
  // open.
  m_buffer.Release();
  create.buffer = &m_buffer;
  bool made = commands->Run(&create);
  m_createdOn = create.ranOnThread;
  if (!made) return kRefused;
  // Must be stored before Silence, which takes the silence byte from m_format.
  m_format = format;
  Silence(0, m_bufferSize);
  return kOpened;
}

int DirectSoundOutput::CanHandle(AudioFormat* format) {
  if (!format || !format->IsPcm()) return 0;
  // Float formats are turned down without a trial unless the setting allows them; the rest are
  // decided by really creating a short buffer.
  if (format->isFloat && !m_enableFloat) return 0;
  return OpenStep(*format, true);
}

int32_t DirectSoundOutput::RateFormat(AudioFormat* format) {
  // 44100 Hz at 16 bits gives 705616, and 48000 Hz at 16 bits 768016. The channel count plays no
  // part.
  return format ? (format->sampleRate + 1) * format->bitsPerSample : 0;
}

bool DirectSoundOutput::Open(IAudioChain*, AudioFormat* format, double bufferSeconds) {
  // Written as a negated comparison so that NaN is refused too. The upper limit keeps the
  // milliseconds at 1e9 or less, which fits int32_t.
  if (!format || !format->IsPcm() || !(bufferSeconds >= 0.0) || bufferSeconds > 1e6) return false;
  {
    LockGuard guard(m_positionLock);
    m_writePosition = 0;
    // An empty ring makes the first Write ask the device for its position instead of using 0.
    m_empty = true;
  }
  m_bufferMs = int32_t(bufferSeconds * 1000.0);
  return OpenStep(*format, false) > 0;
}

bool DirectSoundOutput::Close() {
  LockGuard guard(m_positionLock);
  m_buffer.Release();
  m_empty = true;
  return true;
}

bool DirectSoundOutput::FormatDiffers(AudioFormat* format) {
  // m_format is the format last opened or changed to, and a null or non-PCM format counts as
  // different.
  return !format || !format->IsPcm() || !m_format.SameAs(*format);
}

int32_t DirectSoundOutput::GetBytesPerSecond() {
  return int32_t((m_format.bitsPerSample + 7) / 8 * m_format.channels * m_format.sampleRate);
}

bool DirectSoundOutput::ChangeFormat(AudioFormat* format) {
  if (!format || !format->IsPcm()) return false;
  {
    LockGuard guard(m_stateLock);
    // Raised before Drain so that a Play arriving in between does not start the buffer.
    m_draining = true;
  }
  if (!Drain(nullptr)) return false;
  // m_bufferMs is kept, so the ring lasts as long as before and its byte size follows the new
  // format.
  uint32_t bytes = BufferBytes(*format, m_bufferMs);
  {
    LockGuard guard(m_positionLock);
    // On failure the size, position and format are left as they were.
    if (m_buffer.SetFormat(DevicePcmFormat(*format), bytes) != platform::AudioOpenResult::Ok) return false;
    m_bufferSize = bytes;
    m_writePosition = 0;
    m_empty = true;
    m_format = *format;
  }
  LockGuard guard(m_stateLock);
  if (m_draining) {
    m_draining = false;
    if (!StartLooping()) return false;
  }
  return true;
}

// Playing -----------------------------------------------------------------------

bool DirectSoundOutput::StartLooping() {
  DirectSoundCommandThread* commands = DirectSoundCommands();
  if (!commands) return false;
  DirectSoundCommand play;
  play.kind = DirectSoundCommand::kPlayLooping;
  play.buffer = &m_buffer;
  // Blocks until the command thread has made the call. Play waits here holding m_stateLock, so
  // that thread must not take this object's locks.
  bool ok = commands->Run(&play);
  m_startedOn = play.ranOnThread;
  return ok;
}

bool DirectSoundOutput::Play() {
  LockGuard guard(m_stateLock);
  // During a drain the buffer is already being played out, so the request is answered without
  // starting it again.
  if (m_draining) return true;
  if (!m_buffer.IsCreated()) return false;
  return StartLooping();
}

bool DirectSoundOutput::Pause() {
  LockGuard guard(m_stateLock);
  if (m_draining) {
    m_draining = false;  // the drain sees it and stops the buffer
    return true;
  }
  return m_buffer.IsCreated() && m_buffer.Stop();
}

bool DirectSoundOutput::Silence(uint32_t offset, uint32_t bytes) {
  if (bytes == 0) return true;
  uint8_t *first = nullptr, *second = nullptr;
  uint32_t firstBytes = 0, secondBytes = 0;
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    if (attempt) platform::SleepMs(1);
    // A range that crosses the end of the ring comes back as two spans, the second starting at the
    // ring's beginning. A failed lock is tried five times in all, a millisecond apart.
    if (m_buffer.Lock(offset, bytes, &first, &firstBytes, &second, &secondBytes)) {
      const uint8_t silence = platform::LoopAudioDevice::SilenceByte(DevicePcmFormat(m_format));
      std::memset(first, silence, firstBytes);
      if (second) std::memset(second, silence, secondBytes);
      m_buffer.Unlock();
      return true;
    }
  }
  return false;
}

bool DirectSoundOutput::Flush() {
  if (!m_buffer.IsCreated()) return false;
  uint32_t writeCursor = 0;
  LockGuard guard(m_positionLock);
  if (!m_buffer.GetCursors(nullptr, &writeCursor)) return false;
  // The buffer is not stopped: it runs on over silence, and new audio continues from where the
  // device takes its next bytes.
  m_writePosition = writeCursor;
  m_empty = true;
  Silence(0, m_bufferSize);
  return true;
}

// Needs m_positionLock held. The free part runs from the write position round to the play cursor:
// in a ring of 1000 with writing at 800 and playing at 300, 500 bytes are free.
uint32_t DirectSoundOutput::FreeSpaceLocked() {
  const uint32_t size = m_buffer.Size();
  if (size == 0) return 0;
  if (m_empty) return size;
  uint32_t first = 0, second = 0;
  if (!m_buffer.GetCursors(&first, nullptr) || !m_buffer.GetCursors(&second, nullptr)) return 0;
  // Two readings in a row should lie close together. In a ring of 1000, going from 500 to 510 is a
  // step of 10, but 500 to 490 comes out as 990, more than half the ring, and is taken for a
  // backward jump.
  if ((size - first + second) % size > size / 2) {
    // The cursor seemed to run backwards: read it again.
    if (!m_buffer.GetCursors(&first, nullptr) || !m_buffer.GetCursors(&second, nullptr)) return 0;
  }
  // The write position on the play cursor: the ring is full (an empty one is
  // told by m_empty), so a writer never overwrites audio not yet heard.
  return (size - m_writePosition + second) % size;
}

uint32_t DirectSoundOutput::GetFreeSpace() {
  LockGuard guard(m_positionLock);
  return FreeSpaceLocked();
}

// Copies the data in at the write position. The caller must keep length within what GetFreeSpace
// answers, since the two are not compared here.
bool DirectSoundOutput::Write(const uint8_t* data, uint32_t length, AudioPacket*) {
  if (!data && length) return false;
  LockGuard guard(m_positionLock);
  const uint32_t size = m_buffer.Size();
  if (size == 0) return false;
  if (length == 0) return true;
  if (m_empty) {
    // The ring runs on over silence (or has not started): new audio goes
    // where the device takes its next bytes.
    uint32_t writeCursor = 0;
    if (m_buffer.GetCursors(nullptr, &writeCursor)) m_writePosition = writeCursor;
    m_empty = false;
  }
  uint8_t *first = nullptr, *second = nullptr;
  uint32_t firstBytes = 0, secondBytes = 0;
  bool locked = false;
  for (int attempt = 0; attempt < kLockAttempts && !locked; ++attempt) {
    if (attempt) platform::SleepMs(1);
    locked = m_buffer.Lock(m_writePosition, length, &first, &firstBytes, &second, &secondBytes);
  }
  if (!locked) return false;
  std::memcpy(first, data, firstBytes);
  if (second) std::memcpy(second, data + firstBytes, secondBytes);
  m_buffer.Unlock();
  // Wraps at the ring's end: 200 bytes written at 900 in a ring of 1000 leave the position at 100.
  // The sum is made in 64 bits so that it cannot overflow.
  m_writePosition = uint32_t((uint64_t(m_writePosition) + firstBytes + secondBytes) % size);
  return true;
}

// Waits until the written audio has been played, putting silence behind the cursor because the
// looping buffer would otherwise repeat old audio. False when nothing is open or the stop event
// came; after a Pause, the result of stopping the buffer.
bool DirectSoundOutput::Drain(platform::Event* stop) {
  {
    LockGuard guard(m_stateLock);
    m_draining = true;
  }
  uint32_t pos, size;
  {
    LockGuard guard(m_positionLock);
    size = m_buffer.Size();
    pos = m_writePosition;
    if (size == 0 || m_empty) {
      // Nothing open, or already played out.
      LockGuard state(m_stateLock);
      m_draining = false;
      return size != 0;
    }
  }
  int64_t previousFree = 0;
  bool stopped = false;
  for (;;) {
    const int64_t free = GetFreeSpace();
    // Free space grows as the cursor nears the end of the audio and falls back once it is past.
    // With a size of 3200, going from 3190 to 10 ends the loop, while a drop of up to 100 is taken
    // as jitter. previousFree starts at 0, so the first round cannot end here.
    if (free < previousFree - int64_t(size / 32)) break;  // the cursor passed the end of the audio
    {
      LockGuard guard(m_positionLock);
      // end is the play cursor and pos the point silenced so far. In a ring of 1000 with writing
      // at 800 and playing at 300, free is 500, end wraps to 300 and 500 bytes are silenced; at
      // cursor 310 the next round adds just 10.
      int64_t end = int64_t(m_writePosition) + free;
      if (end >= int64_t(size)) end -= size;
      int64_t n = end - int64_t(pos);
      if (n < 0) n += size;
      // Silence between the written audio and the play cursor, then what the
      // cursor has played.
      Silence(pos, uint32_t(n));
      pos = uint32_t((int64_t(pos) + n) % size);
    }
    {
      LockGuard guard(m_stateLock);
      if (!m_draining) break;
    }
    previousFree = free;
    // One round a millisecond, watching the stop event.
    if (stop) {
      if (stop->Wait(1)) {
        stopped = true;
        break;
      }
    } else {
      platform::SleepMs(1);
    }
  }
  LockGuard guard(m_stateLock);
  if (stopped) {
    m_draining = false;
    return false;
  }
  // Played out with no Pause in between: the buffer keeps looping over silence, and m_empty lets
  // the next Write pick a fresh position.
  if (m_draining) {
    m_draining = false;
    LockGuard position(m_positionLock);
    m_empty = true;
    return true;
  }
  // Pause cleared m_draining during the drain; called now, it goes past that branch and stops the
  // buffer.
  return Pause();
}

// Volume ------------------------------------------------------------------------

int32_t DirectSoundOutput::VolumeToHundredthsDb(double volume) {
  if (!(volume > 0.0)) return kQuietest;
  // Each halving takes off 10 dB: 1.0 gives 0, 0.5 gives -1000 and 0.25 gives -2000. Zero,
  // negative and NaN volumes were answered above, so the logarithm gets a positive number.
  double db = 1000.0 * std::log2(volume);
  // Below the smallest step the quietest value, so a fade never fails on its way down.
  if (db <= kQuietest) return kQuietest;
  // Keeps huge or infinite volumes within the range of the int32_t cast.
  if (db >= 1e9) return int32_t(1e9);
  return int32_t(db);
}

bool DirectSoundOutput::SetVolume(double volume) {
  // VolumeToHundredthsDb would turn NaN into silence, so it is refused first.
  if (std::isnan(volume)) return false;
  return m_buffer.SetVolume(VolumeToHundredthsDb(volume));
}

bool DirectSoundOutput::SetBalance(double balance) {
  // NaN fails both comparisons and is refused as well. A balance of 0.5 is passed on as 5000.
  if (!(balance >= -2.0 && balance <= 2.0)) return false;
  return m_buffer.SetPan(int32_t(balance * 10000.0));
}
