#include "core/services/Ticker.h"

#include "platform/Wait.h"

Ticker::Ticker() { m_thread = platform::Thread::Start(&Ticker::Main, this, platform::ThreadPriority::BelowNormal); }

Ticker::~Ticker() {
  m_stop.Set();
  // On the ticker thread itself (its last reference dropped inside a tick)
  // the join does not wait and the thread runs out by itself.
  if (m_thread) m_thread->Join();
  m_thread.reset();
}

unsigned Ticker::Main(void* self) {
  Ticker* ticker = static_cast<Ticker*>(self);
  // A signalled (or failed) wait ends the thread; a time-out is a round.
  while (!ticker->m_stop.Wait(kIntervalMs)) ticker->TickRound();
  return 0;
}

void Ticker::TickRound() {
  LockGuard guard(m_lock);
  // A client may remove itself (or another) from inside its tick: the round
  // walks a copy and skips whoever left meanwhile.
  TArray<ITickClient*> round;
  for (ITickClient* c : m_clients) round.Append(c);
  for (ITickClient* c : round)
    if (m_clients.Find(c) >= 0) c->Tick();
}

int Ticker::SetClient(ITickClient* client, bool add) {
  LockGuard guard(m_lock);
  return SetListed(m_clients, client, add);
}
