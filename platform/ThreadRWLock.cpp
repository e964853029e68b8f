#include "platform/ThreadRWLock.h"

#include "platform/Thread.h"

namespace platform {

ThreadRWLock::Holder* ThreadRWLock::FindHolder(uint32_t thread) {
  for (Holder& h : m_holders)
    if (h.thread == thread) return &h;
  return nullptr;
}

// A thread that holds the lock nests without waiting: readers always, writers when they already
// write or hold alone (no other thread can be inside then).
bool ThreadRWLock::MayTakeAgain(const Holder* own, bool write) const {
  if (!own) return false;
  return !write || own->writes > 0 || m_holders.size() == 1;
}

// On its first pass a newcomer queues behind anyone already waiting; after that only the holders
// decide.
bool ThreadRWLock::MustWait(bool write, bool firstPass) const {
  if (firstPass && !m_waiters.empty()) return true;
  return !m_holders.empty() && (m_writerActive || write);
}

void ThreadRWLock::Take(Holder* own, uint32_t thread, bool write) {
  if (own) {
    ++own->holds;
    if (write) ++own->writes;
  } else {
    m_holders.push_back({thread, 1, write ? 1 : 0});
  }
  ++m_holdCount;
  m_writerActive = m_writerActive || write;
}

bool ThreadRWLock::Lock(RwMode mode) {
  const bool write = mode == RwMode::Write;
  const uint32_t self = CurrentThreadId();
  std::unique_lock<std::mutex> guard(m_mutex);
  bool firstPass = true;
  for (;;) {
    Holder* own = FindHolder(self);
    if (MayTakeAgain(own, write) || !MustWait(write, firstPass)) {
      Take(own, self, write);
      // A reader that got in lets the next waiting reader share at once.
      if (!write && !firstPass) WakeFirstWaiter(false);
      return true;
    }
    if (own && write) return false;  // a reader that would wait to write while others read
    Waiter me;
    me.thread = self;
    me.wantsWrite = write;
    m_waiters.push_back(&me);
    me.wake.wait(guard, [&] { return me.woken; });
    // Only the first waiter is ever woken, so this thread's entry is at the front.
    if (!m_waiters.empty() && m_waiters.front() == &me) m_waiters.pop_front();
    firstPass = false;
  }
}

void ThreadRWLock::WakeFirstWaiter(bool becameFree) {
  if (m_waiters.empty()) return;
  Waiter* first = m_waiters.front();
  bool onlyHolderIsFirst = m_holders.size() == 1 && m_holders.front().thread == first->thread;
  if (becameFree || onlyHolderIsFirst || (!m_writerActive && !first->wantsWrite)) {
    first->woken = true;
    first->wake.notify_one();
  }
}

void ThreadRWLock::Unlock(RwMode mode) {
  const bool write = mode == RwMode::Write;
  std::lock_guard<std::mutex> guard(m_mutex);
  Holder* own = FindHolder(CurrentThreadId());
  if (!own) return;
  if (--own->holds == 0) {
    if (write || own->writes > 0) m_writerActive = false;
    m_holders.erase(m_holders.begin() + (own - m_holders.data()));
  } else if (write && own->writes > 0 && --own->writes == 0) {
    m_writerActive = false;
  }
  bool becameFree = --m_holdCount == 0;
  WakeFirstWaiter(becameFree);
}

bool ThreadRWLock::HeldByCaller() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return FindHolder(CurrentThreadId()) != nullptr;
}

int ThreadRWLock::WaitingCount() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return static_cast<int>(m_waiters.size());
}

}  // namespace platform
