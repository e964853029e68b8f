#pragma once
// NamedMutex: a mutex shared by every process of the user that opens the same name.
//
// Threading: Lock and Unlock may be called from any thread; Create and Close only while no thread uses
// the object (like construction and destruction). The mutex is held by a thread, as a Win32 mutex is:
// it excludes the other threads of this process as well as other processes, and the thread that holds it
// may lock it again, unlocking as often. An in-process lock (owner thread, recursion count) guards the
// object; a flock(2) on the lock file "<dir>/<name>.lock" excludes everything else, including other
// NamedMutex objects of this process and of other component libraries, since each has the file open on
// its own. The kernel releases the flock when the holding process dies, so a crashed holder never
// blocks the others. A thread must unlock before it ends: nothing notices a thread that ends holding it.
//
// <dir> is $XDG_RUNTIME_DIR when set, else /tmp/zimbrel2-<uid>, made with mode 0700; the fallback
// folder is refused when it is a link or not a folder or belongs to another user, since whoever controls
// that folder controls the lock.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/Time.h"

namespace platform {

class NamedMutex {
 public:
  NamedMutex() = default;
  ~NamedMutex();  // Close
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Opens (creating when needed) the lock file of name; not locked. False when created already, for a
  // name that is empty, longer than 200 bytes, ".", ".." or holds "/" or "\", and when the folder is
  // refused or the file cannot be opened.
  bool Create(const char* name);
  // The same with the lock file in folder (which must exist) instead of NamedMutexDirectory().
  bool Create(const char* name, const std::string& folder);
  // True when the calling thread holds the mutex within timeoutMs (at once when it holds it already).
  // Rounds that find the mutex held by another process sleep a few ms each; with kInfinite the wait
  // blocks in the kernel instead.
  bool Lock(uint32_t timeoutMs = kInfinite);
  // Gives back one Lock of the calling thread; nothing when the calling thread does not hold it.
  void Unlock();
  // Releases the mutex (whoever holds it) and the lock file.
  void Close();
  bool IsCreated() const;

 private:
  mutable std::mutex m_mutex;  // guards the four fields below
  std::condition_variable m_released;
  int m_fd = -1;
  uint32_t m_owner = 0;  // CurrentThreadId of the holder (or of the thread taking the flock), 0 when free
  uint32_t m_depth = 0;  // how often the holder has locked
};

// Holds a NamedMutex for the length of a scope: locks it within timeoutMs when made, and unlocks it
// when it goes if the lock was had. A mutex that was not created is never had.
class ScopedNamedLock {
 public:
  explicit ScopedNamedLock(NamedMutex& mutex, uint32_t timeoutMs = kInfinite)
      : m_mutex(mutex), m_held(mutex.Lock(timeoutMs)) {}
  ~ScopedNamedLock() {
    if (m_held) m_mutex.Unlock();
  }
  ScopedNamedLock(const ScopedNamedLock&) = delete;
  ScopedNamedLock& operator=(const ScopedNamedLock&) = delete;

  bool Held() const { return m_held; }

 private:
  NamedMutex& m_mutex;
  const bool m_held;
};

// The folder of the lock files as described above; empty when refused or it cannot be made.
std::string NamedMutexDirectory();
// The folder of the program's single-instance lock and hand-over socket: "zimbrel2" in
// $XDG_RUNTIME_DIR when that is set and absolute, else /tmp/zimbrel2-<uid>; made owner-only (0700)
// when missing, its mode put back to 0700 when it exists, and refused (empty) when it is a link, not
// a folder or another user's, since whoever controls the folder controls the lock and the socket.
std::string InstanceDirectory();

}  // namespace platform
