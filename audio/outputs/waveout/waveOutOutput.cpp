/*
 * Plays PCM through a ring of equal blocks that are filled by Write and queued to the platform
 * driver. OpenStep checks the format, opens the driver paused and sizes the ring; Write fills the
 * current block and queues it when full; Reclaim frees blocks the driver has finished with. Free
 * space is the buffer size less what was queued and not yet played, and Drain waits on that same
 * figure. m_deviceLock guards the driver and the block states, m_stateLock the draining flag
 * through which Pause can end a drain; where both are held, m_stateLock is taken first.
 */
#include "audio/outputs/waveout/waveOutOutput.h"

#include <cstring>
#include <new>
#include <string>

#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/Time.h"

namespace {

const ModuleInfo kInfo = {u"waveOutOutput", u"Windows WaveOut Audio Output", u"Copyright (c) 2002 Team Zimbrel", 1.0};

// Expanded from the same list that counts the errors, so a text's place here is the index that
// ErrorCode subtracts from the base.
const char* const kErrorTexts[kWaveOutErrorCount] = {
#define ZB_WAVEOUT_ERROR_TEXT(name, text) text,
    ZB_WAVEOUT_ERRORS(ZB_WAVEOUT_ERROR_TEXT)
#undef ZB_WAVEOUT_ERROR_TEXT
};
// Shared by all devices of the process. Registered bases are negative, so 0 means that no set has
// been registered yet.
std::atomic<int> g_errorBase{0};

// Header bits of the block model.
constexpr uint32_t kDone = 0x01;
constexpr uint32_t kPrepared = 0x02;
// A block goes from 0 to kPrepared | kInQueue (0x12) when queued, to kDone | kPrepared (0x03) once
// the driver is done with it, and back to 0 when reclaimed. Its bytes may be touched only at 0.
constexpr uint32_t kInQueue = 0x10;

// A busy device is asked again 125 ms later, 16 attempts in all.
constexpr int kOpenAttempts = 16;
constexpr uint32_t kBusyRetryMs = 125;

// Starts at 1 because the constructor itself puts the mapper at the head of the list as device 0.
void PlatformDeviceNames(StringArray<char>* names) {
  const int count = platform::BlockAudioDevice::DeviceCount();
  for (int i = 1; i < count; ++i) {
    std::string name;
    if (platform::BlockAudioDevice::DeviceName(i, &name)) names->Append(name.c_str());
  }
}
}  // namespace

// With a base of -100, index 1 gives -101. Before a set is registered the answer is the general
// kErrUnknown.
int waveOutOutput::ErrorCode(int index) {
  int base = g_errorBase.load();
  return base != 0 ? base - index : kErrUnknown;
}

waveOutOutput::waveOutOutput(WaveOutDeviceNames names) {
  m_devices.Append(TString<unsigned short>(W(u"Windows Wave Mapper")), 0);
  StringArray<char> found;
  (names ? names : PlatformDeviceNames)(&found);
  for (int i = 0; i < found.Count(); ++i) {
    TString<unsigned short> name;
    name.AssignA(found[i].Chars());
    m_devices.Append(name, i + 1);
  }
  if (QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, reinterpret_cast<void**>(&m_errors), nullptr) !=
      kOk)
    m_errors = nullptr;
  // Without the framework m_errors is null and the device still works; a base that is not negative
  // is ignored, which keeps an earlier good one.
  int base = RegisterErrorSet(m_errors, "waveOutOutput", kErrorTexts, kWaveOutErrorCount);
  if (base < 0) g_errorBase = base;
}

waveOutOutput::~waveOutOutput() {
  FreeBlocks();
  if (m_errors) m_errors->Release();
}

// The device list -----------------------------------------------------------------

TString<unsigned short> waveOutOutput::DisplayName(int position) const {
  if (m_devices.Count() == 0) {
    TString<unsigned short> shown;
    if (position == 0) shown.Assign(W(u"No output devices found"));
    return shown;
  }
  return m_devices.DisplayName(position);
}

// Properties -------------------------------------------------------------------

const PropertyRow<waveOutOutput> waveOutOutput::kListRows[] = {
    ZB_MODULE_INFO_ROWS(waveOutOutput, kModuleInfoHelp),
    ZB_DEVICE_COUNT_ROW(waveOutOutput),
};

// Kept apart from the other rows so that EnumProperties can list the devices between the two
// tables, and so that loading, saving and setting touch the selection alone.
const PropertyRow<waveOutOutput> waveOutOutput::kSelectionRows[] = {
    ZB_DEVICE_SELECTION_ROW(waveOutOutput),
};

const PropertyTable<waveOutOutput> waveOutOutput::kProperties{kListRows};
const PropertyTable<waveOutOutput> waveOutOutput::kSelection{kSelectionRows};

const ModuleInfo& waveOutOutput::Info() const { return kInfo; }

int waveOutOutput::GetString(const unsigned short* name, TString<unsigned short>* out) {
  if (!name || !out) return kErrInvalidParameter;
  int rc = kSelection.GetString(*this, name, out);
  // Only "not found" passes the name on to the next source; any other error ends the search. The
  // indexed device names come last.
  if (rc == kErrNotFound) rc = kProperties.GetString(*this, name, out);
  if (rc == kErrNotFound) rc = m_devices.GetIndexedName(name, out);
  return rc;
}

int waveOutOutput::GetInt(const unsigned short* name, int32_t* out) { return kProperties.GetInt(*this, name, out); }

int waveOutOutput::GetDouble(const unsigned short* name, double* out) {
  return kProperties.GetDouble(*this, name, out);
}

int waveOutOutput::EnumProperties(PropertyList* list) {
  int rc = kProperties.Enumerate(list);
  if (rc == kOk) rc = m_devices.Enumerate(list);
  if (rc == kOk) rc = kSelection.Enumerate(list);
  return rc;
}

int waveOutOutput::SetString(const unsigned short* name, const unsigned short* value) {
  return kSelection.SetString(*this, name, value);
}

// The first entry whose display name is the text (without regard to case).
int waveOutOutput::Select(const unsigned short* shown) {
  int position = m_devices.Find(shown);
  if (position < 0) return kErrOutOfRange;
  // Only the position is kept. The platform device is looked up in OpenStep, so a device that is
  // already open plays on where it was.
  m_selected = position;
  return kOk;
}

int waveOutOutput::LoadSettings(IPrefs* prefs) { return kSelection.Load(*this, prefs); }

int waveOutOutput::SaveSettings(IPrefs* prefs) { return kSelection.Save(*this, prefs); }

// Formats and opening ---------------------------------------------------------------

int waveOutOutput::OpenStep(const AudioFormatFields& format, OpenKind kind, int32_t bufferMs) {
  const bool query = kind == OpenKind::Query;
  // The device takes unsigned 8-bit and signed 16-bit samples; these are refused here before the
  // driver is asked.
  if (format.isFloat || (format.bitsPerSample == 8 && format.isSigned) ||
      (format.bitsPerSample == 16 && !format.isSigned) || format.bitsPerSample > 16)
    return kRefusedByRule;
  const platform::PcmFormat pcm = DevicePcmFormat(format);
  // A query must not disturb these, as CanHandle may be called while the device is playing.
  if (!query) {
    m_writtenBytes = 0;
    m_bufferLengthMs = bufferMs;
  }
  const int selected = m_selected;
  // A position outside the list falls back to device 0, the mapper.
  const int device = selected >= 0 && selected < m_devices.Count() ? m_devices[selected].platformDevice : 0;
  platform::AudioOpenResult result = platform::AudioOpenResult::Failed;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    // No wait before the first attempt, so a device that stays busy holds the caller for 15 * 125
    // ms, about 1.9 s, plus the time of the calls themselves.
    if (attempt) platform::SleepMs(kBusyRetryMs);
    result = query ? platform::BlockAudioDevice::Query(device, pcm) : m_driver.Open(device, pcm, &m_blockDone);
    if (result != platform::AudioOpenResult::Busy) break;
  }
  if (result != platform::AudioOpenResult::Ok) return kDriverRefused;
  if (query) return kOpened;
  // Nothing sounds before Play.
  if (!m_driver.Pause()) {
    m_driver.Close();
    return ErrorCode(kWaveOutCannotInitialize);
  }
  m_open = true;
  m_format = format;
  const uint64_t blockAlign = pcm.blockAlign > 0 ? pcm.blockAlign : 1;
  // Dividing before multiplying by the frame size keeps whole frames, and 64 bits keep long
  // buffers from overflowing.
  const uint64_t bufferBytes = uint64_t(m_bufferLengthMs) * pcm.sampleRate / 1000 * blockAlign;
  // Rounded to the nearest whole number of blocks, halves up; too few of those: the buffer halved.
  uint64_t count = (bufferBytes + kBlockBytes / 2) / kBlockBytes;
  uint32_t blockBytes = kBlockBytes;
  if (count < kMinBlocks) {
    count = kMinBlocks;
    // Half of the length, cut down to whole frames: 24516 / 2 = 12258, which becomes 12256 with
    // 4-byte frames. A length under two frames gives 0 and is refused below.
    blockBytes = uint32_t(bufferBytes / kMinBlocks / blockAlign * blockAlign);
  }
  if (blockBytes == 0) {
    LockGuard guard(m_deviceLock);
    m_driver.Close();
    m_open = false;
    return ErrorCode(kWaveOutBufferTooSmall);
  }
  // The buffers of an earlier opening must be freed before SetCount changes the array that holds
  // their pointers.
  FreeBlocks();
  if (count > 1u << 20 || !m_blocks.SetCount(int(count))) {
    m_driver.Close();
    m_open = false;
    return kErrOutOfMemory;
  }
  for (WaveBlock& b : m_blocks) {
    b.bytesInUse = 0;
    b.flags = 0;
    b.capacity = blockBytes;
    b.data = new (std::nothrow) uint8_t[blockBytes];
    if (!b.data) {
      Close();
      return kErrOutOfMemory;
    }
  }
  m_currentBlock = 0;
  // The real size after rounding, which may differ from the length asked for; the free space is
  // measured against it.
  m_bufferSize = uint32_t(count) * blockBytes;
  return kOpened;
}

int waveOutOutput::CanHandle(AudioFormat* format) {
  if (!format || !format->IsPcm()) return kRefusedByRule;
  return OpenStep(*format, OpenKind::Query, m_bufferLengthMs);
}

int32_t waveOutOutput::RateFormat(AudioFormat* format) {
  return format ? (format->sampleRate + 1) * format->bitsPerSample : 0;
}

bool waveOutOutput::Open(IAudioChain*, AudioFormat* format, double bufferSeconds) {
  // Written as a negation so that a NaN is refused too. The upper limit keeps the milliseconds, at
  // most 1e9, within int32_t.
  if (!format || !format->IsPcm() || !(bufferSeconds >= 0.0) || bufferSeconds > 1e6) return false;
  return OpenStep(*format, OpenKind::Real, int32_t(bufferSeconds * 1000.0)) == kOpened;
}

// The driver is handed these very buffers, so none may be queued when this runs. The pointers are
// cleared so that a second call, as from the destructor after Close, deletes nothing twice.
void waveOutOutput::FreeBlocks() {
  for (WaveBlock& b : m_blocks) {
    delete[] b.data;
    b.data = nullptr;
  }
}

bool waveOutOutput::Close() {
  {
    LockGuard guard(m_deviceLock);
    // Closing a closed device is a success, so failure paths and destructors of users need not ask
    // first.
    if (!m_open) return true;
    m_driver.Reset();
    for (WaveBlock& b : m_blocks) b.flags = 0;
    m_driver.Close();
    m_open = false;
  }
  FreeBlocks();
  return true;
}

bool waveOutOutput::FormatDiffers(AudioFormat* format) {
  return !format || !format->IsPcm() || !m_format.SameAs(*format);
}

// Plays out what is queued in the old format, then opens again with the same buffer length. The
// driver is left paused, so Play is needed before the new format sounds.
bool waveOutOutput::ChangeFormat(AudioFormat* format) {
  if (!format || !format->IsPcm()) return false;
  {
    LockGuard guard(m_stateLock);
    m_draining = true;
  }
  if (!Drain(nullptr)) return false;
  Close();
  if (OpenStep(*format, OpenKind::Real, m_bufferLengthMs) != kOpened) return false;
  LockGuard guard(m_stateLock);
  if (m_draining) {
    m_draining = false;
    return true;
  }
  LockGuard device(m_deviceLock);
  return m_driver.Pause();
}

int32_t waveOutOutput::GetChannels() { return m_format.channels; }
int32_t waveOutOutput::GetSampleRate() { return m_format.sampleRate; }
int32_t waveOutOutput::GetBytesPerSecond() {
  // The product is taken in bits and shifted as unsigned, so a top bit that is set is not spread
  // as a sign.
  return int32_t(uint32_t(m_format.bitsPerSample * m_format.channels * m_format.sampleRate) >> 3);
}
uint32_t waveOutOutput::GetBufferSize() { return m_bufferSize; }

// Playing -------------------------------------------------------------------------

bool waveOutOutput::Play() {
  LockGuard guard(m_stateLock);
  // Playback is already under way or being waited for, so there is nothing to restart and the
  // driver is left alone.
  if (m_draining) return true;
  LockGuard device(m_deviceLock);
  return m_open && m_driver.Restart();
}

bool waveOutOutput::Pause() {
  LockGuard guard(m_stateLock);
  if (m_draining) {
    // Ends a drain's wait without pausing: what is queued plays on.
    m_draining = false;
    return true;
  }
  LockGuard device(m_deviceLock);
  return m_open && m_driver.Pause();
}

bool waveOutOutput::Flush() {
  LockGuard guard(m_deviceLock);
  if (!m_open || !m_driver.Reset()) return false;
  // This count is measured against the driver's byte position, so it starts again together with
  // the reset.
  m_writtenBytes = 0;
  return true;
}

// The driver reports a finished block through done; the acquire load makes what it wrote before
// that visible here. A block that is not queued is left as it is.
void waveOutOutput::Refresh(WaveBlock& b) {
  if ((b.flags & kInQueue) && b.block.done.load(std::memory_order_acquire)) b.flags = kDone | kPrepared;
}

bool waveOutOutput::Reclaim(WaveBlock& b) {
  Refresh(b);
  if (!(b.flags & kDone)) return true;
  b.flags = 0;
  b.bytesInUse = 0;
  return true;
}

// Needs m_deviceLock held and a current block with flags 0. Its length is whatever is in use, so
// Drain fills the block up first.
bool waveOutOutput::QueueCurrent() {
  WaveBlock& b = m_blocks[int(m_currentBlock)];
  b.flags = kPrepared;
  b.block.data = b.data;
  b.block.length = b.bytesInUse;
  b.flags |= kInQueue;
  // On failure m_currentBlock does not move. If the block was full, the next Write finds no room
  // in it, copies 0 bytes and tries to queue the same block again.
  if (!m_driver.Write(&b.block)) {
    b.flags = 0;  // unprepared again; the bytes stay in the block
    return false;
  }
  m_writtenBytes += b.bytesInUse;
  m_currentBlock = (m_currentBlock + 1) % uint32_t(m_blocks.Count());
  return true;
}

// Returns once all bytes are copied, waiting for blocks to come back when the ring is full. A last
// part that does not fill a block stays there unqueued until more data or a Drain completes it.
bool waveOutOutput::Write(const uint8_t* data, uint32_t length, AudioPacket*) {
  if (!data && length) return false;
  while (length > 0) {
    WaveBlock* b;
    {
      LockGuard guard(m_deviceLock);
      if (!m_open || m_blocks.Count() == 0) return false;
      b = &m_blocks[int(m_currentBlock)];
      Reclaim(*b);
      if (b->flags != 0) b = nullptr;
    }
    if (!b) {
      // The wait runs without the lock, so Pause, Flush or Close can get in. The limit of 25 ms
      // makes the loop look again even if no event comes, and notice a closed device.
      m_blockDone.Wait(25);
      continue;
    }
    // The block is ours (flags 0): the copy runs outside the lock.
    uint32_t n = b->capacity - b->bytesInUse;
    if (n > length) n = length;
    std::memcpy(b->data + b->bytesInUse, data, n);
    data += n;
    length -= n;
    LockGuard guard(m_deviceLock);
    b->bytesInUse += n;
    if (b->bytesInUse == b->capacity && !QueueCurrent()) return false;
  }
  return true;
}

// Bytes in a block that is not yet queued are not counted as used. With 212992 bytes of buffer,
// 32768 written and the position at 10000, 22768 are queued and 190224 are free.
uint32_t waveOutOutput::GetFreeSpace() {
  LockGuard guard(m_deviceLock);
  if (!m_open) return m_bufferSize;
  for (WaveBlock& b : m_blocks) Reclaim(b);
  const uint64_t position = m_driver.BytePosition();
  const uint64_t queued = m_writtenBytes > position ? m_writtenBytes - position : 0;
  return queued >= m_bufferSize ? 0 : m_bufferSize - uint32_t(queued);
}

bool waveOutOutput::Drain(platform::Event* stop) {
  {
    LockGuard guard(m_stateLock);
    m_draining = true;
  }
  bool ok = true;
  {
    LockGuard guard(m_deviceLock);
    if (!m_open || m_blocks.Count() == 0) {
      ok = false;
    } else {
      WaveBlock& b = m_blocks[int(m_currentBlock)];
      Reclaim(b);
      // If the current block is still queued the ring is full and nothing is left over to pad. An
      // empty current block is queued as a whole block of silence.
      if (b.flags == 0) {
        // The rest of the block is silence, so the last bytes are heard.
        std::memset(b.data + b.bytesInUse, 0, b.capacity - b.bytesInUse);
        b.bytesInUse = b.capacity;
        ok = QueueCurrent();
      }
    }
  }
  // The whole buffer is free only when the driver's position has caught up with the bytes written.
  // A paused driver never gets there, so Play must come first or the wait lasts until Pause or the
  // stop event.
  while (ok && GetFreeSpace() < m_bufferSize) {
    {
      LockGuard guard(m_stateLock);
      if (!m_draining) break;
    }
    if (stop) {
      // Stopping leaves m_draining set, so the code below resets the driver and drops what is
      // still queued.
      if (stop->Wait(1)) break;
    } else {
      platform::SleepMs(1);
    }
  }
  LockGuard guard(m_stateLock);
  // Cleared by Pause during the wait: the driver is not reset and the queue is kept.
  if (!m_draining) return ok;
  m_draining = false;
  LockGuard device(m_deviceLock);
  if (!m_open || !m_driver.Reset()) return false;
  m_writtenBytes = 0;
  return true;
}

// Volume ------------------------------------------------------------------------------

bool waveOutOutput::ApplyVolume() {
  // A positive balance moves the sound to the right (as a pan of +1 is the
  // right channel alone): it attenuates the left word, a negative one the right.
  const double left = m_volume * (m_balance > 0 ? 1.0 - m_balance : 1.0);
  // With a volume of 0.5 and a balance of 0.5 the left side gets 0.25 and the right 0.5, sent as
  // 16384 and 32768.
  const double right = m_volume * (m_balance < 0 ? 1.0 + m_balance : 1.0);
  if (!m_open) return false;
  m_driver.SetVolume(uint16_t(65535.0 * left + 0.5), uint16_t(65535.0 * right + 0.5));
  return true;
}

bool waveOutOutput::SetVolume(double volume) {
  if (!(volume >= 0.0 && volume <= 1.0)) return false;
  LockGuard guard(m_deviceLock);
  // Stored before it is applied, so the value is kept even when the device is closed and the call
  // answers false; a later SetBalance on an open device uses it.
  m_volume = volume;
  return ApplyVolume();
}

bool waveOutOutput::SetBalance(double balance) {
  if (!(balance >= -1.0 && balance <= 1.0)) return false;
  LockGuard guard(m_deviceLock);
  m_balance = balance;
  return ApplyVolume();
}
