// ChainEventThread: the thread of one audio chain that hands the modules'
// notifications and due timed events to the chain's listeners.
//
// Threading: Queue runs on any module's thread; Register/Unregister and the
// timed-event operations on the thread that drives the chain (or any other).
// m_lock guards the queue; the listeners and the timed events are guarded by
// their gates (CallbackList.h). Listeners are called on the event thread
// only, outside every lock, one notification at a time in queue order. Once
// UnregisterCallback or RemoveTimedEvent has returned on another thread, the
// event thread calls that sink no more: the removal waits for a delivery to
// it in progress. The stop flag is atomic: the chain sets it from its own
// thread, the event thread reads it after every delivery.
//
// Ownership: counted (atomic). The chain holds one count; the thread holds one
// more while it delivers, so the object outlives a chain released from a
// listener. The thread never touches the object after dropping its own count.
// Sinks are not counted by the lists; each call counts its sink for its
// length. The owner chain is not counted.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/system/modulebase/CallbackList.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/RefCount.h"
#include "framework/foundation/TArray.h"
#include "platform/Event.h"
#include "platform/Thread.h"

class ChainEventThread final {
 public:
  // Starts the thread at normal priority. When it cannot be started the
  // object still works but never delivers anything (Started() is false).
  explicit ChainEventThread(IAudioChain* owner);
  ChainEventThread(const ChainEventThread&) = delete;
  ChainEventThread& operator=(const ChainEventThread&) = delete;

  int AddRef() { return m_refs.Add(); }
  int Release();

  bool Started() const { return m_thread != nullptr; }
  int RegisterCallback(ICallbackSink* sink, intptr_t context) { return m_callbacks.Register(sink, context); }
  // Waits for a delivery to the sink in progress on another thread.
  int UnregisterCallback(ICallbackSink* sink, intptr_t context) { return m_callbacks.Unregister(sink, context); }
  // Queues one notification and wakes the thread.
  void Queue(int32_t code, intptr_t context, int32_t value);
  int AddTimedEvent(int32_t id, ICallbackSink* sink, intptr_t context, double time, uint32_t instanceId);
  // Finds the event with all four equal, removes it and answers its id;
  // kErrNotFound absent. Either way a delivery to the sink in progress on
  // another thread is waited for.
  int RemoveTimedEvent(ICallbackSink* sink, intptr_t context, double time, uint32_t instanceId, int32_t* id);
  // Asks the thread to end after the delivery in progress.
  void Stop() { m_stop = true; }

 private:
  struct TimedEvent {
    int32_t id;
    ICallbackSink* sink;
    intptr_t context;
    double time;
    uint32_t instanceId;
  };
  struct Notification {
    int32_t code;
    intptr_t context;  // pointer-sized: a listener's context, or a timed-event id
    int32_t value;
  };

  ~ChainEventThread();
  static unsigned Main(void* self);
  // One round: takes the queue, delivers it. False when the thread must end
  // (the object may then be gone).
  bool DeliverRound();
  // Removes the timed event with this id and delivers it, when it is still there.
  void FireTimedEvent(int32_t id);

  RefCount m_refs;
  CriticalSection m_lock;
  platform::Event m_wake{platform::EventReset::Auto};
  std::unique_ptr<platform::Thread> m_thread;
  CallbackList m_callbacks;
  SinkCallGate m_timedGate;
  TArray<TimedEvent> m_timed;  // guarded by m_timedGate's lock
  TArray<Notification> m_queue;
  IAudioChain* m_owner;
  std::atomic<bool> m_stop{false};
};
