// A DSP control for the player's tests, served by core_testcontrols.so in the
// DSP-controls category: it counts what the player asks of it.
#pragma once

#include "core/player/IDspControl.h"

// {5C0E7A11-3D2B-4C6E-9F10-00000000D5C1}
inline constexpr Guid CLSID_TestDspControl = {0x5C0E7A11, 0x3D2B, 0x4C6E, {0x9F, 0x10, 0, 0, 0, 0, 0xD5, 0xC1}};
// {5C0E7A11-3D2B-4C6E-9F10-00000000D5C2}
inline constexpr Guid IID_TestDspControl = {0x5C0E7A11, 0x3D2B, 0x4C6E, {0x9F, 0x10, 0, 0, 0, 0, 0xD5, 0xC2}};

class ITestDspControl : public IQorObject {
 public:
  virtual int Loads() = 0;     // 3: LoadSettings calls
  virtual int Attaches() = 0;  // 4: AttachToScriptObject calls
  virtual int Detaches() = 0;  // 5: Detach calls

 protected:
  ~ITestDspControl() = default;
};
