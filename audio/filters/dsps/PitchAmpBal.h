// PitchAmpBal: the pitch, amplification and balance filter of
// zb2_audio_dsps.so. Each PCM packet is played faster or slower by resampling
// (pitch, 0.125 to 8.0: speed and pitch together), louder or softer
// (amplification, 0.125 to 8.0) and to one side (balance, -1.0 left only to
// 1.0 right only); see PitchResampler.h for the arithmetic. At pitch 1.0 the
// gains apply in place and the same packet goes on; with all three at their
// neutral values the packet passes untouched. Other pitches write a new
// packet from the audio system's pool, like the input in everything but its
// data. Packets of more than two channels pass unchanged.
//
// Threading: the filter lock (m_core.lock) guards the three values and the
// kept preference object; GetPacket reads the values under it once per packet
// and works without it, so a change made on another thread applies from the
// next packet on. The format and the resampler's state belong to the
// playback thread that calls GetPacket.
//
// Ownership: the pins and the chain are not counted; the kept preference
// object is counted. The caller's holder is written only on success.
#pragma once

#include "audio/filters/dsps/IPitchAmpBalModule.h"
#include "audio/filters/dsps/PitchResampler.h"
#include "audio/system/modulebase/AudioModuleBase.h"

class PitchAmpBal final : public AudioModule<PitchAmpBal, IAudioModule, TableSettings<PitchAmpBal>> {
 public:
  static constexpr Face kFaces[] = {
      Face::Of<IAudioModule>(IID_AudioModule),
      Face::Of<IAudioModule>(IID_PitchAmpBalModule),
      Face::Of<IModuleSettings>(IID_ModuleProperties),
      Face::Of<IModuleSettings>(IID_ModuleSettings),
  };
  static const PropertyTable<PitchAmpBal> kProperties;

  PitchAmpBal();
  ~PitchAmpBal();

  // The three values from the open section, each outside its range (or
  // missing) taken as its neutral value; the section is kept for the reload
  // message "PitchAmpBalReloadSettings".
  int LoadSettings(IPrefs* prefs) override;
  int SendMessage(const unsigned short* text, int32_t value) override;

 protected:
  int InputCanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) override;
  int InputConnect(IAudioOutputPin* upstream) override;
  int OutputGetPacket(AudioPacket** holder) override;
  int OutputGetFormats(AudioFormatList* list) override;
  int OutputSetFormat(AudioFormat* format) override;
  int OutputConnect(IAudioInputPin* downstream) override;

 private:
  struct Values {
    double pitch;
    double amplification;
    double balance;
  };
  void ReadValues(IPrefs* prefs);
  bool FollowFormat(const AudioFormatFields& format);
  Values CurrentValues();
  int ResampleInto(AudioPacket** holder, AudioPacket* in, double pitch, ChannelGains gains);
  static int SetRanged(double* field, double value, double lo, double hi);

  static const PropertyRow<PitchAmpBal> kRows[];

  IAudioOutputPin* m_upstream = nullptr;
  IAudioInputPin* m_downstream = nullptr;
  double m_pitch = 1.0;
  double m_amplification = 1.0;
  double m_balance = 0.0;
  IPrefs* m_prefs = nullptr;  // counted
  bool m_hasFormat = false;
  AudioFormatFields m_format{};
  ResamplerState m_resampler;
};

// A new filter with count 0; null when memory ran out.
IAudioModule* CreatePitchAmpBal();

// The formats the filter processes: those of the equalizer.
bool IsPitchAmpBalFormat(const AudioFormatFields& format);
