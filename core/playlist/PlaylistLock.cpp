/*
 * Keeps one re-entrant lock as fields guarded by a mutex, with an event for waiting threads.
 * Public calls funnel into AcquireHolding and ReleaseHolding, which differ for operations only in
 * counting them. Each successful acquisition needs its own release; the outermost one also
 * collects pending changes and delivers them after the mutex is let go.
 */
#include "core/playlist/PlaylistLock.h"

#include <algorithm>
#include <thread>

#include "framework/foundation/BasicErrors.h"
#include "platform/MilliClock.h"
#include "platform/Thread.h"

// hardware_concurrency may answer 0 for unknown, which also means no spinning.
PlaylistLock::PlaylistLock(PlaylistLockOwner& owner)
    : m_owner(owner), m_spinBudget(std::thread::hardware_concurrency() >= 2 ? kSpinRounds : 0) {}

int32_t PlaylistLock::Acquire(int32_t key) { return AcquireHolding(key, false); }

int PlaylistLock::Release(int32_t key) { return ReleaseHolding(key, false); }

void PlaylistLock::EnterOperation() { AcquireHolding(0, true); }

void PlaylistLock::LeaveOperation() { ReleaseHolding(0, true); }

int32_t PlaylistLock::AcquireHolding(int32_t key, bool operation) {
  const uint32_t me = platform::CurrentThreadId();
  std::unique_lock<std::mutex> held(m_state);
  int budget = m_spinBudget;
  while (m_depth != 0 && m_holder != me) {
    // Unsigned subtraction survives clock wrap: from 0xFFFFFFF0 to 0x10 gives 32 ms.
    const uint32_t age = static_cast<uint32_t>(platform::MilliClockNow() - m_acquired);
    if (m_key != 0 && m_operations == 0 && age > kExpiryMs) {
      m_depth = 0;  // the expired holding is broken
      break;
    }
    if (budget > 0) {
      --budget;
      held.unlock();
      std::this_thread::yield();
      held.lock();
    } else {
      uint32_t wait = kWaitRoundMs;
      // The extra 1 carries the wait past the strict comparison: at age 14950 it waits 51 ms and
      // looks again at 15001.
      if (m_key != 0 && age <= kExpiryMs) wait = std::min(wait, kExpiryMs - age + 1);
      // Counted as a waiter, so the release that frees the lock signals.
      ++m_waiters;
      held.unlock();
      m_released.Wait(wait);
      held.lock();
      --m_waiters;
    }
  }
  if (m_depth == 0) m_operations = 0;
  m_holder = me;
  if (++m_depth == 1) m_acquired = platform::MilliClockNow();
  // With key 7 in force, a nested Acquire(9) leaves 7 and answers 7.
  if (m_depth == 1 || m_key == 0) m_key = key;
  if (operation) ++m_operations;
  return m_key;
}

int PlaylistLock::ReleaseHolding(int32_t key, bool operation) {
  PlaylistChangeList* batch = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_state);
    if (m_depth <= 0) return kErrNotFound;
    if (m_holder != platform::CurrentThreadId()) return kOk;
    // Key 0 matches whatever key is in force, so LeaveOperation works after a nested keyed
    // acquisition.
    if (key != 0 && key != m_key) return kOk;
    if (operation && m_operations > 0) --m_operations;
    // Runs with m_state held, so TakePendingChanges must not call back into this lock.
    if (m_depth == 1) batch = m_owner.TakePendingChanges();
    // Only a thread that waits needs the signal (a release is not a system
    // call when nobody waits).
    if (--m_depth == 0 && m_waiters > 0) m_released.Set();
  }
  if (batch) m_owner.DeliverChanges(batch);
  return kOk;
}

int PlaylistLock::Update(int32_t key) {
  std::lock_guard<std::mutex> guard(m_state);
  // Age is not checked: an expired holding nobody has broken can still be refreshed.
  if (m_depth <= 0 || m_holder != platform::CurrentThreadId() || key != m_key) return kErrTimedOut;
  m_acquired = platform::MilliClockNow();
  return kOk;
}

int32_t PlaylistLock::Depth() {
  std::lock_guard<std::mutex> guard(m_state);
  return m_depth;
}

// A release leaves m_key as it was, so a free lock still answers its last key.
int32_t PlaylistLock::KeyInForce() {
  std::lock_guard<std::mutex> guard(m_state);
  return m_key;
}
