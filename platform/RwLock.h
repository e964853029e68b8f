#pragma once
// RwLock: many readers or one writer, within one process.
//
// Threading: any thread may lock; each unlock is made by the thread that locked. A waiting writer
// goes first: once a writer waits, new readers wait behind it, so a steady stream of readers cannot
// starve it. The cost of that rule: a thread that holds the read lock must not lock read again (a writer
// arriving in between would make the second LockRead wait for the writer, which waits for the first
// read lock: a deadlock). Nor is the lock re-entrant for writers, nor can a reader become a writer.

#include <condition_variable>
#include <mutex>

namespace platform {

class RwLock {
 public:
  RwLock() = default;
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  void LockRead();
  void UnlockRead();
  void LockWrite();
  void UnlockWrite();

 private:
  std::mutex m_mutex;  // guards the three counts below
  std::condition_variable m_readersCv;
  std::condition_variable m_writersCv;
  int m_readers = 0;         // threads holding the read lock
  int m_waitingWriters = 0;  // threads in LockWrite that do not hold it yet
  bool m_writer = false;     // a thread holds the write lock
};

}  // namespace platform

namespace platform {

// Hold a RwLock for the length of a scope.
class ScopedRead {
 public:
  explicit ScopedRead(RwLock& lock) : m_lock(lock) { m_lock.LockRead(); }
  ~ScopedRead() { m_lock.UnlockRead(); }
  ScopedRead(const ScopedRead&) = delete;
  ScopedRead& operator=(const ScopedRead&) = delete;

 private:
  RwLock& m_lock;
};

class ScopedWrite {
 public:
  explicit ScopedWrite(RwLock& lock) : m_lock(lock) { m_lock.LockWrite(); }
  ~ScopedWrite() { m_lock.UnlockWrite(); }
  ScopedWrite(const ScopedWrite&) = delete;
  ScopedWrite& operator=(const ScopedWrite&) = delete;

 private:
  RwLock& m_lock;
};

}  // namespace platform
