// PitchAmpBalControl: the pitch, amplification and balance filter's control
// object (the PitchAmpBal class made for IID_DspControl). It keeps the three
// values, read from the section "pitchampbal" below the player's preference
// position, serves them to native callers (IPitchAmpBalControl) and to
// scripts (the script object "PitchAmpBal"), writes the one value a set
// changes to that section at once (so a value another writer changed in
// between stays as that writer left it) and then tells its listeners and the
// scripts registered for "valchanged" (no argument). A running filter reads
// the section again when it is sent "PitchAmpBalReloadSettings".
//
// Threading: the value lock guards the values and the preference object;
// listeners and event scripts run after it is left (DspControlHost.h).
//
// Ownership: made with one reference for the caller; it writes nothing at
// its end (every set has been written).
#pragma once

#include "audio/filters/dsps/DspControlHost.h"
#include "audio/filters/dsps/IPitchAmpBalControl.h"
#include "framework/foundation/CriticalSection.h"

class PitchAmpBalControl final : public DspControl<PitchAmpBalControl, IPitchAmpBalControl> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IPitchAmpBalControl>(IID_PitchAmpBalControl)};

  // The values by the selector of the script methods.
  enum Value : int32_t { kPitch = 0, kAmplification = 1, kBalance = 2, kValueCount = 3 };

  PitchAmpBalControl() = default;
  bool Init();

  // IDspControl
  int LoadSettings(IPrefs* prefs) override;

  // IPitchAmpBalControl
  int SetListener(IDspParamListener* listener, bool add) override { return m_parts.SetListener(listener, add); }
  int GetPitch(double* out) override { return Get(kPitch, out); }
  int GetAmplification(double* out) override { return Get(kAmplification, out); }
  int GetBalance(double* out) override { return Get(kBalance, out); }
  int SetPitch(double value) override { return Set(kPitch, value); }
  int SetAmplification(double value) override { return Set(kAmplification, value); }
  int SetBalance(double value) override { return Set(kBalance, value); }

  int Get(Value which, double* out);
  int Set(Value which, double value);

 private:
  CriticalSection m_valueLock;
  double m_values[kValueCount] = {1.0, 1.0, 0.0};
  bool m_loaded = false;
};
