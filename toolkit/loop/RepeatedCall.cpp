/*
 * Hands work to the GUI thread and blocks the caller, with m_state under m_lock settling who wins.
 * Run queues and waits; Serve claims the run and signals m_done. Giving up succeeds only while the
 * state is still kQueued.
 */
#include "toolkit/loop/RepeatedCall.h"

#include <new>

#include "platform/Wait.h"

RepeatedCall* RepeatedCall::Make(void (*work)(void*), void* arg) {
  return work ? new (std::nothrow) RepeatedCall(work, arg) : nullptr;
}

void RepeatedCall::Release() {
  if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void RepeatedCall::Serve(void* raw) {
  auto* self = static_cast<RepeatedCall*>(raw);
  bool run;
  {
    std::lock_guard<std::mutex> guard(self->m_lock);
    // After an abandon the work is skipped and m_done stays unset, so no stale signal ends a later
    // wait.
    run = self->m_state == kQueued;
    // A run given up is over once the GUI thread has seen it.
    self->m_state = run ? kRunning : kIdle;
  }
  if (run) {
    self->m_work(self->m_arg);
    {
      std::lock_guard<std::mutex> guard(self->m_lock);
      // Idle comes before the signal, or the woken caller's next Run could be refused.
      self->m_state = kIdle;
    }
    self->m_done.Set();
  }
  self->Release();
}

Toolkit::CallResult RepeatedCall::Run(Toolkit& loop, platform::Waitable* abandon) {
  if (!loop.IsInitialised()) return Toolkit::CallResult::Refused;
  if (loop.OnGuiThread()) {
    m_work(m_arg);
    return Toolkit::CallResult::Ran;
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_state != kIdle) return Toolkit::CallResult::Refused;
    m_state = kQueued;
  }
  AddRef();  // the posted run's
  if (!loop.PostCall(&Serve, this)) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_state = kIdle;
    }
    Release();
    return Toolkit::CallResult::Refused;
  }
  platform::Waitable* handles[] = {&m_done, abandon};
  if (platform::WaitAny(handles, abandon ? 2 : 1, platform::kInfinite) == 0) return Toolkit::CallResult::Ran;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Any other state means Serve claimed the run, and its signal must be consumed before the next
    // Run.
    if (m_state == kQueued) {
      m_state = kAbandoned;
      return Toolkit::CallResult::Abandoned;
    }
  }
  // It began before the wait was given up: it ends on the GUI thread soon.
  m_done.Wait(platform::kInfinite);
  return Toolkit::CallResult::Ran;
}
