// IDspControlPeer: the native face of the equalizer's control object (the
// Equalizer class created with IID_DspControl): the band list it keeps, the
// same one scripts see through the script object "equalizer". Every change is
// written to the preference store at once (the section "equalizer" below the
// player's, which the running filter reads when it is sent
// "EqualizerReloadSettings"), then the listeners and the scripts registered
// for "eqchanged" are told.
//
//   QueryDspControl(IID_DspControlPeer, &peer);  // from the player
//   peer->SetBandGain(3, 0.5);
//
// Threading: any thread; the band lock guards the list and the stored copy.
// Listeners and event scripts run after the lock is left.
//
// Ownership: the band arrays are the caller's; listeners are not counted.
//
// Answers: 0 success; kErrOutOfRange (-21) for a band count outside
// 1..kMaxControlBands or an index outside the list; kErrInvalidParameter (-9)
// for a value outside its range (nothing changes then); SetListener
// kErrAlreadyExists (-6) for a listed listener, kErrNotFound (-5) for an
// unknown one.
#pragma once

#include <cstdint>

#include "audio/filters/dsps/IDspParamListener.h"
#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"

// {31ACF995-6ED5-4D2C-BF93-548A90FA67FD}
inline constexpr Guid IID_DspControlPeer = {
    0x31ACF995, 0x6ED5, 0x4D2C, {0xBF, 0x93, 0x54, 0x8A, 0x90, 0xFA, 0x67, 0xFD}};

// The band counts a layout may have (the filter reads the same range). One
// limit for every way in: SetNumBands, SetBands and the script's SetEQData
// all take 1 to 200 bands, so any layout GetEQData hands out (SetNumBands(150)
// makes one of 150) can be given back; a limit of 100 for SetEQData alone, with
// its text saying so, would refuse the equalizer's own layouts.
constexpr int32_t kMinControlBands = 1;
constexpr int32_t kMaxControlBands = 200;
// A centre and a width lie within 0..kMaxBandHz, a gain within -1..1. The
// lower bound is 0, not 1 Hz: the filter runs a band centred at 0 Hz (band 0
// of its layouts reaches down to it) and turns off a band of no width, so the
// control refuses nothing the filter can run; negatives, values above
// kMaxBandHz and NaN are what it refuses.
constexpr double kMaxBandHz = 48000.0;

struct EqualizerBandParams {
  double frequency;  // centre, Hz
  double width;      // Hz
  double gain;       // -1 .. 1 (0: off)
};
using EqualizerBandArray = TArray<EqualizerBandParams>;

class IDspControlPeer : public IQorObject {
 public:
  virtual int GetNumBands() = 0;                                       // 3: the count
  virtual int SetNumBands(int32_t count) = 0;                          // 4: the default layout, gains 0
  virtual int GetBands(EqualizerBandArray& out) = 0;                   // 5: in band order
  virtual int SetBands(const EqualizerBandArray& bands) = 0;           // 6
  virtual int GetBandGain(int32_t index, double* gain) = 0;            // 7
  virtual int SetBandGain(int32_t index, double gain) = 0;             // 8
  virtual int Reset() = 0;                                             // 9: every gain 0
  virtual int SetListener(IDspParamListener* listener, bool add) = 0;  // 10

 protected:
  ~IDspControlPeer() = default;
};
