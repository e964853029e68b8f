#pragma once
// ThreadRWLock: a reader/writer lock whose holds belong to threads and nest, for objects that one
// thread may lock again while it holds them (a region combined with itself, a property search that
// climbs through locked parents).
//
// Threading: any thread may lock and unlock; a hold is given back by the thread that took it. A
// thread that already holds the lock gets a further hold at once when it asks for reading, when it
// already writes, or when it is the only holder (a reader becomes a writer that way). A reader that
// asks to write while other threads hold the lock too is refused at once (Lock answers false): two
// such readers would otherwise wait for each other for ever. Any other request waits, without a time limit, while
// another thread holds the lock in a way that excludes it (a writer excludes everyone, readers share), and a newcomer
// first queues behind the threads that already wait, so a stream of readers cannot starve a waiting writer. Waiters are
// woken first come, first served: when an unlock leaves the lock free, or leaves the first waiter's own thread as the
// only holder, or leaves no writer and the first waiter wants to read.
//
// Ownership: the lock must not be held when it is destroyed. Unlocking a lock the calling thread does
// not hold changes nothing.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace platform {

enum class RwMode { Read, Write };

class ThreadRWLock {
 public:
  ThreadRWLock() = default;
  ThreadRWLock(const ThreadRWLock&) = delete;
  ThreadRWLock& operator=(const ThreadRWLock&) = delete;

  // False only for a refused upgrade (see above); nothing is taken then.
  bool Lock(RwMode mode);
  void Unlock(RwMode mode);

  // Whether the calling thread holds the lock in any mode (for checks in tests and asserts).
  bool HeldByCaller();
  // How many threads wait for the lock now (for tests that must know a thread has queued).
  int WaitingCount();

 private:
  struct Holder {
    uint32_t thread;
    int32_t holds;
    int32_t writes;
  };
  struct Waiter {
    uint32_t thread = 0;
    bool wantsWrite = false;
    bool woken = false;
    std::condition_variable wake;
  };

  Holder* FindHolder(uint32_t thread);
  bool MayTakeAgain(const Holder* own, bool write) const;
  bool MustWait(bool write, bool firstPass) const;
  void Take(Holder* own, uint32_t thread, bool write);
  void WakeFirstWaiter(bool becameFree);

  std::mutex m_mutex;  // guards everything below
  int32_t m_holdCount = 0;
  std::vector<Holder> m_holders;
  std::deque<Waiter*> m_waiters;  // in arrival order; each lives on its waiting thread's stack
  bool m_writerActive = false;
};

// Holds a ThreadRWLock for the length of a scope; a null lock guards nothing.
class ScopedThreadLock {
 public:
  ScopedThreadLock(ThreadRWLock* lock, RwMode mode) : m_lock(lock), m_mode(mode), m_held(!lock || lock->Lock(mode)) {}
  ~ScopedThreadLock() {
    if (m_lock && m_held) m_lock->Unlock(m_mode);
  }
  // False when the lock refused the hold (an upgrade while other threads hold it).
  bool Held() const { return m_held; }
  ScopedThreadLock(const ScopedThreadLock&) = delete;
  ScopedThreadLock& operator=(const ScopedThreadLock&) = delete;

 private:
  ThreadRWLock* m_lock;
  RwMode m_mode;
  bool m_held;
};

}  // namespace platform
