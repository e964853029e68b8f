// The locks of script objects and of the value pool: held for a few
// instructions at a time (a table lookup, a link, a pop from a free list)
// and never while another object is asked, so a thread that finds one held
// spins, yielding, instead of sleeping; taking a free one is a single
// exchange, not a system mutex.
//
// ScriptObjectLock may be entered again by the thread that holds it;
// ScriptPoolLock may not. Both are held through std::lock_guard.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

class ScriptPoolLock {
 public:
  void lock() {
    while (m_held.exchange(true, std::memory_order_acquire)) {
      while (m_held.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
  }
  void unlock() { m_held.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> m_held{false};
};

class ScriptObjectLock {
 public:
  void lock() {
    const std::thread::id self = std::this_thread::get_id();
    if (m_owner.load(std::memory_order_relaxed) == self) {
      ++m_depth;
      return;
    }
    std::thread::id none;
    while (!m_owner.compare_exchange_weak(none, self, std::memory_order_acquire, std::memory_order_relaxed)) {
      none = std::thread::id();
      std::this_thread::yield();
    }
    m_depth = 1;
  }
  void unlock() {
    if (--m_depth == 0) m_owner.store(std::thread::id(), std::memory_order_release);
  }

 private:
  std::atomic<std::thread::id> m_owner{std::thread::id()};
  uint32_t m_depth = 0;
};
