// CriticalSection: a re-entrant lock that owns one heap-allocated platform
// mutex (created with the object, removed and freed by its destructor);
// LockGuard, which holds a section (or a platform mutex kept in place, where
// objects are many and small) for the length of a scope, and
// ScopedUnlock, which leaves a held section for the length of a scope (a wait
// that must not hold it) and enters it again.
//
// Any thread may enter; the thread that entered leaves. A LockGuard with a null
// section guards nothing.
#pragma once

#include "platform/RecursiveMutex.h"

class CriticalSection {
 public:
  CriticalSection() : m_section(new platform::RecursiveMutex) {}
  ~CriticalSection() {
    delete m_section;
    m_section = nullptr;
  }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() { m_section->Enter(); }
  bool TryEnter() { return m_section->TryEnter(); }
  void Leave() { m_section->Leave(); }
  platform::RecursiveMutex* Mutex() { return m_section; }

 private:
  platform::RecursiveMutex* m_section;
};

class LockGuard {
 public:
  explicit LockGuard(CriticalSection* section) : LockGuard(section ? section->Mutex() : nullptr) {}
  explicit LockGuard(CriticalSection& section) : LockGuard(section.Mutex()) {}
  explicit LockGuard(platform::RecursiveMutex& mutex) : LockGuard(&mutex) {}
  ~LockGuard() {
    if (m_mutex) m_mutex->Leave();
  }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  explicit LockGuard(platform::RecursiveMutex* mutex) : m_mutex(mutex) {
    if (m_mutex) m_mutex->Enter();
  }
  platform::RecursiveMutex* m_mutex;
};

class ScopedUnlock {
 public:
  explicit ScopedUnlock(CriticalSection& section) : m_section(section) { m_section.Leave(); }
  ~ScopedUnlock() { m_section.Enter(); }
  ScopedUnlock(const ScopedUnlock&) = delete;
  ScopedUnlock& operator=(const ScopedUnlock&) = delete;

 private:
  CriticalSection& m_section;
};
