// DirectSoundOutput: the output device that plays PCM through one looping
// buffer of the platform (platform/LoopAudioOut.h: ALSA, or the paced file
// sink) used as a ring: Write copies audio behind its own write position and
// wraps round; the free space is the distance from the write position to the
// play cursor. Buffers are created and started on the library's command
// thread (DirectSoundCommandThread.h) while the caller waits; every other
// buffer call is made on the calling thread. WriteBlocks answers false: Write
// never waits for room, the playback thread paces itself by the free space.
//
// The device list: the primary driver (no GUID; the system's default output),
// then every device of the platform's list (each with a GUID).
//
// Threading: the GenericOutput's playback thread calls Open, Write,
// GetFreeSpace, Drain, ChangeFormat, Flush and Close; other threads reach
// Play, Pause, Flush, SetVolume and SetBalance, and the settings page changes
// "curoutputdevice" and "enablefloatingpoint". Locks (re-entrant): the state
// lock guards the drain flag and the play/stop decisions; the position lock
// the write position and free-space reads; the open lock the selection and
// the opening; the format lock the buffer description.
//
// Ownership: created with count 0 (the GenericOutput that receives it counts
// it); destroyed at the last Release, which releases the buffer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/outputs/dsound/DirectSoundCommandThread.h"
#include "audio/outputs/dsound/IDirectSoundOutput.h"
#include "audio/system/genericout/IOutputDevice.h"
#include "audio/system/modulebase/AudioModuleBase.h"
#include "audio/system/modulebase/OutputDeviceList.h"
#include "platform/LoopAudioOut.h"

// X(name, text) of the "DirectSoundOutput" error set, in position order.
#define ZB_DSOUND_ERRORS(X)                                                                                         \
  X(kDsCannotInitialize, "DirectSound couldn't be initialized; there may not be any DirectSound drivers installed") \
  X(kDsDriverFailed,                                                                                                \
    "DirectSound couldn't be initialized; Selected driver failed. Select/Install new driver or latest DirectX")     \
  X(kDsFailedToPlay, "DirectSound failed to play")                                                                  \
  X(kDsFailedToStop, "DirectSound failed to stop")                                                                  \
  X(kDsDeviceNotFound,                                                                                              \
    "the DirectSound device that is selected to be the current output device could not be found. You may need to "  \
    "select a new output device")                                                                                   \
  X(kDsNoDevices, "no DirectSound devices found - is there a sound output device installed?")

enum DirectSoundErrorIndex : int {
#define ZB_DSOUND_ERROR_POSITION(name, text) name,
  ZB_DSOUND_ERRORS(ZB_DSOUND_ERROR_POSITION)
#undef ZB_DSOUND_ERROR_POSITION
      kDsErrorCount
};

// What the device enumeration hands out for one device.
struct DirectSoundDeviceInfo {
  std::string description;
  bool hasGuid;        // false for the primary driver
  int platformDevice;  // the platform's device number it opens
};
// The seam the enumeration is read through (null: the platform's list).
using DirectSoundEnumerator = bool (*)(std::vector<DirectSoundDeviceInfo>* devices);

// The library's command thread (null outside an attach of the library).
DirectSoundCommandThread* DirectSoundCommands();
// The library's first attach makes it, the last detach destroys it (also
// used by tests that link the device directly). False when its thread could
// not be started.
bool StartDirectSoundCommands(DirectSoundCommandThread::ThreadStarter starter = nullptr);
void StopDirectSoundCommands();

class DirectSoundOutput final : public QorObject<DirectSoundOutput, IOutputDevice> {
 public:
  static constexpr Face kFaces[] = {Face::None()};
  // Answers of the open step besides a code of the "DirectSoundOutput" set.
  enum OpenAnswer : int { kOpened = 1, kRefused = 0 };
  static constexpr int32_t kTrialMs = 100;

  explicit DirectSoundOutput(DirectSoundEnumerator enumerate = nullptr);

  int GetString(const unsigned short* name, TString<unsigned short>* out) override;
  int GetInt(const unsigned short* name, int32_t* out) override;
  int GetDouble(const unsigned short* name, double* out) override;
  int EnumProperties(PropertyList* list) override;
  int SetString(const unsigned short* name, const unsigned short* value) override;
  int SetInt(const unsigned short* name, int32_t value) override;
  int SetDouble(const unsigned short*, double) override { return kErrNotFound; }
  int LoadSettings(IPrefs* prefs) override;
  int SaveSettings(IPrefs* prefs) override;
  int SendMessage(const unsigned short*, int32_t) override { return kOk; }

  int CanHandle(AudioFormat* format) override;
  int32_t RateFormat(AudioFormat* format) override;
  bool WriteBlocks() override { return false; }
  bool Open(IAudioChain* chain, AudioFormat* format, double bufferSeconds) override;
  bool Close() override;
  bool FormatDiffers(AudioFormat* format) override;
  bool ChangeFormat(AudioFormat* format) override;
  int32_t GetChannels() override { return m_format.channels; }
  int32_t GetSampleRate() override { return m_format.sampleRate; }
  int32_t GetBytesPerSecond() override;
  uint32_t GetBufferSize() override { return m_bufferSize; }
  bool Play() override;
  bool Pause() override;
  bool Flush() override;
  bool Drain(platform::Event* stop) override;
  uint32_t GetFreeSpace() override;
  bool SetVolume(double volume) override;
  bool SetBalance(double balance) override;
  bool Write(const uint8_t* data, uint32_t length, AudioPacket* packet) override;
  int32_t GetRealTimePriority(bool realTime) override {
    return realTime ? kPriorityTimeCritical : kPriorityAboveNormal;
  }

  // The open step (Open, CanHandle as a trial): an OpenAnswer or a code of
  // the "DirectSoundOutput" set.
  int OpenStep(const AudioFormatFields& format, bool trial);
  // Buffer bytes for a length: (ms × rate) / 1000 × ((bits + 7) / 8) × channels.
  static uint32_t BufferBytes(const AudioFormatFields& format, int32_t ms);
  // The buffer volume for a volume of 0..1, in hundredths of a decibel.
  static int32_t VolumeToHundredthsDb(double volume);
  static int ErrorCode(int index);

  // What tests look at: the buffer, the threads its last creation and start
  // ran on, the platform device that was opened.
  platform::LoopAudioDevice& Buffer() { return m_buffer; }
  uint32_t CreatedOnThread() const { return m_createdOn; }
  uint32_t StartedOnThread() const { return m_startedOn; }
  int OpenedPlatformDevice() const { return m_openedPlatformDevice; }

  const ModuleInfo& Info() const;
  int PlaybackPropertyError() const { return kOk; }

 private:
  friend class QorObject<DirectSoundOutput, IOutputDevice>;
  ~DirectSoundOutput();

  static const PropertyRow<DirectSoundOutput> kListRows[];
  static const PropertyRow<DirectSoundOutput> kSelectionRows[];
  static const PropertyTable<DirectSoundOutput> kProperties;
  static const PropertyTable<DirectSoundOutput> kSelection;
  int Select(const unsigned short* shown);
  TString<unsigned short> DisplayName(int position) const { return m_devices.DisplayName(position); }
  // Starts the buffer looping through the command thread.
  bool StartLooping();
  // Locks `bytes` at `offset` (five attempts, 1 ms apart) and fills them
  // with silence; false when no lock was had.
  bool Silence(uint32_t offset, uint32_t bytes);
  uint32_t FreeSpaceLocked();

  DirectSoundEnumerator m_enumerate;
  OutputDeviceList m_devices;
  std::atomic<int32_t> m_selected{0};
  int32_t m_opened = -1;      // the position whose device is held (-1: none)
  bool m_deviceHeld = false;  // the "DirectSound object" of the opened position
  int m_openedPlatformDevice = -1;
  platform::LoopAudioDevice m_buffer;
  int32_t m_bufferMs = 0;
  uint32_t m_bufferSize = 0;
  uint32_t m_writePosition = 0;
  // Nothing unheard is in the ring (after an open, a flush or a completed
  // drain): the whole buffer is free, and the next Write starts at the write cursor.
  bool m_empty = true;
  std::atomic<bool> m_enableFloat{false};
  AudioFormatFields m_format{FORMAT_PcmAudio, 0, 0, 0, 0, 0};
  bool m_draining = false;
  uint32_t m_createdOn = 0;
  uint32_t m_startedOn = 0;
  CriticalSection m_formatLock;
  CriticalSection m_stateLock;
  CriticalSection m_positionLock;
  CriticalSection m_openLock;
  IErrorStrings* m_errors = nullptr;
};
