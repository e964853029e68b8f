// The {sink, context} registrations of a module: its callback listeners and,
// for endpoints, its timed events. The owner holds its lock around every call.
#pragma once

#include <cstdint>

#include "audio/system/contract/IAudioModule.h"
#include "framework/foundation/TArray.h"

struct CallbackEntry {
  ICallbackSink* sink;  // not counted
  intptr_t context;
};

class CallbackList {
 public:
  int Register(ICallbackSink* sink,
               intptr_t context);  // 0, kErrAlreadyExists, kErrInvalidParameter (null), kErrOutOfMemory
  int Unregister(ICallbackSink* sink, intptr_t context);  // 0, kErrNotFound
  int Count() const { return m_items.Count(); }
  const CallbackEntry& operator[](int i) const { return m_items[i]; }

 private:
  TArray<CallbackEntry> m_items;
};

struct TimedEventEntry {
  ICallbackSink* sink;  // not counted
  uint32_t instanceId;
  double time;
  intptr_t context;
};

// Timed events of an endpoint, told apart by sink and context.
class TimedEventList {
 public:
  int Add(ICallbackSink* sink, uint32_t instanceId, double time, intptr_t context);  // as Register
  int Remove(ICallbackSink* sink, intptr_t context);                                 // 0, kErrNotFound
  int Count() const { return m_items.Count(); }
  const TimedEventEntry& operator[](int i) const { return m_items[i]; }

 private:
  TArray<TimedEventEntry> m_items;
};
