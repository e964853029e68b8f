#include "zb2_stub_exe/GuiDispatch.h"

#include "framework/foundation/BasicErrors.h"
#include "toolkit/IToolkit.h"

namespace {

void Complete(HandOverAnswer answer, HandOverAnswer* into, platform::Event& done) {
  *into = answer;
  done.Set();
}

}  // namespace

HandOverAnswer GuiDispatch::Handle(const HandOverRequest& request) {
  Pending pending;
  pending.request = &request;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_closed) return HandOverAnswer{HandOverStatus::Closing, 0};
    m_queue.push_back(&pending);
    if (m_toolkit && !PostTurn()) {
      m_queue.pop_back();
      return HandOverAnswer{HandOverStatus::Dropped, 0};
    }
  }
  // Close answers whatever it finds in the queue, so this wait ends however the player ends.
  pending.done.Wait(platform::kInfinite);
  return pending.answer;
}

bool GuiDispatch::PostTurn() { return m_toolkit->Post(&GuiDispatch::RunOne, this) == kOk; }

void GuiDispatch::Open(IToolkit* toolkit) {
  if (!toolkit) return;
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_closed || m_toolkit) return;
  toolkit->AddRef();
  m_toolkit = toolkit;
  for (size_t i = 0; i < m_queue.size(); ++i) {
    if (PostTurn()) continue;
    // The loop takes no more: what has no turn is lost, as it would be with no GUI object.
    while (m_queue.size() > i) {
      Pending* p = m_queue.back();
      m_queue.pop_back();
      Complete(HandOverAnswer{HandOverStatus::Dropped, 0}, &p->answer, p->done);
    }
  }
}

void GuiDispatch::Close() {
  IToolkit* toolkit;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_closed = true;
    while (!m_queue.empty()) {
      Pending* p = m_queue.front();
      m_queue.pop_front();
      Complete(HandOverAnswer{HandOverStatus::Closing, 0}, &p->answer, p->done);
    }
    toolkit = m_toolkit;
    m_toolkit = nullptr;
  }
  if (toolkit) toolkit->Release();
}

void GuiDispatch::RunOne(void* self) {
  auto* dispatch = static_cast<GuiDispatch*>(self);
  Pending* p;
  {
    std::lock_guard<std::mutex> guard(dispatch->m_lock);
    if (dispatch->m_queue.empty()) return;  // answered by Close, or taken by an earlier turn
    p = dispatch->m_queue.front();
    dispatch->m_queue.pop_front();
  }
  Complete(dispatch->m_work(*p->request), &p->answer, p->done);
}
