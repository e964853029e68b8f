#include "toolkit/loop/Toolkit.h"

#include <algorithm>
#include <mutex>

#include "platform/Event.h"
#include "platform/Thread.h"
#include "platform/Time.h"
#include "platform/Wait.h"
#include "toolkit/window/WindowList.h"

namespace {

// How long the last windows get between passes while they close after the loop ended.
constexpr uint32_t kClosingPassMs = 10;

}  // namespace

bool Toolkit::OnGuiThread() const {
  return IsInitialised() && platform::CurrentThreadId() == m_guiThread.load(std::memory_order_relaxed);
}

int Toolkit::Init(int32_t) {
  if (IsInitialised()) return 1;
  m_guiThread.store(platform::CurrentThreadId(), std::memory_order_relaxed);
  m_display = platform::x11::Display::Open();
  m_initialised.store(true, std::memory_order_release);
  return kOk;
}

// Before Init no GUI thread is known, so nothing could ever take the request: answer at once.
int Toolkit::Quit(int32_t code) {
  if (!IsInitialised()) return kErrNotInitialized;
  PostedItem item{PostedKind::Quit, nullptr, nullptr, code, 0, 0, 0};
  while (!m_queue.Post(item)) platform::SleepMs(10);
  return kOk;
}

bool Toolkit::PostCall(void (*call)(void*), void* arg) {
  if (!IsInitialised() || !call) return false;
  return m_queue.Post(PostedItem{PostedKind::Call, call, arg, 0, 0, 0, 0});
}

int Toolkit::Post(void (*call)(void*), void* arg) {
  if (!IsInitialised()) return kErrNotInitialized;
  if (!call) return kErrInvalidParameter;
  return PostCall(call, arg) ? kOk : kErrOutOfMemory;
}

bool Toolkit::PostAppMessage(uint32_t message, uintptr_t first, uintptr_t second) {
  if (!IsInitialised()) return false;
  return m_queue.Post(PostedItem{PostedKind::Message, nullptr, nullptr, 0, message, first, second});
}

void Toolkit::SetMessageHandler(std::function<void(uint32_t, uintptr_t, uintptr_t)> handler) {
  std::lock_guard<std::mutex> guard(m_handlerLock);
  m_messageHandler = std::move(handler);
}

namespace {

// A call that another thread waits for; shared so that a waiter that gave up leaves nothing behind.
// Whoever comes first decides: the GUI thread starts the call, or the waiter abandons it.
struct WaitedCall {
  enum State { kQueued, kRunning, kDone, kAbandoned };
  std::function<void()> work;
  std::mutex lock;
  State state = kQueued;
  platform::Event done{platform::EventReset::Manual};
};

void RunWaitedCall(void* arg) {
  auto* call = static_cast<std::shared_ptr<WaitedCall>*>(arg);
  WaitedCall& c = **call;
  bool run;
  {
    std::lock_guard<std::mutex> guard(c.lock);
    run = c.state == WaitedCall::kQueued;
    if (run) c.state = WaitedCall::kRunning;
  }
  if (run) {
    c.work();
    std::lock_guard<std::mutex> guard(c.lock);
    c.state = WaitedCall::kDone;
    c.done.Set();
  }
  delete call;
}

// Gives up on a call that has not begun; one that runs already is waited for (it runs on the GUI
// thread and ends). True when the call ran.
bool Abandon(WaitedCall& c) {
  {
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.state == WaitedCall::kQueued) {
      c.state = WaitedCall::kAbandoned;
      return false;
    }
  }
  c.done.Wait(platform::kInfinite);
  return true;
}

// Both waits come here: the call runs at once on the GUI thread itself, else it is posted and the
// waiter watches its done event, the time-out and the abandon handle.
Toolkit::CallResult CallAndWait(Toolkit& toolkit, std::function<void()> work, platform::Waitable* abandon,
                                uint32_t timeoutMs) {
  if (!toolkit.IsInitialised()) return Toolkit::CallResult::Refused;
  if (toolkit.OnGuiThread()) {
    work();
    return Toolkit::CallResult::Ran;
  }
  auto call = std::make_shared<WaitedCall>();
  call->work = std::move(work);
  auto* handle = new std::shared_ptr<WaitedCall>(call);
  if (!toolkit.PostCall(&RunWaitedCall, handle)) {
    delete handle;
    return Toolkit::CallResult::Refused;
  }
  platform::Waitable* handles[] = {&call->done, abandon};
  int got = platform::WaitAny(handles, abandon ? 2 : 1, timeoutMs);
  if (got == 0) return Toolkit::CallResult::Ran;
  return Abandon(*call) ? Toolkit::CallResult::Ran : Toolkit::CallResult::Abandoned;
}

}  // namespace

bool Toolkit::RunOnGuiThread(std::function<void()> work, uint32_t timeoutMs) {
  return CallAndWait(*this, std::move(work), nullptr, timeoutMs) == CallResult::Ran;
}

Toolkit::CallResult Toolkit::CallOnGuiThread(std::function<void()> work, platform::Waitable* abandon) {
  return CallAndWait(*this, std::move(work), abandon, platform::kInfinite);
}

bool Toolkit::WaitDraining(platform::Waitable& handle, uint32_t timeoutMs) {
  if (!OnGuiThread()) return platform::WaitOne(handle, timeoutMs);
  const uint32_t start = platform::TickCount();
  for (;;) {
    uint32_t spent = platform::TickCount() - start;
    if (timeoutMs != platform::kInfinite && spent >= timeoutMs) return platform::WaitOne(handle, 0);
    uint32_t left = timeoutMs == platform::kInfinite ? platform::kInfinite : timeoutMs - spent;
    platform::Waitable* handles[] = {&handle, m_queue.Wake()};
    int got = platform::WaitAny(handles, 2, left);
    if (got == 0) return true;
    if (got != 1) return false;
    DrainKeepingQuit();
  }
}

namespace {

void NothingToDo(void*) {}

}  // namespace

bool Toolkit::RunNested(const std::function<bool()>& done) {
  if (!OnGuiThread()) return false;
  for (;;) {
    if (done()) return true;
    if (m_quitKept) return false;
    ServeTimersAndDisplay();
    DrainKeepingQuit();
  }
}

void Toolkit::WakeNested() { PostCall(&NothingToDo, nullptr); }

void Toolkit::DrainKeepingQuit() {
  PostedItem item;
  while (m_queue.Take(&item)) {
    if (item.kind != PostedKind::Quit) {
      RunItem(item);
    } else if (!m_quitKept) {
      m_quitKept = true;
      m_keptCode = item.code;
    }
  }
}

std::vector<platform::x11::MonitorInfo> Toolkit::Monitors() const {
  if (!IsInitialised() || !m_display) return {};
  return m_display->Monitors();
}

bool Toolkit::HasArgbVisual() const { return IsInitialised() && m_display && m_display->HasArgbVisual(); }

void Toolkit::ProcessDisplay() {
  if (m_display) m_display->ProcessEvents();
}

void Toolkit::RunItem(const PostedItem& item) {
  if (item.kind == PostedKind::Call) {
    item.call(item.arg);
  } else if (item.kind == PostedKind::Message) {
    std::function<void(uint32_t, uintptr_t, uintptr_t)> handler;
    {
      std::lock_guard<std::mutex> guard(m_handlerLock);
      handler = m_messageHandler;
    }
    if (handler) handler(item.message, item.first, item.second);
  }
}

uint32_t Toolkit::StartTimer(uint32_t periodMs, std::function<void()> work) {
  if (!OnGuiThread() || periodMs == 0 || !work) return 0;
  if (++m_lastTimerId == 0) ++m_lastTimerId;
  m_timers.push_back(Timer{m_lastTimerId, periodMs, platform::TickCount() + periodMs, std::move(work)});
  return m_lastTimerId;
}

void Toolkit::StopTimer(uint32_t id) {
  if (!OnGuiThread()) return;
  for (size_t i = 0; i < m_timers.size(); ++i)
    if (m_timers[i].id == id) {
      m_timers.erase(m_timers.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

uint32_t Toolkit::RunDueTimers() {
  // The due ones are picked first and looked up again before each runs: a timer's work may start
  // and stop timers.
  const uint32_t now = platform::TickCount();
  std::vector<uint32_t> due;
  for (const Timer& t : m_timers)
    if (static_cast<int32_t>(now - t.due) >= 0) due.push_back(t.id);
  for (uint32_t id : due) {
    for (Timer& t : m_timers) {
      if (t.id != id) continue;
      t.due = now + t.period;
      std::function<void()> work = t.work;
      work();
      break;
    }
  }
  uint32_t wait = platform::kInfinite;
  const uint32_t after = platform::TickCount();
  for (const Timer& t : m_timers) {
    const int32_t left = static_cast<int32_t>(t.due - after);
    wait = std::min(wait, left > 0 ? static_cast<uint32_t>(left) : 0u);
  }
  return wait;
}

void Toolkit::ServeTimersAndDisplay() {
  const uint32_t wait = RunDueTimers();
  if (m_display)
    m_display->Wait(m_queue.Wake(), wait);
  else
    platform::WaitOne(*m_queue.Wake(), wait);
  ProcessDisplay();
}

bool Toolkit::RunPass(int32_t* code) {
  if (m_quitKept) {
    m_quitKept = false;
    *code = m_keptCode;
    return true;
  }
  ServeTimersAndDisplay();
  PostedItem item;
  while (m_queue.Take(&item)) {
    if (item.kind == PostedKind::Quit) {
      *code = item.code;
      return true;
    }
    RunItem(item);
  }
  return false;
}

void Toolkit::DrainPosted() {
  PostedItem item;
  while (m_queue.Take(&item))
    if (item.kind != PostedKind::Quit) RunItem(item);
}

int Toolkit::Run() {
  if (!IsInitialised()) return kErrNotInitialized;
  if (!OnGuiThread()) return kErrInvalidParameter;
  platform::SetCurrentThreadPriority(platform::ThreadPriority::AboveNormal);
  int32_t code = 0;
  while (!RunPass(&code)) {
  }
  // Windows still open get the close event once; the loop keeps serving them (and posted calls)
  // until the last one has left the list.
  WindowList& windows = m_windows;
  if (windows.Count() > 0) {
    windows.CloseAllWindows();
    while (windows.Count() > 0) {
      ProcessDisplay();
      DrainPosted();
      platform::SleepMs(kClosingPassMs);
    }
  }
  return code;
}
