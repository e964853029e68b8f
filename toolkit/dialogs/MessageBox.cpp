#include "toolkit/dialogs/MessageBox.h"

#include <atomic>
#include <string>

#include "platform/Thread.h"
#include "platform/x11/MessageBox.h"
#include "toolkit/ToolkitContext.h"

namespace dialogs {

namespace {

struct ShownBox {
  std::string caption, text;
  std::atomic<bool> closed{false};
};

unsigned ShowOnItsThread(void* arg) {
  auto* box = static_cast<ShownBox*>(arg);
  platform::x11::ShowMessageBox(box->caption, box->text);
  box->closed = true;
  ToolkitContext::Instance().Loop().WakeNested();
  return 0;
}

}  // namespace

MessageBoxAnswer ShowMessageBox(const TStringW& caption, const TStringW& text) {
  Toolkit& loop = ToolkitContext::Instance().Loop();
  ShownBox box;
  box.caption = TStringA(caption).Chars();
  box.text = TStringA(text).Chars();
  std::unique_ptr<platform::Thread> thread;
  if (loop.OnGuiThread()) thread = platform::Thread::Start(&ShowOnItsThread, &box);
  if (!thread) {
    // Off the GUI thread (or without a thread to spare) the box waits where it is called.
    platform::x11::ShowMessageBox(box.caption, box.text);
    return kAnswerOk;
  }
  // On the GUI thread the box (a connection of its own) waits on its own thread while the GUI loop
  // goes on serving every window and posted call; after a quit the wait still serves posted calls.
  if (!loop.RunNested([&] { return box.closed.load(); })) loop.WaitDraining(*thread, platform::kInfinite);
  thread->Join();
  return kAnswerOk;
}

}  // namespace dialogs
