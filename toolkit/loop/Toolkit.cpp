#include "toolkit/loop/Toolkit.h"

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
struct WaitedCall {
  std::function<void()> work;
  platform::Event done{platform::EventReset::Manual};
};

void RunWaitedCall(void* arg) {
  auto* call = static_cast<std::shared_ptr<WaitedCall>*>(arg);
  (*call)->work();
  (*call)->done.Set();
  delete call;
}

}  // namespace

bool Toolkit::RunOnGuiThread(std::function<void()> work, uint32_t timeoutMs) {
  if (!IsInitialised()) return false;
  if (OnGuiThread()) {
    work();
    return true;
  }
  auto call = std::make_shared<WaitedCall>();
  call->work = std::move(work);
  auto* handle = new std::shared_ptr<WaitedCall>(call);
  if (!PostCall(&RunWaitedCall, handle)) {
    delete handle;
    return false;
  }
  return call->done.Wait(timeoutMs);
}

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

bool Toolkit::RunPass(int32_t* code) {
  if (m_display)
    m_display->Wait(m_queue.Wake(), platform::kInfinite);
  else
    platform::WaitOne(*m_queue.Wake(), platform::kInfinite);
  ProcessDisplay();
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
