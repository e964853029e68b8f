// PlaylistLock: the lock that serialises every entry operation of one
// playlist. It is re-entrant for its owner thread. Inside the engine each
// operation holds it for its length (an operation holding, key 0); callers
// outside take it through IPlaylist Lock, Unlock and UpdateLock to make
// several operations atomic. A holding taken with a key expires kExpiryMs
// after it was taken or last refreshed (UpdateLock), so a caller that forgets
// to unlock cannot block the playlist for ever: a waiting thread breaks it.
//
// Rules:
//   - A holding is never broken while its owner is inside an operation.
//   - Only the owner releases: Release from another thread changes nothing
//     (and answers 0, as a wrong key does); a release of a lock nobody holds
//     answers kErrNotFound.
//   - A nested acquisition keeps the outer key in force, except that a keyed
//     acquisition inside an operation holding makes its key the key in force.
//   - The outermost release hands the changes collected under the lock to the
//     owner's delivery (PlaylistLockOwner).
//   - Waiters retry a few times at once on a multiprocessor (holdings are
//     short), then wait on the release event in rounds of at most
//     kWaitRoundMs, never past the holding's expiry, and look again; so an
//     expiry is noticed whatever the clock does. Times are read from the
//     millisecond clock and compared by unsigned difference.
//
// Threading: the state lock guards every field; it is never held while
// waiting or while changes are handed over.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/Event.h"

class PlaylistChangeList;

class PlaylistLockOwner {
 public:
  // The changes collected so far (null when none), taken from the owner.
  virtual PlaylistChangeList* TakePendingChanges() = 0;
  // Hands a batch on for delivery (on the worker thread).
  virtual void DeliverChanges(PlaylistChangeList* changes) = 0;

 protected:
  ~PlaylistLockOwner() = default;
};

class PlaylistLock {
 public:
  static constexpr uint32_t kExpiryMs = 15000;
  static constexpr uint32_t kWaitRoundMs = 100;
  static constexpr int kSpinRounds = 4;

  explicit PlaylistLock(PlaylistLockOwner& owner);
  PlaylistLock(const PlaylistLock&) = delete;
  PlaylistLock& operator=(const PlaylistLock&) = delete;

  // Waits for the lock (breaking an expired keyed holding of an owner that is
  // not inside an operation) and answers the key in force.
  int32_t Acquire(int32_t key);
  // 0; kErrNotFound when nobody holds it. A wrong non-zero key, or a thread
  // that is not the owner, changes nothing.
  int Release(int32_t key);
  // 0 and the holding's time starts anew; kErrTimedOut when the caller does
  // not hold the lock or the key is not the key in force.
  int Update(int32_t key);
  // An operation's holding (key 0): it keeps an expired holding from being
  // broken until the operation ends.
  void EnterOperation();
  void LeaveOperation();

  // For tests.
  int32_t Depth();
  int32_t KeyInForce();

 private:
  int32_t AcquireHolding(int32_t key, bool operation);
  int ReleaseHolding(int32_t key, bool operation);

  PlaylistLockOwner& m_owner;
  std::mutex m_state;
  uint32_t m_holder = 0;     // thread id of the last thread that acquired
  int32_t m_depth = 0;       // acquisitions not yet released; 0 = free
  int32_t m_operations = 0;  // operation holdings of the holder
  uint32_t m_acquired = 0;   // ms at the first acquisition or the last Update
  int32_t m_key = 0;         // 0 for operation holdings
  int m_waiters = 0;         // threads waiting on m_released
  int m_spinBudget;
  platform::Event m_released{platform::EventReset::Auto};
};

// An operation's holding for the length of a scope.
class PlaylistOperation {
 public:
  explicit PlaylistOperation(PlaylistLock& lock) : m_lock(lock) { m_lock.EnterOperation(); }
  ~PlaylistOperation() { m_lock.LeaveOperation(); }
  PlaylistOperation(const PlaylistOperation&) = delete;
  PlaylistOperation& operator=(const PlaylistOperation&) = delete;

 private:
  PlaylistLock& m_lock;
};
