// waveOutOutput: the output device that plays PCM through the platform's
// block-queue device (platform/AudioOut.h: ALSA, or the paced file sink). It
// keeps a ring of blocks sized at open (kBlockBytes); Write fills the current block and hands
// each full block to the driver, waiting (25 ms steps on the driver's event)
// while the driver still owns the next one, so WriteBlocks answers true.
//
// Threading: the GenericOutput's playback thread calls Open, Write,
// GetFreeSpace, Drain, ChangeFormat, Play, Pause, Flush and Close; other
// threads reach Play, Pause, Flush, SetVolume and SetBalance through the
// GenericOutput, and the settings page changes "curoutputdevice". Locks: the
// state lock guards the drain flag and the pause/restart decisions; the device
// lock every driver call, the block headers, the written-byte count and the
// current block index. Order: state before device. Audio bytes are copied into
// a block outside the device lock. The selected entry is atomic and takes
// effect at the next open.
//
// Ownership: created with count 0 (the GenericOutput that receives it counts
// it); destroyed at the last Release. It does not close an open driver at
// destruction: the GenericOutput closes it first.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/outputs/waveout/IWaveOutOutput.h"
#include "audio/system/genericout/IOutputDevice.h"
#include "audio/system/modulebase/AudioModuleBase.h"
#include "audio/system/modulebase/OutputDeviceList.h"
#include "platform/AudioOut.h"
#include "platform/Event.h"

// X(name, text) of the "waveOutOutput" error set, in position order: the one
// list the positions and the registered texts come from.
#define ZB_WAVEOUT_ERRORS(X)                                                                                      \
  X(kWaveOutCannotInitialize, "WaveOut couldn't be initialized; there may not be any WaveOut drivers installed")  \
  X(kWaveOutFailedToPlay, "WaveOut failed to play")                                                               \
  X(kWaveOutFailedToStop, "WaveOut failed to stop")                                                               \
  X(kWaveOutBufferTooSmall,                                                                                       \
    "WaveOut can not output sound with a buffer size as small as was specified. The buffer must be at least 8KB " \
    "large")

// Positions of the "waveOutOutput" error set.
enum WaveOutErrorIndex : int {
#define ZB_WAVEOUT_ERROR_POSITION(name, text) name,
  ZB_WAVEOUT_ERRORS(ZB_WAVEOUT_ERROR_POSITION)
#undef ZB_WAVEOUT_ERROR_POSITION
      kWaveOutErrorCount
};

// The seam the device list is read through: the names of the platform's
// devices after its default one (device numbers 1, 2 ... of the platform),
// appended in order.
using WaveOutDeviceNames = void (*)(StringArray<char>* names);

class waveOutOutput final : public QorObject<waveOutOutput, IOutputDevice> {
 public:
  // The device has no interface identifier: QueryInterface answers -15 for all.
  static constexpr Face kFaces[] = {Face::None()};
  // Blocks are 16384 bytes when the buffer holds at least two of them; a shorter buffer (the
  // settings page offers 25 ms, a 16 KB block is 93 ms of 44.1 kHz stereo and a second of 8 kHz
  // mono) is two blocks of half of it in whole frames. Only a buffer of under two frames is refused.
  static constexpr uint32_t kBlockBytes = 16384;
  static constexpr uint64_t kMinBlocks = 2;
  // Answers of the open step besides a code of the "waveOutOutput" set.
  enum OpenAnswer : int { kOpened = 1, kRefusedByRule = 0, kDriverRefused = -1 };

  // The device list is read once, here (null: the platform's list).
  explicit waveOutOutput(WaveOutDeviceNames names = nullptr);

  int GetString(const unsigned short* name, TString<unsigned short>* out) override;
  int GetInt(const unsigned short* name, int32_t* out) override;
  int GetDouble(const unsigned short* name, double* out) override;
  int EnumProperties(PropertyList* list) override;
  int SetString(const unsigned short* name, const unsigned short* value) override;
  int SetInt(const unsigned short*, int32_t) override { return kErrNotFound; }
  int SetDouble(const unsigned short*, double) override { return kErrNotFound; }
  int LoadSettings(IPrefs* prefs) override;
  int SaveSettings(IPrefs* prefs) override;
  int SendMessage(const unsigned short*, int32_t) override { return kOk; }

  int CanHandle(AudioFormat* format) override;
  int32_t RateFormat(AudioFormat* format) override;
  bool WriteBlocks() override { return true; }
  bool Open(IAudioChain* chain, AudioFormat* format, double bufferSeconds) override;
  bool Close() override;
  bool FormatDiffers(AudioFormat* format) override;
  bool ChangeFormat(AudioFormat* format) override;
  int32_t GetChannels() override;
  int32_t GetSampleRate() override;
  int32_t GetBytesPerSecond() override;
  uint32_t GetBufferSize() override;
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

  // The display name of a list position: the name, or the name and its
  // duplicate number + 1 when another entry has the same name.
  TString<unsigned short> DisplayName(int position) const;
  // The open step, which Open, ChangeFormat and CanHandle (query) run with
  // the buffer length in milliseconds: an OpenAnswer, a code of the
  // "waveOutOutput" set, or kErrOutOfMemory.
  enum class OpenKind { Real, Query };
  int OpenStep(const AudioFormatFields& format, OpenKind kind, int32_t bufferMs);
  // The code of a position of the "waveOutOutput" set in this process.
  static int ErrorCode(int index);

  // What the property tables ask of their owner (no row is playback-only).
  const ModuleInfo& Info() const;
  int PlaybackPropertyError() const { return kOk; }

 private:
  friend class QorObject<waveOutOutput, IOutputDevice>;
  ~waveOutOutput();

  // The device's properties: the module information and the device count
  // (listed before the device rows), and the selection (listed after them,
  // the one saved setting). The device rows are made from the list.
  static const PropertyRow<waveOutOutput> kListRows[];
  static const PropertyRow<waveOutOutput> kSelectionRows[];
  static const PropertyTable<waveOutOutput> kProperties;
  static const PropertyTable<waveOutOutput> kSelection;
  int Select(const unsigned short* shown);

  // A block and the header bits the driver model keeps on it.
  struct WaveBlock {
    platform::AudioBlock block;  // what the driver sees
    uint8_t* data;
    uint32_t bytesInUse;
    uint32_t capacity;
    uint32_t flags;  // kDone, kPrepared, kInQueue
  };

  // Under the device lock: a queued block the driver has finished becomes done.
  void Refresh(WaveBlock& b);
  // Under the device lock: unprepares a done block (flags and bytes to 0).
  bool Reclaim(WaveBlock& b);
  // Under the device lock: prepares and queues the current (full) block.
  bool QueueCurrent();
  bool ApplyVolume();  // under the device lock
  void FreeBlocks();

  platform::BlockAudioDevice m_driver;
  bool m_open = false;
  OutputDeviceList m_devices;
  TArray<WaveBlock> m_blocks;
  platform::Event m_blockDone{platform::EventReset::Auto};
  std::atomic<int32_t> m_selected{0};
  uint64_t m_writtenBytes = 0;
  uint32_t m_currentBlock = 0;
  uint32_t m_bufferSize = 0;
  int32_t m_bufferLengthMs = 0;
  AudioFormatFields m_format{FORMAT_PcmAudio, 0, 0, 0, 0, 0};
  bool m_draining = false;
  double m_volume = 1.0;
  double m_balance = 0.0;
  CriticalSection m_stateLock;
  CriticalSection m_deviceLock;
  IErrorStrings* m_errors = nullptr;
};
