// IAudioOutputPin: where a module hands out its packets (a reader's or a
// filter's one pin), and the formats it offers. See IAudioModule.h for the
// threading and ownership of pins.
#pragma once

#include "audio/system/contract/AudioPacket.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"

class IAudioInputPin;
class IAudioModule;

// Counted formats in a list (GetFormats); the caller releases each.
using AudioFormatList = TArray<AudioFormat*>;

// Output pin (plain table).
class IAudioOutputPin {
 public:
  virtual int GetName(TString<unsigned short>* out) = 0;  // 0: "output"
  // 1: the next packet into the holder, or the module's code at the end of
  // data ("no more packets", the source's read error, ...).
  virtual int GetPacket(AudioPacket** holder) = 0;
  virtual int GetFormats(AudioFormatList* list) = 0;  // 2: appends counted formats
  virtual int SetFormat(AudioFormat* format) = 0;     // 3: the format downstream chose
  virtual int Connect(IAudioInputPin* downstream) = 0;  // 4: null disconnects
  virtual int GetModule(IAudioModule** out) = 0;      // 5: uncounted

 protected:
  ~IAudioOutputPin() = default;
};
