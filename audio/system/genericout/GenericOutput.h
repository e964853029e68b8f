// GenericOutput: the endpoint module over an IOutputDevice (see
// IGenericOutput.h for the threading contract and the locks).
//
// Byte counters, positions and the heard position are 64-bit, so a stream of
// a whole day never wraps; the device's own sizes (buffer, free space) stay
// 32-bit as its contract fixes them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/system/genericout/IGenericOutput.h"
#include "audio/system/modulebase/AudioModuleBase.h"
#include "platform/Event.h"
#include "platform/Thread.h"

class GenericOutput final
    : public AudioModule<GenericOutput, IGenericOutput, IVolumeControl, CallbackRegistrations<GenericOutput>,
                         TimedEventRegistrations<GenericOutput>, IModuleSettings> {
 public:
  static constexpr Face kFaces[] = {
      Face::Of<IGenericOutput>(IID_GenericOutput),   Face::Of<IGenericOutput>(IID_AudioModule),
      Face::Of<IVolumeControl>(IID_VolumeControl),   Face::Of<ICallbackSource>(IID_CallbackSource),
      Face::Of<ITimedEvents>(IID_TimedEvents),       Face::Of<IModuleSettings>(IID_ModuleProperties),
      Face::Of<IModuleSettings>(IID_ModuleSettings),
  };

  GenericOutput();
  ~GenericOutput();

  // IAudioModule
  int StateChange(int32_t state) override;
  int Scan(int32_t) override { return 0; }
  int Seek(double time, int32_t mode, bool flush) override;
  int Flush() override;
  // IGenericOutput
  int SetDevice(IOutputDevice* device) override;

  // IVolumeControl
  int SetVolume(double volume) override;
  int GetVolume(double* volume) override;
  int SetBalance(double balance) override;
  int GetBalance(double* balance) override;
  int Fade(double from, double to, double seconds) override;

  // IModuleSettings
  int GetString(const unsigned short* name, TString<unsigned short>* out) override;
  int GetInt(const unsigned short* name, int32_t* out) override;
  int GetDouble(const unsigned short* name, double* out) override;
  int EnumProperties(PropertyList* list) override;
  int SetString(const unsigned short* name, const unsigned short* value) override;
  int SetInt(const unsigned short* name, int32_t value) override;
  int SetDouble(const unsigned short* name, double value) override;
  int LoadSettings(IPrefs* prefs) override;
  int SaveSettings(IPrefs* prefs) override;
  int SendMessage(const unsigned short* text, int32_t value) override;

  // What the property table asks: a playback-only row read in state 1, or
  // without a device, answers "MediaSystem" 5.
  int PlaybackPropertyError() const { return Stopped() || !m_device ? MediaSystemError(kMsWrongState) : kOk; }

 protected:
  int InputCanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) override;
  int InputConnect(IAudioOutputPin* upstream) override;

 private:
  // One packet written into the device: its stream times and where its bytes
  // lie in the count of written bytes.
  struct PositionRecord {
    double startTime;
    double endTime;
    uint64_t startByte;
    uint64_t endByte;
    uint32_t streamId;
    uint32_t instanceId;
  };
  // The playback thread's own state from one pass to the next.
  struct Pass {
    AudioPacket* packet = nullptr;  // held: the packet being written
    uint32_t consumed = 0;          // its bytes already in the device
    uint32_t free = 0;              // the device's free space as last seen
    bool nonBlocking = false;       // the device's Write does not wait for room
    bool lastStarted = false;       // the started state the priority last followed
    bool heardTaken = false;        // a heard record was taken in this run (event 11 raised)
  };
  // What a step of a pass leaves to the loop.
  enum class Flow { kOn, kNextPass, kEnd };
  // The events a newly heard record raises.
  struct HeardChange {
    bool firstAudio = false;
    bool streamChanged = false;
    bool instanceChanged = false;
  };

  static unsigned ThreadMain(void* self);
  void Run();
  // Thread start-up: the device opened and set; false (ready result set) when refused.
  bool OpenDevice();
  bool RefuseStart(int code);
  // One pass of the playback thread, its steps in order; false when the thread ends.
  bool RunPass(Pass& pass);
  Flow PaceAndWatchStop(Pass& pass);
  Flow FollowPriority(Pass& pass);
  Flow AdvanceFade(Pass& pass);
  Flow SkipAfterFlush(Pass& pass);
  Flow TakePacket(Pass& pass);
  Flow LearnFirstRate(Pass& pass);
  Flow MeasureRoom(Pass& pass);
  Flow WriteSome(Pass& pass);
  Flow FinishPacket(Pass& pass);
  Flow HoldWhilePaused(Pass& pass);
  Flow FireDueEvents(Pass& pass);
  // What the thread does after its last pass.
  void CloseAfterRun(Pass& pass);
  // Steps of the steps.
  bool SkipToSeekPoint(Pass& pass);
  void RestartPositionAt(double seekTime, const AudioPacket* packet);
  Flow FollowFormat(Pass& pass);
  // The device's ChangeFormat, with the device sounding afterwards as it did
  // before (state lock held); false when the device refused.
  bool ChangeDeviceFormat(AudioFormat* format);
  void StopOnFailure(int32_t code, int32_t value);  // state lock held
  uint32_t WriteLength(const Pass& pass) const;
  void RestartFlushedDevice(uint32_t freeBefore);
  HeardChange AdvanceHeard(Pass& pass, uint32_t written);
  bool RepeatFromStart();
  // The end of a stream: events 6, drain, state 1, pending timed events, event 1.
  void EndOfStream();
  // Marks the drain and answers whether the device sounds to play it out.
  bool StartDrain();
  // The device's Drain, with a running fade kept moving; clears the mark.
  void DrainDevice();
  // While it lives, a thread of its own moves an active fade on (the
  // playback thread is blocked in the device's Drain).
  class FadeKeeper {
   public:
    explicit FadeKeeper(GenericOutput& output);
    ~FadeKeeper();
    FadeKeeper(const FadeKeeper&) = delete;
    FadeKeeper& operator=(const FadeKeeper&) = delete;

   private:
    static unsigned Main(void* self);
    GenericOutput& m_output;
    platform::Event m_over{platform::EventReset::Manual};
    std::unique_ptr<platform::Thread> m_thread;
  };
  // Moves an active fade to the heard stream time (state lock taken; only in
  // state 5).
  void RunFade();
  void RunTimedEvents();

  int StartThread();
  void StopThread();  // called with the state lock held once
  // The state a pause comes from: a pause from playing stopped the device.
  enum class PausedFrom { kPrebuffering, kPlaying };
  void PauseThread(PausedFrom from);  // called with the state lock held once
  void ResumeThread();
  bool StartDevice();
  bool PauseDevice();
  int ApplyGain(double fadeGain);  // the fade form of SetVolume
  void Notify(int32_t code, int32_t value);
  // The record of a packet about to be written (position lock held).
  void RecordPacket(const AudioPacket* packet);
  // Bytes heard so far, given the device's free space (position lock held).
  uint64_t HeardBytes(uint32_t free) const;
  double StreamTime();  // takes the position lock
  int SetBufferLength(double seconds);
  bool Stopped() const { return m_core.state == kStateStopped; }
  // A property slot: the table's when a row of it answers the get or set of
  // the type, else the device's (kErrNotFound without a device); under the
  // state lock.
  enum class Access { kGet, kSet };
  template <typename Value, typename TableSlot, typename DeviceSlot>
  int Property(Access access, uint32_t type, const unsigned short* name, Value value, TableSlot fromTable,
               DeviceSlot fromDevice);

  // Readings of the rows that describe what is playing (position lock held,
  // a device set), and the getter that reads one under the lock.
  int32_t ChannelsNow() const;
  int32_t SampleRateNow() const;
  int32_t BufferBytes() const;
  double BufferLevel() const;
  double MaxBufferLag() const;
  double ThroughTime() const;
  int32_t ThroughBytes() const;
  int32_t HeardBytesNow() const;
  double ThroughBytesReal() const;
  double HeardBytesReal() const;
  int32_t HeardStreamId() const;
  int32_t HeardInstanceId() const;
  template <auto Read>
  static int AtPosition(GenericOutput& o, PropertyValue& v);

  static const PropertyRow<GenericOutput> kRows[];
  static const PropertyTable<GenericOutput> kProperties;

  // Flags guarded as the header says; atomic where the playback thread polls them.
  std::atomic<bool> m_pauseRequest{false};
  bool m_pausedWhilePlaying = false;
  std::atomic<bool> m_flushPending{false};
  bool m_flushed = false;
  bool m_draining = false;
  bool m_started = false;
  bool m_ratePending = true;
  double m_seekTime = 0.0;

  std::unique_ptr<platform::Thread> m_thread;
  platform::Event m_stopEvent{platform::EventReset::Auto};
  platform::Event m_pausedEvent{platform::EventReset::Auto};
  platform::Event m_resumeEvent{platform::EventReset::Auto};

  IAudioOutputPin* m_upstream = nullptr;
  IOutputDevice* m_device = nullptr;
  double m_volume = 1.0;
  double m_fadeGain = 1.0;
  double m_balance = 0.0;

  CriticalSection& m_stateLock;  // the module's own lock
  CriticalSection m_positionLock;
  CriticalSection m_deviceLock;
  CriticalSection m_settingsLock;

  uint32_t m_bufferSize = 0;
  uint64_t m_writtenBytes = 0;
  uint32_t m_mostFreeSeen = 0;
  TArray<PositionRecord> m_records;  // guarded by the position lock

  double m_heardStartTime = 0.0;
  uint32_t m_heardStreamId = 0;
  uint32_t m_heardInstanceId = 0;
  uint64_t m_heardStartByte = 0;
  double m_heardBytesPerSecond = 0.0;

  // Set and cleared under the state lock; atomic, since every pass of the
  // playback thread looks at it without the lock before it takes it.
  std::atomic<bool> m_fadeActive{false};
  double m_fadeStart = 0.0, m_fadeEnd = 0.0, m_fadeFrom = 0.0, m_fadeTo = 0.0;

  AudioFormat* m_format = nullptr;  // counted
  int m_readyResult = 0;
  platform::Event m_readyEvent{platform::EventReset::Auto};

  int32_t m_bufferLengthMs = 1200;
  std::atomic<bool> m_endReached{false};
  bool m_playedOut = false;  // m_stateLock: the thread ended the stream itself, and no stop was asked since
  bool m_repeat = false;
  int32_t m_repeatInstanceId = 0;
  bool m_realTimePriority = false;
  std::atomic<bool> m_priorityChanged{false};
};

// A new GenericOutput with count 0; null when memory ran out.
GenericOutput* CreateGenericOutput();
