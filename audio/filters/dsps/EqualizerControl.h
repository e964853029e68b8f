// EqualizerControl: the equalizer's control object (the Equalizer class made
// for IID_DspControl). It keeps its own copy of the band list, read from the
// section "equalizer" below the player's preference position, serves it to
// native callers (IDspControlPeer) and to scripts (the script object
// "equalizer"), writes every change to that section at once and then tells
// its listeners and the scripts registered for "eqchanged" (argument "true"
// when the layout changed, "false" when only gains did). It never touches a
// running filter: the filter reads the same section again when it is sent
// "EqualizerReloadSettings".
//
// Threading: the band lock guards the band list and the preference object;
// listeners and event scripts run after it is left (DspControlHost.h).
//
// Ownership: made with one reference for the caller; at the last Release the
// bands are written once more when settings were loaded.
#pragma once

#include <vector>

#include "audio/filters/dsps/DspControlHost.h"
#include "audio/filters/dsps/IDspControlPeer.h"
#include "framework/foundation/CriticalSection.h"

class EqualizerControl final : public DspControl<EqualizerControl, IExtensionHost, IDspControlPeer> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IDspControlPeer>(IID_DspControlPeer)};

  EqualizerControl();
  ~EqualizerControl();
  bool Init();

  // IDspControl
  int LoadSettings(IPrefs* prefs) override;

  // IDspControlPeer
  int GetNumBands() override;
  int SetNumBands(int32_t count) override;
  int GetBands(EqualizerBandArray& out) override;
  int SetBands(const EqualizerBandArray& bands) override;
  int GetBandGain(int32_t index, double* gain) override;
  int SetBandGain(int32_t index, double gain) override;
  int Reset() override;
  int SetListener(IDspParamListener* listener, bool add) override { return m_parts.SetListener(listener, add); }

 private:
  using BandParams = std::vector<EqualizerBandParams>;

  // Under the band lock: the list into the section.
  void WriteLocked();
  // After the band lock is left: "eqchanged" with "true" or "false".
  void TellChanged(bool layoutChanged);

  CriticalSection m_bandLock;
  BandParams m_bands;
  bool m_loaded = false;
};
