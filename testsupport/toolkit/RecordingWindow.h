// RecordingWindow: a test double of a top-level window's toolkit side (IToolkitWindow) for the
// element model before the window thread exists. It keeps every request an element builds, in the
// order built, and which of them were queued (with the millisecond clock's time then: pair it with a
// ScopedManualClock to step time by hand) or dropped; every cancellation, with a plain model of the
// stopping (same element, a shared request bit, the mode's source and data rules, no time window);
// every input operation, key dispatch and cursor release. Its property bag falls back to the global
// table of the window list it is given. Its other answers are fields the test sets.
//
// The IWindow face it hands out is a stand-in (the real interface belongs to the window layer): a
// counted object whose slots 0 to 2 are this double's, released through AsCounted.
//
// Threading: any thread; the records are locked. Ownership: the double counts but never deletes
// itself (it lives on the test's stack); RefCount tells whether the elements gave back what they took.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "framework/foundation/CriticalSection.h"
#include "toolkit/IElement.h"
#include "toolkit/IToolkitWindow.h"
#include "toolkit/IWindowList.h"

namespace testsupport {

class RecordingWindow final : public IToolkitWindow {
 public:
  struct Built {
    ElementRequest request;  // as the element asked (data as given)
    ElementChange change{};  // the copy kept of a change mask's data
    ElementEvent attach{};   // the copy kept of an attach record
    bool queued = false;
    bool immediate = false;
    uint32_t queuedAt = 0;  // the clock when it was queued
    bool dropped = false;
    bool stopped = false;
  };
  struct Capture {
    IElement* element;
    int32_t operation;
    DragStart drag;  // the data of a drag, pan or resize start, else zero
  };
  struct Key {
    int32_t key;
    bool pressed;
    int32_t modifiers;
  };

  explicit RecordingWindow(IWindowList* globals = nullptr);
  ~RecordingWindow();
  RecordingWindow(const RecordingWindow&) = delete;
  RecordingWindow& operator=(const RecordingWindow&) = delete;

  // IQorObject
  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override;
  int AddRef() override { return m_refs.fetch_add(1) + 1; }
  int Release() override { return m_refs.fetch_sub(1) - 1; }

  // IToolkitWindow
  IWindow* Face() override;
  void LockQueue() override { m_queueLock.Enter(); }
  void UnlockQueue() override { m_queueLock.Leave(); }
  void* BuildRequest(const ElementRequest& request, ElementEvent** attachCopy) override;
  bool QueueRequest(void* request, bool immediate) override;
  void DropRequest(void* request) override;
  bool CancelRequests(const ElementCancel& cancel) override;
  bool CaptureControl(IElement* element, int32_t operation, const void* data) override;
  CriticalSection& ElementListLock() override { return m_elementListLock; }
  void* GetProperty(const char* name, int32_t* type, bool addRef) override;
  int32_t DispatchKey(int32_t key, bool pressed, int32_t modifiers) override;
  bool ReleaseCursor(IElement* owner) override;
  void ClientToScreen(TPoint* point) override;
  void ScreenPosition(TPoint* out) override { *out = screen; }
  bool OnWindowThread() override { return onWindowThread; }
  bool HoldsInput(IElement* element, bool focus) override;
  bool IsMinimised() override { return minimised; }
  bool IsTopmost() override { return topmost; }
  void RootClosing() override { ++rootClosings; }
  void SetDocked(IElement* element, bool docked) override;
  bool HasElements() override { return hasElements; }
  void SendClose() override;
  void RecheckDithering() override { ++ditherChecks; }
  int32_t EnumerateMonitors(TArray<MonitorRecord>* out) override;

  // The window's own properties (integers and doubles; doubles are copied).
  void SetWindowProperty(const char* name, int32_t value);
  void SetWindowProperty(const char* name, double value);

  // What was asked, in order.
  std::vector<Built> BuiltRequests();
  std::vector<Built> QueuedRequests();  // in queueing order
  std::vector<ElementCancel> Cancels();
  std::vector<Capture> Captures();
  std::vector<Key> Keys();
  std::vector<IElement*> CursorReleases();
  std::set<IElement*> Docked();
  // Forgets what was recorded so far (the built requests stay alive until the double goes).
  void ClearRecords();
  int32_t RefCount() const { return m_refs.load(); }

  // A stand-in IWindow face as the counted object it is.
  static IQorObject* AsCounted(IWindow* face) { return reinterpret_cast<IQorObject*>(face); }

  // Answers the test sets.
  TPoint screen{0, 0};
  bool onWindowThread = false;
  bool minimised = false;
  bool topmost = false;
  bool hasElements = true;
  bool refuseRequests = false;
  bool captureAnswer = true;
  int32_t keyAnswer = 0;
  std::vector<MonitorRecord> monitors;  // what EnumerateMonitors answers (none at first)
  IElement* focus = nullptr;            // the element HoldsInput names for the focus
  IElement* capture = nullptr;          // and for the pointer capture
  std::function<void()> onClose;        // runs in SendClose
  std::atomic<int> rootClosings{0};
  std::atomic<int> closes{0};
  std::atomic<int> ditherChecks{0};

 private:
  struct FaceObject : IQorObject {
    explicit FaceObject(RecordingWindow* w) : window(w) {}
    int QueryInterface(const Guid&, void** out, bool, void*) override;
    int AddRef() override { return window->AddRef(); }
    int Release() override { return window->Release(); }
    RecordingWindow* window;
  };
  struct Value {
    int32_t type;
    intptr_t word;
    double real;
  };

  bool Matches(const Built& b, const ElementCancel& c) const;

  std::atomic<int32_t> m_refs{0};
  FaceObject m_face{this};
  IWindowList* m_globals;
  CriticalSection m_queueLock;
  CriticalSection m_elementListLock;
  std::mutex m_lock;  // guards everything below
  std::deque<std::unique_ptr<Built>> m_built;
  std::deque<std::unique_ptr<Built>> m_kept;  // cleared from the records, still alive
  std::vector<Built*> m_queued;
  std::vector<ElementCancel> m_cancels;
  std::vector<Capture> m_captures;
  std::vector<Key> m_keys;
  std::vector<IElement*> m_cursorReleases;
  std::set<IElement*> m_docked;
  std::map<std::string, Value> m_properties;
};

}  // namespace testsupport
