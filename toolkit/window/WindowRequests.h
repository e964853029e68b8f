// WindowRequests: the request lists of one window: for each kind (WindowRequest.h) a front list,
// which the current pass works through, and a back list, which collects what the next pass takes;
// the timeline of requests whose start lies ahead, sorted by start; the pending removals of
// detached elements; and what a pass needs of them: taking the due part of the timeline, swapping
// front and back, expiring, ending and freeing.
//
// A request's life: built (Window::BuildRequest), queued here (the timeline while its start is
// ahead, else a back list, or a front list when the window thread asks at once for a kind it has
// not begun in the current pass), carried out by every pass while it lives, and expired: it lives
// on (back to a back list) while it is neither superseded nor stopped, its element (if any) is
// still attached and its duration has not run out (or is endless); otherwise it ends (End: the
// element is told of a timed request's end, once) and is freed (its payload back to its pool, what
// it counted released).
//
// Threading: everything but End and Free runs under the window's queue lock, which the caller
// holds. The front lists are the window thread's alone between BeginPass and Expire (it reads them
// without the lock; other threads only mark requests stopped). End and Free run without the queue
// lock (End calls out to elements), on the window thread.
#pragma once

#include <cstdint>

#include "framework/foundation/TArray.h"
#include "toolkit/IToolkitWindow.h"
#include "toolkit/window/WindowRequest.h"

class RequestPools;

class WindowRequests {
 public:
  explicit WindowRequests(RequestPools& pools);
  // Frees what is left without ending it (the thread ended it all, or it never ran).
  ~WindowRequests();
  WindowRequests(const WindowRequests&) = delete;
  WindowRequests& operator=(const WindowRequests&) = delete;

  // Queues a built request. matchFlags (0: none): a request of the same element in the list it
  // joins that has all these flags, duration 0 and is not finished is superseded by this one, or,
  // with matchPayload and an equal payload, this one is dropped as a duplicate (answering true:
  // what it asks for is queued). immediate: the window thread asks for the current pass (see the
  // header). False when the request was not queued; the caller frees it.
  bool Queue(WindowRequest* r, uint32_t now, uint32_t matchFlags, bool matchPayload, bool immediate,
             bool onWindowThread);
  // Marks the element's requests the cancel matches as stopped; true when one was.
  bool Cancel(const ElementCancel& cancel, bool onWindowThread);

  // The start of a pass: its time, the timeline's due requests into the back lists, then every
  // front list swapped with its back list. Answers whether anything came from the timeline.
  bool BeginPass(uint32_t now);
  // Milliseconds until work is due: 0 while a back list holds requests, the first timeline start
  // from now, platform::kInfinite when nothing waits.
  uint32_t NextDueIn(uint32_t now) const;
  uint32_t LastPassTime() const { return m_lastPass; }

  // The current pass's list of a kind, and whether the pass has begun (or is done with) the kind:
  // at once requests then join the back list.
  RequestList& Front(RequestKind kind) { return *m_front[kind]; }
  void SetOpen(RequestKind kind, bool open) { m_open[kind] = open; }
  // Moves a front request back for the next pass (an attach waiting for its parent).
  void Postpone(WindowRequest* r, RequestKind kind);

  // The end of a pass: the requests of each pending removal (element and generation) in the back
  // lists and the timeline, then the front lists expired at time, go to ended; released gets the
  // elements of the removals, whose references the caller gives back after ending the requests.
  void FinishPass(uint32_t time, RequestList* ended, TArray<Element*>* released);
  // The end of the loop: every request left goes to ended.
  void TakeAll(RequestList* ended, TArray<Element*>* released);
  // An element left: its requests of generation or older end at the end of the pass. Counts the
  // element until then. False when memory ran out (the requests end at their next expiry then).
  bool AddRemoval(Element* element, int32_t generation);

  // Ends a request once (the finished mark guards): a value request, a timer and a geometry change
  // with a duration tell their element (15, 16, 17) with the last pass's time.
  static void End(WindowRequest* r, uint32_t lastPass);
  // Gives back what the request holds and the request itself. kind 3 also drops the element's step
  // record the request added.
  void Free(WindowRequest* r);
  // Ends and frees every request of the list.
  void EndAndFree(RequestList* ended, uint32_t lastPass);

 private:
  struct Removal {
    Element* element;
    int32_t generation;
  };

  bool Matches(const WindowRequest& r, const ElementCancel& cancel, bool timeWindow) const;
  int CancelIn(RequestList& list, const ElementCancel& cancel, bool timeWindow);
  void Expire(RequestList& list, uint32_t time, RequestList* ended);
  void TakeOf(RequestList& list, const Removal& removal, RequestList* ended);

  RequestPools& m_pools;
  RequestList m_lists[2][kKindCount];
  RequestList* m_front[kKindCount];
  RequestList* m_back[kKindCount];
  bool m_open[kKindCount] = {true, true, true, true};
  RequestList m_timeline;
  uint32_t m_lastPass = 0;
  TArray<Removal> m_removals;
};
