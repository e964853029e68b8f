// The ICallbackSource and ITimedEvents slots of a module that keeps its
// registrations in the lists of CallbackList.h, written once:
//
//   class DummyOutput final : public AudioModule<DummyOutput, IAudioModule, CallbackRegistrations<DummyOutput>,
//                                                TimedEventRegistrations<DummyOutput>> { ... };
//
// The module delivers through m_callbacks and m_timedEvents (NotifyAll,
// Fire, FireAll) on its own threads; a slot it must extend (a failure to
// script, a call to log) overrides it and calls the mixin's.
//
// Threading: every slot runs under the module's own lock (Self::PropertyLock(),
// which the module base provides). Unregistering and removing keep the
// lifetime rule of sinks (IAudioModule.h): they wait for a delivery to the
// sink in progress on another thread. A module that delivers without holding
// its lock therefore must not have sinks whose Notify takes that lock.
//
// Ownership: sinks are not counted. Timed events are told apart by sink and
// context; the instance and time of a removal are not compared.
#pragma once

#include <cstdint>

#include "audio/system/contract/IAudioModule.h"
#include "audio/system/modulebase/CallbackList.h"
#include "framework/foundation/CriticalSection.h"

template <class Self>
class CallbackRegistrations : public ICallbackSource {
 public:
  // 0, kErrAlreadyExists, kErrInvalidParameter (null sink), kErrOutOfMemory.
  int RegisterCallback(ICallbackSink* sink, intptr_t context) override {
    LockGuard guard(static_cast<Self&>(*this).PropertyLock());
    return m_callbacks.Register(sink, context);
  }
  // 0, kErrNotFound.
  int UnregisterCallback(ICallbackSink* sink, intptr_t context) override {
    LockGuard guard(static_cast<Self&>(*this).PropertyLock());
    return m_callbacks.Unregister(sink, context);
  }

 protected:
  ~CallbackRegistrations() = default;
  CallbackList m_callbacks;
};

template <class Self>
class TimedEventRegistrations : public ITimedEvents {
 public:
  // 0, kErrAlreadyExists (the sink and context are registered), kErrOutOfMemory.
  int AddTimedEvent(ICallbackSink* sink, uint32_t instanceId, double time, intptr_t context) override {
    LockGuard guard(static_cast<Self&>(*this).PropertyLock());
    return m_timedEvents.Add(sink, instanceId, time, context);
  }
  // 0, kErrNotFound.
  int RemoveTimedEvent(ICallbackSink* sink, uint32_t, double, intptr_t context) override {
    LockGuard guard(static_cast<Self&>(*this).PropertyLock());
    return m_timedEvents.Remove(sink, context);
  }

 protected:
  ~TimedEventRegistrations() = default;
  TimedEventList m_timedEvents;
};
