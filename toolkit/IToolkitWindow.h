// IToolkitWindow: a top-level window as the toolkit's own parts see it: its elements (which route
// their events to it as requests), the window list (which closes and counts windows) and docking.
// Other libraries hold the same object's IWindow face and never get this one: it is the toolkit's
// own seam between the element model and the window with its thread.
//
// Requests: an element turns an event into an ElementRequest, has the window build the request
// (BuildRequest copies what the request keeps of its data, so the caller's records may go), and then
// queues it (QueueRequest) or keeps it in the batch list of an element on which the calling thread
// batches, queueing it when the batch ends. A built request that is never queued is given back with
// DropRequest. Stopping requests (CancelRequests) and queueing run under the queue lock, which the
// element takes with LockQueue around them (it nests); nothing else is called with it held.
//
// Threading: any thread, unless a slot says otherwise. The element-list lock guards the element
// tree of the window (child arrays, the flat list); it nests and is taken alone.
//
// Ownership: counted like every object (slots 1 and 2 count the window, the same count as its
// IWindow face). Elements hold their window counted; the window list does not.
//
// Answers (slots after the three IQorObject slots; QueryInterface answers -15 for every ID):
//   3  Face()                        the window's IWindow face (not counted)
//   4  LockQueue() / 5 UnlockQueue() the queue lock
//   6  BuildRequest(request, out attach copy)  the request, built but not queued; null when the
//      window refuses it (an extent mode other than 0, 16 or 48) or memory ran out. For an attach
//      (kRequestAttach with an ElementEvent) the window makes its copy of the record, records
//      itself in it, answers it through the out pointer and, for a record without parent or with
//      kAttachOwnWindow, takes the element as its root (a window has one root)
//   7  QueueRequest(request, immediate)  queues a built request, its start compared with the
//      current time; queue lock held; false when it could not be queued (it is dropped then)
//   8  DropRequest(request)          gives back a built request that will not be queued
//   9  CancelRequests(cancel)        stops the element's held requests that match; queue lock
//      held; true when one was stopped
//   10 CaptureControl(element, operation, data)  runs an input operation (CaptureOperation) for
//      the element at once; true when it was carried out
//   11 ElementListLock()             the element-list lock
//   12 GetProperty(name, out type, addRef)  the window's own property, else the global table's;
//      null when neither has it (type untouched)
//   13 DispatchKey(key, pressed, modifiers)  a key no element consumed: the window's key hooks,
//      then the global ones; 0
//   14 ReleaseCursor(owner)          drops the owner's entry of the cursor stack; false without one
//   15 ClientToScreen(point)         window coordinates to screen coordinates, in place
//   16 ScreenPosition(out)           the window's position on the screen
//   17 OnWindowThread()              whether the caller is the window's own thread
//   18 HoldsInput(element, focus)    focus: whether the element has the keyboard focus or is the
//      focus saved on the modal stack; else the same for the pointer capture
//   19 IsMinimised() / 20 IsTopmost()
//   21 RootClosing()                 the root element is asked to close at once: a window whose
//      destroy-on-close switch is set destroys its native window first
//   22 SetDocked(element, docked)    keeps the window's list of docked elements (called under the
//      toolkit lock; element not counted)
//   23 HasElements()                 whether the element list holds anything
//   24 SendClose()                   sends the close event to the root element
//   25 RecheckDithering()            re-checks whether the screen update dithers
//   26 EnumerateMonitors(out)        the monitors as the window enumerates them (IWindow slot 27);
//      answers their number
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/TArray.h"
#include "toolkit/IRegion.h"
#include "toolkit/IWindow.h"
#include "toolkit/element/Events.h"

class IElement;

// What an element asks its window to do: an event as a request.
struct ElementRequest {
  IElement* element;  // the element's event face (the plain element); null for window-level work
  uint32_t bits;      // request bits, or a change mask (1 to 63)
  uint32_t start;     // ms of the millisecond clock
  int32_t duration;   // 0 once, -1 without end
  intptr_t extra;     // the caller's word
  void* data;         // the event's data: a record the request copies, or a word
  intptr_t userData;  // the source element, handed back in notifications and timer calls
  bool immediate;     // asked for at once (time 0)
};

// What CancelEvent asks the window to stop.
struct ElementCancel {
  IElement* element;  // the element's event face
  uint32_t bits;      // request bits, or a change mask
  uint32_t start;     // the time window: start ...
  int32_t duration;   // ... and duration, -1 without end
  intptr_t userData;  // the source element (modes 2 and 3)
  int32_t mode;       // CancelMode
  void* data;         // the payload compared by mode 3
  bool currentPass;   // asked with time 0: on the window thread, the current pass unmatched in time
};

// A built request kept in an element's batch list.
struct KeptRequest {
  void* request;
  bool immediate;
};
using KeptRequests = TArray<KeptRequest>;

class IToolkitWindow : public IQorObject {
 public:
  virtual IWindow* Face() = 0;
  virtual void LockQueue() = 0;
  virtual void UnlockQueue() = 0;
  virtual void* BuildRequest(const ElementRequest& request, ElementEvent** attachCopy) = 0;
  virtual bool QueueRequest(void* request, bool immediate) = 0;
  virtual void DropRequest(void* request) = 0;
  virtual bool CancelRequests(const ElementCancel& cancel) = 0;
  virtual bool CaptureControl(IElement* element, int32_t operation, const void* data) = 0;
  virtual CriticalSection& ElementListLock() = 0;
  virtual void* GetProperty(const char* name, int32_t* type, bool addRef) = 0;
  virtual int32_t DispatchKey(int32_t key, bool pressed, int32_t modifiers) = 0;
  virtual bool ReleaseCursor(IElement* owner) = 0;
  virtual void ClientToScreen(TPoint* point) = 0;
  virtual void ScreenPosition(TPoint* out) = 0;
  virtual bool OnWindowThread() = 0;
  virtual bool HoldsInput(IElement* element, bool focus) = 0;
  virtual bool IsMinimised() = 0;
  virtual bool IsTopmost() = 0;
  virtual void RootClosing() = 0;
  virtual void SetDocked(IElement* element, bool docked) = 0;
  virtual bool HasElements() = 0;
  virtual void SendClose() = 0;
  virtual void RecheckDithering() = 0;
  virtual int32_t EnumerateMonitors(TArray<MonitorRecord>* out) = 0;

 protected:
  ~IToolkitWindow() = default;
};

// Holds a window's queue lock for the length of a scope.
class QueueLockGuard {
 public:
  explicit QueueLockGuard(IToolkitWindow* window) : m_window(window) { m_window->LockQueue(); }
  ~QueueLockGuard() { m_window->UnlockQueue(); }
  QueueLockGuard(const QueueLockGuard&) = delete;
  QueueLockGuard& operator=(const QueueLockGuard&) = delete;

 private:
  IToolkitWindow* m_window;
};
