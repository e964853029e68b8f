// RepeatedCall: work that one thread has the GUI thread run again and again, waiting for it each
// time, without allocating anything per run (a window thread's GUI requests, every pass): made
// once with the work and its argument, then Run as often as needed.
//
// A run follows CallOnGuiThread's rule (Toolkit.h): it runs at once on the GUI thread itself, else
// it is posted and waited for until it ran, or until abandon is signalled before it began; a run
// given up never begins (what the work reaches may be gone). While such a run still waits in the
// GUI queue, further runs are refused.
//
// Threading: Run from one thread at a time (the owner's); the work runs on the GUI thread.
// Ownership: counted; Make hands out the maker's reference, and every posted run holds one until
// the GUI thread is done with it.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/Event.h"
#include "toolkit/loop/Toolkit.h"

class RepeatedCall {
 public:
  static RepeatedCall* Make(void (*work)(void* arg), void* arg);
  RepeatedCall(const RepeatedCall&) = delete;
  RepeatedCall& operator=(const RepeatedCall&) = delete;

  Toolkit::CallResult Run(Toolkit& loop, platform::Waitable* abandon);
  void AddRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
  void Release();

 private:
  enum State { kIdle, kQueued, kRunning, kAbandoned };
  RepeatedCall(void (*work)(void*), void* arg) : m_work(work), m_arg(arg) {}
  ~RepeatedCall() = default;
  static void Serve(void* self);

  void (*m_work)(void*);
  void* m_arg;
  std::atomic<int> m_refs{1};
  std::mutex m_lock;
  State m_state = kIdle;
  platform::Event m_done{platform::EventReset::Auto};
};
