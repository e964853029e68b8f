// IAudioInputPin: where a module takes its input (a filter's or an endpoint's
// one pin). See IAudioModule.h for the threading and ownership of pins.
#pragma once

#include <cstdint>

#include "framework/foundation/TString.h"

class IAudioModule;
class IAudioOutputPin;

// Input pin (plain table).
class IAudioInputPin {
 public:
  virtual int GetName(TString<unsigned short>* out) = 0;  // 0: "input"
  // 1: each score 0..100, 0 and 0 when it cannot take what upstream offers.
  virtual int CanHandle(IAudioOutputPin* upstream, uint32_t* score1, uint32_t* score2) = 0;
  // 2: connects, chooses the format (upstream->SetFormat) and remembers it;
  // null disconnects.
  virtual int Connect(IAudioOutputPin* upstream) = 0;
  virtual int GetModule(IAudioModule** out) = 0;  // 3: uncounted

 protected:
  ~IAudioInputPin() = default;
};
