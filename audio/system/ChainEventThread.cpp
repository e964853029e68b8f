#include "audio/system/ChainEventThread.h"

#include "audio/system/modulebase/AudioModuleBase.h"

ChainEventThread::ChainEventThread(IAudioChain* owner) : m_owner(owner) {
  m_thread = platform::Thread::Start(&ChainEventThread::Main, this, platform::ThreadPriority::Normal);
}

ChainEventThread::~ChainEventThread() {
  m_stop = true;
  if (m_thread) {
    if (platform::CurrentThreadId() == m_thread->Id()) {
      m_thread.reset();  // released from a listener: the thread detaches and ends by itself
    } else {
      m_wake.Set();
      m_thread->Join();
      m_thread.reset();
    }
  }
}

int ChainEventThread::QueryInterface(const Guid&, void** out, bool, void*) {
  if (out) *out = nullptr;
  return -15;
}

int ChainEventThread::Release() {
  int n = --m_refs;
  if (n == 0) delete this;
  return n;
}

int ChainEventThread::RegisterCallback(ICallbackSink* sink, intptr_t context) {
  LockGuard guard(m_lock);
  return m_callbacks.Register(sink, context);
}

int ChainEventThread::UnregisterCallback(ICallbackSink* sink, intptr_t context) {
  LockGuard guard(m_lock);
  return m_callbacks.Unregister(sink, context);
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
  LockGuard guard(m_lock);
  return m_timed.Append({id, sink, context, time, instanceId}) ? 0 : -3;
}

int ChainEventThread::RemoveTimedEvent(ICallbackSink* sink, intptr_t context, double time, uint32_t instanceId,
                                       int32_t* id) {
  LockGuard guard(m_lock);
  for (int i = 0; i < m_timed.Count(); ++i) {
    const TimedEvent& e = m_timed[i];
    if (e.sink == sink && e.context == context && e.time == time && e.instanceId == instanceId) {
      *id = e.id;
      m_timed.RemoveAt(i);
      return 0;
    }
  }
  return -5;
}

unsigned ChainEventThread::Main(void* self) {
  ChainEventThread* t = static_cast<ChainEventThread*>(self);
  for (;;) {
    t->m_wake.Wait(platform::kInfinite);
    if (t->m_stop) return 0;
    if (!t->DeliverRound()) return 0;
  }
}

bool ChainEventThread::DeliverRound() {
  AddRef();
  TArray<CallbackEntry> callbacks;
  TArray<Notification> queue;
  TArray<TimedEvent> due;
  {
    LockGuard guard(m_lock);
    for (int i = 0; i < m_callbacks.Count(); ++i) callbacks.Append(m_callbacks[i]);
    queue.Swap(m_queue);
    for (const CallbackEntry& c : callbacks) c.sink->AddRef();
    for (const Notification& n : queue) {
      if (n.code != kNotifyTimedEvent) continue;
      for (int i = 0; i < m_timed.Count(); ++i) {
        if (m_timed[i].id != int32_t(n.context)) continue;
        due.Append(m_timed[i]);
        m_timed[i].sink->AddRef();
        m_timed.RemoveAt(i);
        break;
      }
    }
  }

  bool stopped = false;
  for (const Notification& n : queue) {
    if (n.code == kNotifyTimedEvent) {
      for (int i = 0; i < due.Count(); ++i) {
        if (due[i].id != int32_t(n.context)) continue;
        due[i].sink->Notify(m_owner, kNotifyTimedEvent, due[i].context, 0);
        due[i].sink->Release();
        due.RemoveAt(i);
        stopped = m_stop;
        break;
      }
    } else {
      for (const CallbackEntry& c : callbacks) {
        c.sink->Notify(m_owner, n.code, c.context, n.value);
        if ((stopped = m_stop)) break;
      }
    }
    if (stopped) break;
  }

  for (const CallbackEntry& c : callbacks) c.sink->Release();
  for (const TimedEvent& e : due) e.sink->Release();
  stopped = stopped || m_stop;
  // Dropping the own count may destroy the object (the chain is gone): then
  // nothing of it may be touched again.
  if (Release() == 0) return false;
  return !stopped;
}
