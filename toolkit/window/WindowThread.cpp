/*
 * Runs one window's passes on a thread of their own until Stop clears the running flag. Main waits
 * on the wake event, with the next due time as timeout, then runs a pass and repeats. After the
 * loop it calls EndPasses and gives back the owner reference Start took.
 */
#include "toolkit/window/WindowThread.h"

#include "framework/IQorObject.h"
#include "platform/Time.h"
#include "platform/Wait.h"
#include "toolkit/ToolkitContext.h"

namespace {

std::unique_ptr<platform::Thread> PlatformStart(platform::ThreadProc proc, void* arg) {
  return platform::Thread::Start(proc, arg, platform::ThreadPriority::Normal);
}

std::atomic<WindowThread::Starter> g_starter{&PlatformStart};

}  // namespace

WindowThread::WindowThread() = default;

WindowThread::~WindowThread() {
  Stop();
  Join();
}

WindowThread::Starter WindowThread::SetStarter(Starter starter) {
  return g_starter.exchange(starter ? starter : &PlatformStart);
}

bool WindowThread::Start(WindowPasses* passes, IQorObject* owner) {
  if (m_thread) return true;
  m_passes = passes;
  m_owner = owner;
  // Taken before the thread exists, because Main may reach its end and release it before Start
  // returns.
  m_owner->AddRef();
  m_running.store(true, std::memory_order_release);
  m_thread = g_starter.load()(&Main, this);
  if (!m_thread) {
    m_running.store(false, std::memory_order_release);
    m_owner = nullptr;
    owner->Release();
    return false;
  }
  m_id.store(m_thread->Id(), std::memory_order_release);
  return true;
}

void WindowThread::Stop() {
  m_running.store(false, std::memory_order_release);
  // Set after the flag, so the thread woken by it finds the flag cleared.
  m_wake.Set();
}

bool WindowThread::OnThread() const {
  uint32_t id = Id();
  return id != 0 && id == platform::CurrentThreadId();
}

bool WindowThread::Join() {
  if (!m_thread) return true;
  if (OnThread()) return false;
  if (m_thread->HasEnded()) return m_thread->Join(0);
  ToolkitContext::Instance().Loop().WaitDraining(*m_thread, platform::kInfinite);
  return m_thread->Join(platform::kInfinite);
}

unsigned WindowThread::Main(void* arg) {
  auto* self = static_cast<WindowThread*>(arg);
  // Start stores the id too, but perhaps later; with this, OnThread is right from the first pass.
  self->m_id.store(platform::CurrentThreadId(), std::memory_order_release);
  WindowPasses* passes = self->m_passes;
  IQorObject* owner = self->m_owner;
  platform::Waitable* wake = &self->m_wake;
  while (self->Running()) {
    int got = platform::WaitAny(&wake, 1, passes->NextDueIn());
    // 0 is the wake event and a timeout means a request fell due; other results end the loop.
    if (got != 0 && got != platform::kWaitTimeout) break;
    if (!self->Running()) break;
    uint32_t sleep = passes->RunPass();
    if (sleep) platform::SleepMs(sleep);
  }
  passes->EndPasses();
  // The last reference may go here: nothing of the window (this object included) is touched after.
  owner->Release();
  return 0;
}
