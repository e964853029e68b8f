// Equalizer: the multi-band DSP filter of zb2_audio_dsps.so. It pulls decoded
// PCM packets from upstream, runs each in place through its active bands
// (EqualizerKernel.h) and hands the same packet on. The bands come from the
// preference store (LoadSettings, and the message "EqualizerReloadSettings"
// which reads the kept preference object again, continuing the history of
// every band whose centre and width stayed), from SetInt("numbands") and from
// the per-band properties "bandfreq_<n>", "bandwidth_<n>" and "bandgain_<n>".
//
// Threading: the filter lock (m_core.lock) guards the bands, the format, the
// kept preference object and the kernel's lanes. GetPacket holds it while it
// follows a format change and while it processes a packet; the settings
// slots, Seek and Flush take it too, so a band list is never replaced while a
// packet is processed.
//
// Ownership: the pins and the chain are not counted; the kept preference
// object is counted until it is replaced or the filter dies. The packet is the
// caller's holder's all along.
#pragma once

#include "audio/filters/dsps/EqualizerBands.h"
#include "audio/filters/dsps/EqualizerKernel.h"
#include "audio/filters/dsps/IEqualizerModule.h"
#include "audio/system/modulebase/AudioModuleBase.h"

class Equalizer final : public AudioModule<Equalizer, IAudioModule, TableSettings<Equalizer>> {
 public:
  static constexpr Face kFaces[] = {
      Face::Of<IAudioModule>(IID_AudioModule),
      Face::Of<IAudioModule>(IID_EqualizerModule),
      Face::Of<IModuleSettings>(IID_ModuleProperties),
      Face::Of<IModuleSettings>(IID_ModuleSettings),
  };
  static const PropertyTable<Equalizer> kProperties;

  explicit Equalizer(EqualizerFastPath path = EqualizerDefaultFastPath());
  ~Equalizer();

  // IAudioModule: a seek or a flush starts every band's history afresh (what
  // follows does not continue what was filtered before).
  int Seek(double time, int32_t mode, bool flush) override;
  int Flush() override;

  // IModuleSettings beyond the table: the per-band rows.
  int GetDouble(const unsigned short* name, double* out) override;
  int SetDouble(const unsigned short* name, double value) override;
  int EnumProperties(PropertyList* list) override;
  int LoadSettings(IPrefs* prefs) override;
  int SaveSettings(IPrefs* prefs) override;
  int SendMessage(const unsigned short* text, int32_t value) override;

  // For the tests: the bands as they stand (under the filter lock).
  BandList Bands();

 protected:
  int InputCanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) override;
  int InputConnect(IAudioOutputPin* upstream) override;
  int OutputGetPacket(AudioPacket** holder) override;
  int OutputGetFormats(AudioFormatList* list) override;
  int OutputSetFormat(AudioFormat* format) override;
  int OutputConnect(IAudioInputPin* downstream) override;

 private:
  // What a per-band property name names.
  enum class BandField { Frequency, Width, Gain };
  struct BandName {
    EqualizerBand* band;
    BandField field;
  };
  bool FindBand(const unsigned short* name, BandName* found);
  int SetNumBands(int32_t n);
  void Reload();
  // The steps of GetPacket, under the filter lock.
  bool FollowFormat(const AudioFormatFields& format);
  void ComputeAll(BandList& bands);
  void CollectActive();

  static const PropertyRow<Equalizer> kRows[];

  const EqualizerFastPath m_path;
  const double m_pi;
  IAudioOutputPin* m_upstream = nullptr;
  IAudioInputPin* m_downstream = nullptr;
  bool m_hasFormat = false;
  AudioFormatFields m_format{};
  BandList m_bands;
  IPrefs* m_prefs = nullptr;  // counted
  ActiveBands m_active;
  WavefrontLanes m_lanes;
};

// A new equalizer with count 0; null when memory ran out.
IAudioModule* CreateEqualizer();
