// ICallbackSink: the listener face, and the notification codes it hears.
// Sources do not count their sinks; when a source stops calling one is the
// rule "Lifetime of sinks" of IAudioModule.h.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"

class IAudioChain;

// Notification codes (ICallbackSink::Notify).
enum NotifyCode : int32_t {
  kNotifyEnded = 1,           // playback of the stream ended, after it was played out
  kNotifyStreamIdChanged = 2,
  kNotifyReadFailed = 3,      // value: the error code; playback stopped
  kNotifyFormatRefused = 4,   // the device cannot take the new format; playback stopped
  kNotifyFormatChanged = 5,
  kNotifyLastWritten = 6,     // the device is playing out
  kNotifyTimedEvent = 7,      // context identifies the event
  kNotifyFlushed = 8,
  kNotifyInstanceIdChanged = 9,
  kNotifyRepeated = 10,
  kNotifyFirstAudio = 11,
};

// The listener face. Notify runs on the chain's event thread for listeners of
// a chain, and on a module's own thread for the chain's sink.
class ICallbackSink : public IQorObject {
 public:
  // 3: source is the chain the event concerns; context as registered
  // (pointer-sized); value as the code says.
  virtual int Notify(IAudioChain* source, int32_t code, intptr_t context, int32_t value) = 0;

 protected:
  ~ICallbackSink() = default;
};
