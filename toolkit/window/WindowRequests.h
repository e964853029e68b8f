// WindowRequests: the requests a window's elements (and the window itself) queue for the window's
// thread, as the window keeps them until their time: each request copies what it keeps of its
// event's data (a geometry change, an attachment record with its name, a posted call, a word), and
// waits in start-time order; a request whose start has come is taken by the next pass.
//
// What a pass does with the requests it takes is the window's (Window::ProcessRequest). Requests
// that were stopped (Cancel) before their pass end without effect.
//
// Threading: Build, Drop and Stopped from any thread; Queue, Cancel, TakeDue and NextDue with the
// window's queue lock held (the caller takes it), as the element model does (IToolkitWindow.h).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "toolkit/IToolkitWindow.h"
#include "toolkit/IWindow.h"

class Element;

struct WindowRequest {
  Element* element = nullptr;  // null for window-level requests
  uint32_t bits = 0;           // request bits, or a change mask
  uint32_t start = 0;          // ms of the millisecond clock
  int32_t duration = 0;
  intptr_t extra = 0;
  intptr_t userData = 0;
  bool stopped = false;
  // What the request keeps of its data, by kind.
  intptr_t word = 0;            // a flag or mode word
  ElementChange change{};       // a change mask's record
  ElementEvent attach{};        // an attach's record, the window's copy
  IPostedCall* call = nullptr;  // a posted call (counted while the request lives)
  intptr_t argument = 0;
};

class WindowRequests {
 public:
  WindowRequests() = default;
  ~WindowRequests();
  WindowRequests(const WindowRequests&) = delete;
  WindowRequests& operator=(const WindowRequests&) = delete;

  // A request made from an element's; null when memory ran out. An attach or detach holds its
  // element counted until it is dropped.
  static WindowRequest* Build(const ElementRequest& request);
  // A window-level posted call; the call is counted.
  static WindowRequest* BuildCall(IPostedCall* call, intptr_t argument, uint32_t start, int32_t duration);
  // Ends a request: what it counted is released, and an attach's record stops being its element's
  // pending record.
  static void Drop(WindowRequest* request);

  // Keeps the request until its start; false when memory ran out (the caller drops it).
  bool Queue(WindowRequest* request);
  // Stops the element's waiting requests that share a bit with the cancel and match its mode:
  // kCancelAll every one, kCancelSameSource those of the same source, kCancelSameSourceAndData
  // those of the same source and data; kCancelNothing none. True when one was stopped.
  bool Cancel(const ElementCancel& cancel);
  // Moves the requests whose start is not after now into out, in start order.
  void TakeDue(uint32_t now, std::vector<WindowRequest*>* out);
  // Milliseconds from now until the first waiting request falls due (0 when one is due); false when
  // none waits.
  bool NextDue(uint32_t now, uint32_t* in) const;
  // Hands out every waiting request (the loop is over).
  void TakeAll(std::vector<WindowRequest*>* out);

 private:
  std::deque<WindowRequest*> m_waiting;  // by start, a new one after those of an equal start
};
