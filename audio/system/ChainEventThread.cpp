/*
 * Delivers a chain's notifications to listeners on a thread of its own. Queue appends under m_lock
 * and wakes Main, which has DeliverRound take the whole batch and call the listeners with that
 * lock free. Timed events wait in a separate list under m_timedGate's lock until a queued
 * kNotifyTimedEvent brings their id in its context.
 */
#include "audio/system/ChainEventThread.h"

#include "audio/system/modulebase/AudioModuleBase.h"

ChainEventThread::ChainEventThread(IAudioChain* owner) : m_owner(owner) {
  m_thread = platform::Thread::Start(&ChainEventThread::Main, this, platform::ThreadPriority::Normal);
}

ChainEventThread::~ChainEventThread() {
  m_stop = true;
  if (m_thread) {
    // A thread cannot join itself. This case arises when DeliverRound drops the last count.
    if (platform::CurrentThreadId() == m_thread->Id()) {
      m_thread.reset();  // released from a listener: the thread detaches and ends by itself
    } else {
      m_wake.Set();
      m_thread->Join();
      m_thread.reset();
    }
  }
}

int ChainEventThread::Release() {
  int n = m_refs.Drop();
  if (n == 0) delete this;
  return n;
}

void ChainEventThread::Queue(int32_t code, intptr_t context, int32_t value) {
  {
    LockGuard guard(m_lock);
    m_queue.Append({code, context, value});
  }
  m_wake.Set();
}

int ChainEventThread::AddTimedEvent(int32_t id, ICallbackSink* sink, intptr_t context, double time,
                                    uint32_t instanceId) {
  std::lock_guard<std::mutex> guard(m_timedGate.Lock());
  return m_timed.Append({id, sink, context, time, instanceId}) ? kOk : kErrOutOfMemory;
}

int ChainEventThread::RemoveTimedEvent(ICallbackSink* sink, intptr_t context, double time, uint32_t instanceId,
                                       int32_t* id) {
  std::unique_lock<std::mutex> held(m_timedGate.Lock());
  int rc = kErrNotFound;
  for (int i = 0; i < m_timed.Count(); ++i) {
    const TimedEvent& e = m_timed[i];
    // The time must equal the registered value exactly, and one call removes one match.
    if (e.sink == sink && e.context == context && e.time == time && e.instanceId == instanceId) {
      *id = e.id;
      m_timed.RemoveAt(i);
      rc = kOk;
      break;
    }
  }
  // Needed even when nothing was found: FireTimedEvent takes an event off the list before
  // delivering it.
  m_timedGate.WaitUntilIdle(held, sink);
  return rc;
}

unsigned ChainEventThread::Main(void* self) {
  ChainEventThread* t = static_cast<ChainEventThread*>(self);
  for (;;) {
    t->m_wake.Wait(platform::kInfinite);
    if (t->m_stop) return 0;
    if (!t->DeliverRound()) return 0;
  }
}

void ChainEventThread::FireTimedEvent(int32_t id) {
  TimedEvent event;
  {
    std::lock_guard<std::mutex> guard(m_timedGate.Lock());
    int i = 0;
    while (i < m_timed.Count() && m_timed[i].id != id) ++i;
    if (i == m_timed.Count()) return;  // removed meanwhile
    event = m_timed[i];
    m_timed.RemoveAt(i);
    // Begin shares the lock with the removal, so RemoveTimedEvent sees the event either listed or
    // begun.
    m_timedGate.Begin(event.sink);
  }
  m_timedGate.Deliver(event.sink, m_owner, kNotifyTimedEvent, event.context, 0, SinkCount::kForTheCall);
}

bool ChainEventThread::DeliverRound() {
  // A listener may release the chain; this count keeps the object alive until the round ends.
  AddRef();
  TArray<Notification> queue;
  {
    LockGuard guard(m_lock);
    // Notifications queued during delivery land in the emptied m_queue for a later round.
    queue.Swap(m_queue);
  }
  for (const Notification& n : queue) {
    if (n.code == kNotifyTimedEvent)
      FireTimedEvent(int32_t(n.context));
    else
      m_callbacks.NotifyAll(m_owner, n.code, n.value, &m_stop, SinkCount::kForTheCall);
    if (m_stop) break;
  }
  const bool stopped = m_stop;
  // Dropping the own count may destroy the object (the chain is gone): then
  // nothing of it may be touched again.
  if (Release() == 0) return false;
  return !stopped;
}
