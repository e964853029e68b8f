// ITimedEvents: notifications at times of stream time (endpoints, chains).
#pragma once

#include <cstdint>

#include "audio/system/contract/ICallbackSink.h"
#include "framework/IQorObject.h"

// {56063664-DFE2-4A78-A449-467DFEFBDFC5}
inline constexpr Guid IID_TimedEvents = {0x56063664, 0xDFE2, 0x4A78, {0xA4, 0x49, 0x46, 0x7D, 0xFE, 0xFB, 0xDF, 0xC5}};

// A notification (code 7, the event's context) when playback of an instance
// reaches a time in seconds of stream time; a negative time counts back from
// the stream's "totaltime". Delivered once; events still pending at the end of
// the stream are delivered then. Endpoints match events by sink and context.
class ITimedEvents : public IQorObject {
 public:
  virtual int AddTimedEvent(ICallbackSink* sink, uint32_t instanceId, double time, intptr_t context) = 0;  // 3: -6
  // 4: -5 absent (also when the event is being delivered). After it returns
  // the event's sink hears nothing more of it ("Lifetime of sinks",
  // IAudioModule.h).
  virtual int RemoveTimedEvent(ICallbackSink* sink, uint32_t instanceId, double time, intptr_t context) = 0;

 protected:
  ~ITimedEvents() = default;
};
