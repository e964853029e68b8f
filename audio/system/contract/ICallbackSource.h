// ICallbackSource: where listeners register (modules with events, chains).
// Once UnregisterCallback has returned no further call of the source reaches
// the sink ("Lifetime of sinks", IAudioModule.h).
#pragma once

#include <cstdint>

#include "audio/system/contract/ICallbackSink.h"
#include "framework/IQorObject.h"

// {009ECF12-6EA3-479A-833D-D3AC3CBD2762}
inline constexpr Guid IID_CallbackSource = {0x009ECF12, 0x6EA3, 0x479A, {0x83, 0x3D, 0xD3, 0xAC, 0x3C, 0xBD, 0x27, 0x62}};

class ICallbackSource : public IQorObject {
 public:
  virtual int RegisterCallback(ICallbackSink* sink, intptr_t context) = 0;    // 3: -6 the pair is registered
  // 4: -5 absent. After it returns no call of the source reaches the sink
  // ("Lifetime of sinks", IAudioModule.h).
  virtual int UnregisterCallback(ICallbackSink* sink, intptr_t context) = 0;

 protected:
  ~ICallbackSource() = default;
};
