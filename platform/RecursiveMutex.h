#pragma once
// RecursiveMutex: a re-entrant lock within one process (the critical section of the foundation).
//
// Threading: any thread may enter; the thread that holds it may enter again, and must leave as often
// as it entered before another thread gets in. Only the holding thread may call Leave. The lock does
// not outlive its owner object and must be left before it is destroyed.

#include <mutex>

namespace platform {

class RecursiveMutex {
 public:
  RecursiveMutex() = default;
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;

  void Enter();
  bool TryEnter();  // true when entered (always, for the thread that holds it already)
  void Leave();

 private:
  std::recursive_mutex m_mutex;
};

}  // namespace platform
