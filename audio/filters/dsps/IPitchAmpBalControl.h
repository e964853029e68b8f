// IPitchAmpBalControl: the native face of the pitch, amplification and
// balance filter's control object (the PitchAmpBal class created with
// IID_DspControl), the host face of the object extended by its own
// operations. Its values are those scripts see through the script object
// "PitchAmpBal"; a set writes the one value it changed to the preference
// store (the section "pitchampbal" below the player's, which the running
// filter reads when it is sent "PitchAmpBalReloadSettings"), then the
// listeners and the scripts registered for "valchanged" are told.
//
// Threading: any thread; the value lock guards the values and the stored
// copy. Listeners and event scripts run after the lock is left.
//
// Answers: the getters and setters 0; the native setters take any value (the
// filter checks the ranges again when it reads them); SetListener as
// IDspControlPeer's.
#pragma once

#include "audio/filters/dsps/IDspParamListener.h"
#include "framework/IExtensionHost.h"

// {8FEBB313-107D-4A6B-AE36-0F2DA52C721C}
inline constexpr Guid IID_PitchAmpBalControl = {
    0x8FEBB313, 0x107D, 0x4A6B, {0xAE, 0x36, 0x0F, 0x2D, 0xA5, 0x2C, 0x72, 0x1C}};

class IPitchAmpBalControl : public IExtensionHost {
 public:
  virtual int SetListener(IDspParamListener* listener, bool add) = 0;  // 5
  virtual int GetPitch(double* out) = 0;                               // 6
  virtual int GetAmplification(double* out) = 0;                       // 7
  virtual int GetBalance(double* out) = 0;                             // 8
  virtual int SetPitch(double value) = 0;                              // 9
  virtual int SetAmplification(double value) = 0;                      // 10
  virtual int SetBalance(double value) = 0;                            // 11

 protected:
  ~IPitchAmpBalControl() = default;
};
