// The {sink, context} registrations of an event source (a module's callback
// listeners, an endpoint's timed events) and the one mechanism that keeps the
// lifetime rule of sinks (IAudioModule.h): once a sink's entry is removed, no
// call of the source reaches it.
//
// Threading: every operation may run on any thread; the lists lock
// themselves. Sinks are called outside the list's lock, one entry at a time:
// before each call the entry is checked to be still registered and the call
// is marked in progress; removing an entry waits for a call to its sink in
// progress on another thread to end. Removing it from inside the sink's own
// Notify (the delivering thread) does not wait.
//
// Ownership: sinks are not counted by the lists. A source that stays alive
// by a count of its own through a delivery (the chain's event thread) may
// count the sink for the length of a call (SinkCount::kForTheCall); a module
// does not, since the sink's last Release could take the module with it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "audio/system/contract/IAudioModule.h"
#include "framework/foundation/TArray.h"

enum class SinkCount { kNone, kForTheCall };

// The calls in progress to the sinks of one source.
class SinkCallGate {
 public:
  std::mutex& Lock() { return m_lock; }
  // With the lock held: marks a call to sink on this thread.
  void Begin(ICallbackSink* sink);
  // Takes the lock: the call has ended.
  void End(ICallbackSink* sink);
  // With the lock held (and the sink's entries removed): waits until no other
  // thread is calling the sink.
  void WaitUntilIdle(std::unique_lock<std::mutex>& held, ICallbackSink* sink);

  // Calls the sink as one call of the gate (Notify, counted around it when
  // asked) and ends the call. Called without the lock; Begin was made under it.
  void Deliver(ICallbackSink* sink, IAudioChain* source, int32_t code, intptr_t context, int32_t value,
               SinkCount count = SinkCount::kNone);

 private:
  struct Call {
    ICallbackSink* sink;
    uint32_t thread;
  };
  std::mutex m_lock;
  std::condition_variable m_ended;
  TArray<Call> m_calls;
};

struct CallbackEntry {
  ICallbackSink* sink;  // not counted
  intptr_t context;
};

class CallbackList {
 public:
  // 0, kErrAlreadyExists, kErrInvalidParameter (null sink), kErrOutOfMemory.
  int Register(ICallbackSink* sink, intptr_t context);
  // 0, kErrNotFound; waits for a call to the sink in progress on another thread.
  int Unregister(ICallbackSink* sink, intptr_t context);
  int Count();
  // Notify(source, code, entry's context, value) to every entry registered
  // now that is still registered when its turn comes; with stop, no further
  // entry after a call that set it.
  void NotifyAll(IAudioChain* source, int32_t code, int32_t value, const std::atomic<bool>* stop = nullptr,
                 SinkCount count = SinkCount::kNone);

 private:
  SinkCallGate m_gate;
  TArray<CallbackEntry> m_items;  // guarded by the gate's lock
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
  // 0, kErrNotFound; waits for a delivery to the sink in progress on another thread.
  int Remove(ICallbackSink* sink, intptr_t context);
  int Count();
  // A copy of the entries, for choosing which are due.
  TArray<TimedEventEntry> Entries();
  // Removes the event and delivers it (kNotifyTimedEvent) when it is still
  // there; false when it is not.
  bool Fire(IAudioChain* source, ICallbackSink* sink, intptr_t context);
  // Every event, in order (the end of a stream).
  void FireAll(IAudioChain* source);

 private:
  SinkCallGate m_gate;
  TArray<TimedEventEntry> m_items;  // guarded by the gate's lock
};
