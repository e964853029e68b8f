/*
 * Delivers notifications to registered sinks without holding a lock during the call, yet lets a
 * removal wait until the sink is no longer being called. Each list checks an entry and marks the
 * call with Begin under one hold of the gate's lock, then calls Deliver unlocked, which ends the
 * mark. Removal takes the entry out first, so no new call can begin for it, and then waits in
 * WaitUntilIdle.
 */
#include "audio/system/modulebase/CallbackList.h"

#include "framework/foundation/BasicErrors.h"
#include "platform/Thread.h"

void SinkCallGate::Begin(ICallbackSink* sink) { m_calls.Append({sink, platform::CurrentThreadId()}); }

void SinkCallGate::End(ICallbackSink* sink) {
  std::lock_guard<std::mutex> guard(m_lock);
  const uint32_t me = platform::CurrentThreadId();
  // Only one mark is dropped per call. A sink notified again from inside its own Notify has two
  // marks on this thread, and the outer one must survive the inner End.
  for (int i = 0; i < m_calls.Count(); ++i) {
    if (m_calls[i].sink == sink && m_calls[i].thread == me) {
      m_calls.RemoveAt(i);
      break;
    }
  }
  // Wakes every waiter, since they may be waiting for different sinks and a single wake-up could
  // reach the wrong one.
  m_ended.notify_all();
}

void SinkCallGate::WaitUntilIdle(std::unique_lock<std::mutex>& held, ICallbackSink* sink) {
  const uint32_t me = platform::CurrentThreadId();
  m_ended.wait(held, [&] {
    // Calls on the waiting thread itself are ignored; otherwise a sink that unregisters from its
    // own Notify would wait for itself forever.
    for (const Call& c : m_calls)
      if (c.sink == sink && c.thread != me) return false;
    return true;
  });
}

void SinkCallGate::Deliver(ICallbackSink* sink, IAudioChain* source, int32_t code, intptr_t context, int32_t value,
                           SinkCount count) {
  if (count == SinkCount::kForTheCall) sink->AddRef();
  sink->Notify(source, code, context, value);
  if (count == SinkCount::kForTheCall) sink->Release();
  // The sink may already be deleted by the Release above; End only compares the pointer and never
  // follows it.
  End(sink);
}

namespace {

// The position FindPair answers when no entry has the pair.
constexpr int kNoIndex = -1;

// The position of the entry with this sink and context, kNoIndex when none.
template <typename Entry>
int FindPair(const TArray<Entry>& items, ICallbackSink* sink, intptr_t context) {
  for (int i = 0; i < items.Count(); ++i)
    if (items[i].sink == sink && items[i].context == context) return i;
  return kNoIndex;
}

}  // namespace

int CallbackList::Register(ICallbackSink* sink, intptr_t context) {
  if (!sink) return kErrInvalidParameter;
  std::lock_guard<std::mutex> guard(m_gate.Lock());
  if (FindPair(m_items, sink, context) >= 0) return kErrAlreadyExists;
  return m_items.Append({sink, context}) ? kOk : kErrOutOfMemory;
}

int CallbackList::Unregister(ICallbackSink* sink, intptr_t context) {
  std::unique_lock<std::mutex> held(m_gate.Lock());
  int i = FindPair(m_items, sink, context);
  if (i < 0) return kErrNotFound;
  m_items.RemoveAt(i);
  m_gate.WaitUntilIdle(held, sink);
  return kOk;
}

int CallbackList::Count() {
  std::lock_guard<std::mutex> guard(m_gate.Lock());
  return m_items.Count();
}

void CallbackList::NotifyAll(IAudioChain* source, int32_t code, int32_t value, const std::atomic<bool>* stop,
                             SinkCount count) {
  // Walking a copy lets sinks register and unregister during the round. An entry added meanwhile
  // is not called until the next round.
  TArray<CallbackEntry> round;
  {
    std::lock_guard<std::mutex> guard(m_gate.Lock());
    for (const CallbackEntry& e : m_items) round.Append(e);
  }
  for (const CallbackEntry& e : round) {
    {
      // The check and the mark must share one lock hold: in a gap between them Unregister could
      // find the sink idle and return just before the call. If A's Notify unregisters B, B is
      // skipped here.
      std::lock_guard<std::mutex> guard(m_gate.Lock());
      if (FindPair(m_items, e.sink, e.context) < 0) continue;  // unregistered meanwhile
      m_gate.Begin(e.sink);
    }
    m_gate.Deliver(e.sink, source, code, e.context, value, count);
    // Tested only after a call, so a flag set beforehand still lets one sink be notified.
    if (stop && *stop) return;
  }
}

int TimedEventList::Add(ICallbackSink* sink, uint32_t instanceId, double time, intptr_t context) {
  if (!sink) return kErrInvalidParameter;
  std::lock_guard<std::mutex> guard(m_gate.Lock());
  if (FindPair(m_items, sink, context) >= 0) return kErrAlreadyExists;
  return m_items.Append({sink, instanceId, time, context}) ? kOk : kErrOutOfMemory;
}

int TimedEventList::Remove(ICallbackSink* sink, intptr_t context) {
  std::unique_lock<std::mutex> held(m_gate.Lock());
  int i = FindPair(m_items, sink, context);
  if (i >= 0) m_items.RemoveAt(i);
  // Waits even when the entry is missing: Fire removes it before delivering, so a delivery may be
  // running right now. The result is then kErrNotFound, but the sink is idle on other threads.
  m_gate.WaitUntilIdle(held, sink);
  return i >= 0 ? kOk : kErrNotFound;
}

int TimedEventList::Count() {
  std::lock_guard<std::mutex> guard(m_gate.Lock());
  return m_items.Count();
}

TArray<TimedEventEntry> TimedEventList::Entries() {
  std::lock_guard<std::mutex> guard(m_gate.Lock());
  TArray<TimedEventEntry> copy;
  for (const TimedEventEntry& e : m_items) copy.Append(e);
  return copy;
}

bool TimedEventList::Fire(IAudioChain* source, ICallbackSink* sink, intptr_t context) {
  {
    std::lock_guard<std::mutex> guard(m_gate.Lock());
    int i = FindPair(m_items, sink, context);
    if (i < 0) return false;
    // Removing before delivering makes an event fire once even if two threads race for it, and
    // lets the sink add the same pair again from its Notify.
    m_items.RemoveAt(i);
    m_gate.Begin(sink);
  }
  m_gate.Deliver(sink, source, kNotifyTimedEvent, context, 0);
  return true;
}

void TimedEventList::FireAll(IAudioChain* source) {
  // Works from a copy, so events added during these deliveries stay in the list, and those removed
  // meanwhile are skipped by Fire.
  for (const TimedEventEntry& e : Entries()) Fire(source, e.sink, e.context);
}
