// DummyOutput: an endpoint without a device. It accepts the first PCM format
// it is offered, never pulls a packet and never sounds; chains built only to
// be scanned end in it.
//
// Threading: any thread may call it; m_lock (the module's lock) guards the
// accepted format, the volume, the balance and the registrations. No thread
// of its own.
//
// Ownership: the upstream pin is not counted (it lives as long as the line);
// registered sinks are not counted and nothing is ever delivered to them.
#pragma once

#include "audio/system/modulebase/AudioModuleBase.h"

class DummyOutput final
    : public AudioModule<DummyOutput, IAudioModule, IVolumeControl, CallbackRegistrations<DummyOutput>,
                         TimedEventRegistrations<DummyOutput>, TableProperties<DummyOutput>> {
 public:
  static constexpr Face kFaces[] = {
      Face::Of<IAudioModule>(IID_AudioModule),           Face::Of<IVolumeControl>(IID_VolumeControl),
      Face::Of<ICallbackSource>(IID_CallbackSource),     Face::Of<ITimedEvents>(IID_TimedEvents),
      Face::Of<IModuleProperties>(IID_ModuleProperties),
  };
  static const PropertyTable<DummyOutput> kProperties;

  DummyOutput();
  ~DummyOutput();

  // IAudioModule: the chain pointer is not kept.
  int SetChain(IAudioChain*) override { return 0; }
  int Scan(int32_t) override { return 0; }
  int Seek(double time, int32_t mode, bool flush) override;

  // IVolumeControl
  int SetVolume(double volume) override;
  int GetVolume(double* volume) override;
  int SetBalance(double balance) override;
  int GetBalance(double* balance) override;
  int Fade(double from, double to, double seconds) override;

  bool SeekFlagged() const { return m_seekFlag; }

 protected:
  int InputCanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) override;
  int InputConnect(IAudioOutputPin* upstream) override;

 private:
  // The first PCM format upstream offers, counted; null when none (or the
  // listing's failure code in *rc).
  static AudioFormat* FirstPcmFormat(IAudioOutputPin* upstream, int* rc);
  // Seconds of the bytes output so far in the accepted format.
  double OutputTime() const;

  static const PropertyRow<DummyOutput> kRows[];

  bool m_seekFlag = false;
  IAudioOutputPin* m_upstream = nullptr;
  AudioFormatFields m_format{FORMAT_PcmAudio, 0, 0, 0, 0, 0};
  // Never change: nothing is ever output.
  const uint32_t m_streamId = 0;
  const uint32_t m_instanceId = 0;
  const uint64_t m_outputBytes = 0;
  double m_volume = 1.0;
  double m_balance = 0.0;
};

// A new DummyOutput with count 0 (null when memory ran out).
IAudioModule* CreateDummyOutput();
