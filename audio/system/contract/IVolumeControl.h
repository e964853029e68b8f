// IVolumeControl: the volume, balance and fades of an endpoint.
#pragma once

#include "framework/IQorObject.h"

// {7658A9F6-C3DE-45F4-9AB7-A5EC110139E3}
inline constexpr Guid IID_VolumeControl = {0x7658A9F6, 0xC3DE, 0x45F4, {0x9A, 0xB7, 0xA5, 0xEC, 0x11, 0x01, 0x39, 0xE3}};

// Volume of endpoints; any value outside its range answers -9.
class IVolumeControl : public IQorObject {
 public:
  virtual int SetVolume(double volume) = 0;                          // 3: 0..1
  virtual int GetVolume(double* volume) = 0;                         // 4
  virtual int SetBalance(double balance) = 0;                        // 5: -1..1
  virtual int GetBalance(double* balance) = 0;                       // 6
  virtual int Fade(double from, double to, double seconds) = 0;      // 7: 0..1, 0..1, 0 < seconds <= 60

 protected:
  ~IVolumeControl() = default;
};
