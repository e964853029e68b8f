// GuiDispatch: has each handed-over request carried out on the GUI thread, as a message sent to a
// window of that thread would be, and answers the connection once it was.
//
// A request waits in the queue until the GUI loop runs (Open, just before the application's Run),
// and runs there in its turn with what else the loop does: each request is posted to the loop on its
// own (IToolkit::Post), so a request that opens a modal dialog does not hold up the next one, which
// the dialog's nested loop runs. Once the loop has ended (Close), every request still waiting, and
// every later one, is answered Closing without running.
//
// Threading: Handle on the connections' threads (never the GUI thread); Open and Close on the GUI
// thread, which is also where the work runs. The object must outlive the toolkit library: a post
// still queued when the loop ended may run later, and then finds nothing to do.
#pragma once

#include <deque>
#include <mutex>

#include "platform/Event.h"
#include "zb2_stub_exe/HandOverServer.h"

class IToolkit;

class GuiDispatch final : public HandOverHandler {
 public:
  // What runs a request on the GUI thread.
  using Work = HandOverAnswer (*)(const HandOverRequest& request);
  explicit GuiDispatch(Work work) : m_work(work) {}
  ~GuiDispatch() { Close(); }
  GuiDispatch(const GuiDispatch&) = delete;
  GuiDispatch& operator=(const GuiDispatch&) = delete;

  HandOverAnswer Handle(const HandOverRequest& request) override;
  // The loop is about to run: the waiting requests, and the later ones, are posted to it. The
  // toolkit is held until Close.
  void Open(IToolkit* toolkit);
  // The loop has ended: what waits is answered Closing, and so is everything later. Idempotent.
  void Close();

 private:
  struct Pending {
    const HandOverRequest* request;
    HandOverAnswer answer;
    platform::Event done{platform::EventReset::Manual};
  };
  static void RunOne(void* self);
  // Posts one turn for a queued request; false when the loop refused it.
  bool PostTurn();

  Work m_work;
  std::mutex m_lock;  // guards the fields below
  IToolkit* m_toolkit = nullptr;
  bool m_closed = false;
  std::deque<Pending*> m_queue;
};
