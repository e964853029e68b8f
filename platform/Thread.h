#pragma once
// Thread: a started thread, its priority, and its handle, which is signalled when the thread has ended.
//
// Threading: Start may be called from any thread. The returned object belongs to the caller; its
// operations may be called from any thread (Join from several at once too), and the handle may be
// waited for like any other (WaitAny, WaitAll). The thread itself only runs proc(arg); what arg points
// to stays the caller's, and must outlive the thread.
//
// Priorities are nice values of the one thread (Linux keeps them per thread): Lowest +10,
// BelowNormal +5, Normal 0, AboveNormal -5, Highest -10. The values are absolute, not relative to the
// process. Raising a thread above where it is needs privilege (CAP_SYS_NICE or RLIMIT_NICE): the thread
// is then raised as far as is permitted, which may be not at all, and no error is reported.
// TimeCritical asks for SCHED_FIFO when realTime is set (and the process may use it), else the highest
// nice value permitted. realTime means nothing for the other levels.

#include <cstdint>
#include <memory>

#include "platform/Time.h"
#include "platform/Waitable.h"

namespace platform {

enum class ThreadPriority { Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };

using ThreadProc = unsigned (*)(void* arg);

// What ExitCode answers while the thread runs (a thread may also end with this code: HasEnded tells).
constexpr unsigned kStillActive = 259;

class Thread : public Waitable {
 public:
  // Starts proc(arg) at the given priority; the thread runs at that priority from its first
  // instruction of proc on, and Id() is valid at once. Null when proc is null or the thread could not
  // be made.
  static std::unique_ptr<Thread> Start(ThreadProc proc, void* arg, ThreadPriority prio = ThreadPriority::Normal,
                                       bool realTime = false);

  // Waiting for the end: true once the thread has ended (it is then joined and its resources freed).
  // False on time-out, and always when called from the thread itself.
  bool Join(uint32_t timeoutMs = kInfinite);
  // True unless the thread has ended or the OS refused a change that needs no privilege.
  bool SetPriority(ThreadPriority prio, bool realTime = false);
  uint32_t Id() const;  // the kernel's thread id, as CurrentThreadId answers inside the thread
  bool HasEnded() const;
  unsigned ExitCode() const;  // proc's answer once ended, kStillActive before
  // The processor time the thread has used so far, in nanoseconds; -1 once it has ended (or been
  // joined) or when the system cannot tell.
  int64_t CpuTimeNs() const;

  // Signalled once ended; a waiter that sees it also sees everything the thread wrote.
  bool TryAcquire() override;

  // Waits for the thread to end (without a time-out) unless it has been joined already. When the thread
  // destroys its own handle, it runs on to its end, and is joined later: by a later Start, or at the
  // latest when the library holding this code is unloaded (the unload waits for it, so the thread
  // never runs code that is gone).
  ~Thread() override;

 private:
  struct State;
  Thread();
  static void* Main(void* state);  // the pthread start routine
  std::shared_ptr<State> m_state;
};

// A small number that names the calling thread while it lives (the kernel's thread id).
uint32_t CurrentThreadId();

// Sets the calling thread's priority, by the same rules as Thread::SetPriority.
bool SetCurrentThreadPriority(ThreadPriority prio, bool realTime = false);

}  // namespace platform
