// Window: the toolkit's top-level window (IWindow, see toolkit/IWindow.h for its slots, its life and
// the activation rule), and the same object's toolkit side (IToolkitWindow), through which its
// elements queue their requests.
//
// The parts, by file:
//   Window.cpp           construction, destruction, counting, the property bag, key hooks, cursors,
//                        scratch surfaces, the notification broadcast, the IToolkitWindow slots;
//   WindowPost.cpp       requests built from elements' events and posted calls, queued, stopped;
//   WindowPass.cpp       the start, the window thread's passes over the requests (WindowRequests),
//                        the commands and apply lists, the element tree's attach and change lists
//                        (ElementTree, toolkit/element/), the GUI requests they raise (GuiRequest.h),
//                        the painter's place in a pass (PassPainter.h), the screen update;
//   WindowScreen.cpp     monitors, the dithering check, keep-on-screen, screen coordinates;
//   WindowNative.cpp     the GUI thread's side: the native window (platform/x11), its events as
//                        input records, the GUI operations.
//
// Locks (all nest on their own thread): the input lock before the paint lock; the queue lock and
// the element-list lock alone or inside the input lock; the property lock last and never held while
// calling out; the key-hook lock while hooks run; the small state lock (cursor stack, scratch
// surfaces, frame ring, native facts shared with other threads) alone. No lock of the window is held
// while it waits for the GUI thread.
//
// The window's thread is the only one that changes the element list, the element tree and the
// surface; the GUI thread the only one that touches the native window (WindowNative).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"
#include "platform/Event.h"
#include "platform/ThreadRWLock.h"
#include "platform/x11/NativeWindow.h"
#include "toolkit/IToolkitWindow.h"
#include "toolkit/IWindow.h"
#include "toolkit/containers/PropertyTable.h"
#include "toolkit/element/ElementTree.h"
#include "toolkit/regions/Region.h"
#include "toolkit/window/GuiRequest.h"
#include "toolkit/window/InputSink.h"
#include "toolkit/window/PassPainter.h"
#include "toolkit/window/WindowRequests.h"
#include "toolkit/window/WindowThread.h"

class Element;
class InputDispatcher;
class ISurface;
class RepeatedCall;
class WindowNative;
class WindowPainter;
namespace platform::x11 {
class ImageTransfer;
}

// The state flags of a window.
enum WindowState : uint32_t {
  kWindowStarted = 0x1,         // the start ran (root set, native side prepared, thread started)
  kWindowOutlineChanged = 0x2,  // the surface must be made anew for the outline
  kWindowLayered = 0x4,         // a layered window (per-pixel alpha)
  kWindowDither = 0x8,          // the screen update dithers
};

class Window final : public IWindow, public IToolkitWindow, private WindowPasses {
 public:
  Window();

  // The window behind a face (IWindow) of this toolkit, counted; null for anything else.
  static Window* Resolve(IWindow* face);

  // IQorObject (both faces)
  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override;
  int AddRef() override;
  int Release() override;

  // IWindow
  int32_t DispatchKey(int32_t key, bool pressed, int32_t modifiers) override;
  int SetKeyHook(IWindowKeyHook* hook, bool add) override;
  void SetTitle(const unsigned short* text) override;
  double GetFrameRate() override;
  void SetDestroyOnClose(bool on) override;
  uintptr_t GetHandle() override;
  int32_t SetDesiredFrameRate(int32_t framesPerSecond) override;
  bool GetCursorPos(TPoint* out, IElement* element) override;
  bool SetCursorPos(const TPoint* point, IElement* element) override;
  int32_t ShowCursor(bool show) override;
  IElement* GetModalElement() override;
  int32_t GetModifierKeys() override;
  ISurface* GetScratchSurface(int32_t width, int32_t height, intptr_t key) override;
  bool SetCursor(int32_t kind, IElement* owner) override;
  bool ReleaseCursor(IElement* owner) override;
  IElement* ElementFromPoint(const TPoint* point, IElement* relativeTo, bool includeDisabled, TPoint* localPoint,
                             uint32_t hitMask, uint32_t* hitCode, bool stopAtDisabled, uint32_t flagFilter) override;
  int32_t BroadcastNotification(IElement* element, int32_t code, intptr_t data) override;
  int32_t PostCall(IPostedCall* call, intptr_t argument, uint32_t start, int32_t duration) override;
  bool WaitForThread() override;
  void ClientToScreen(TPoint* point) override;
  void KeepOnScreen(TRect* rect) override;
  bool SetProperty(const char* name, void* value, int32_t type, bool global) override;
  void* GetProperty(const char* name, int32_t* type, bool addRef) override;
  int32_t EnumerateMonitors(TArray<MonitorRecord>* out) override;

  // IToolkitWindow
  IWindow* Face() override { return this; }
  void LockQueue() override { m_queueLock.Enter(); }
  void UnlockQueue() override { m_queueLock.Leave(); }
  void* BuildRequest(const ElementRequest& request, ElementEvent** attachCopy) override;
  bool QueueRequest(void* request, bool immediate) override;
  void DropRequest(void* request) override;
  bool CancelRequests(const ElementCancel& cancel) override;
  bool CaptureControl(IElement* element, int32_t operation, const void* data) override;
  CriticalSection& ElementListLock() override { return m_elementListLock; }
  void ScreenPosition(TPoint* out) override;
  bool OnWindowThread() override { return m_thread.OnThread(); }
  bool HoldsInput(IElement* element, bool focus) override;
  bool IsMinimised() override;
  bool IsTopmost() override;
  void RootClosing() override;
  void SetDocked(IElement* element, bool docked) override;
  bool HasElements() override;
  void SendClose() override;
  void RecheckDithering() override;

  // For the toolkit's own parts.

  uint32_t State() const { return m_state.load(std::memory_order_acquire); }
  Element* Root() const { return m_root.load(std::memory_order_acquire); }
  // The window's surface (the window thread paints into it); null without the surface library.
  ISurface* Surface() { return m_surface; }
  // The input dispatcher; not owned, set before input can arrive (null: none).
  void SetInputSink(InputSink* sink) { m_sink.store(sink, std::memory_order_release); }
  InputSink* Input() const { return m_sink.load(std::memory_order_acquire); }
  // The window's own input dispatcher (the sink it starts with).
  InputDispatcher& Dispatcher() { return *m_dispatcher; }
  // The input lock: hit testing and the pointer state against the window thread's changes.
  CriticalSection& InputLock() { return m_inputLock; }
  // The native pointer grab (every pointer event comes to this window while it holds); GUI thread.
  void SetPointerGrab(bool on);
  // The input held in subtrees that leave the window in the current pass: 1 the pointer owner lies
  // in one, 2 the focus does. Under the element-list lock.
  uint32_t LeavingInputBits();
  // The painter; not owned, set before the window starts (null: none).
  void SetPainter(PassPainter* painter) { m_painter.store(painter, std::memory_order_release); }
  PassPainter* Painter() const { return m_painter.load(std::memory_order_acquire); }
  // The window's own painter (toolkit/paint/), set as its painter at construction; another one set
  // in its place takes effect at the window thread's next call.
  WindowPainter& OwnPainter() { return *m_ownPainter; }
  // The elements as the window thread keeps them (the window thread, or the element-list lock).
  ElementTree& Tree() { return m_tree; }
  // The time of the current (or last) pass, ms: what the window thread's requests are stamped with.
  uint32_t LastPassTime();
  // After the next pass, the pointer is looked at again where it was last (the hover set may have
  // changed under it). Any thread; off the window's thread the thread is woken for that pass.
  void RequestRehover();
  // Whether the element is in the window's list of docked elements (SetDocked). Any thread.
  bool ListsDocked(IElement* element);
  // The last pointer position (window coordinates) and its time, kept by the input dispatcher.
  void SetLastPointer(int32_t x, int32_t y, uint32_t time);
  // Whether the element lies in a subtree that leaves the window in the current pass (the input
  // dispatcher gives it no input). Under the element-list lock.
  bool InLeavingSubtree(Element* element);
  // The processor time the window's thread has used (ns); -1 when it does not run.
  int64_t ThreadCpuTimeNs() const { return m_thread.CpuTimeNs(); }
  // The window thread's own: runs a GUI request now and waits for it (see GuiRequest.h); the wait
  // ends early when the window is being destroyed. Off the window thread, type 10 is refused.
  void RunGuiRequest(const GuiRequest& request);
  // The window thread's own: the outline (window coordinates) becomes the native window's size and
  // shape (GUI request 4); kept for the screen update and the dithering check.
  void SetOutline(IRegion* outline);
  // The window thread's own: puts the surface on the screen: the update region (surface
  // coordinates), or all of the outline when it is null or empty, plus what the screen lost since
  // (exposures). Nothing while minimised or without a native window. Under the paint lock.
  bool UpdateScreen(IRegion* update);
  // The origin: window coordinates plus the origin are the surface's and the native window's
  // client coordinates.
  TPoint Origin();
  // The window thread's own, for its painter: the origin moves (the GUI thread reads it for the
  // native window's size, shape and position); the outline-changed state flag; the outline
  // becomes the native window's size and shape with the GUI requests of the pass (request 4,
  // carried out after the paint, so that nothing waits for the GUI thread with the input lock).
  void SetOrigin(TPoint origin);
  void SetOutlineChanged(bool changed);
  void QueueOutline(IRegion* outline);
  // The thread that runs the window, 0 before it started.
  uint32_t ThreadId() const { return m_thread.Id(); }
  // The end of a pass (ms): the window thread stamps the frame ring with it (slot 6 reads it).
  void AppendFrameStamp(uint32_t now);
  // The monitors as last enumerated.
  std::vector<MonitorRecord> Monitors();
  // The dithering depth in force (red x 65536 + green x 256 + blue), 0 when not dithering.
  uint32_t DitherDepth();

  // For the element tree, within a pass (the window thread).
  // A GUI request after those the pass raised before (run in order after the processing).
  void AddGuiRequest(const GuiRequest& request);
  // The window's screen position moves: its native window follows after the processing (one move
  // a pass, to where the last one put it).
  void MoveNative(TPoint screen);
  void SetScreenPosition(TPoint screen);
  TPoint ScreenPositionNow();
  // Ends the element's requests of generation (and older; olderOnly: only older) in the lists the
  // pass works through.
  void EndRequestsOf(Element* element, int32_t generation, bool olderOnly);
  // The element's requests of generation and older end at the end of the pass.
  void AddPendingRemoval(Element* element, int32_t generation);
  // The element list became empty: the thread ends after the pass.
  void ListEmptied() { m_thread.Stop(); }

  // The GUI thread's side (WindowNative.cpp).
  void Input(int32_t type, const InputRecord& record);
  void Exposed(const TRect& area);
  void CarryOut(const GuiRequest& request);  // GUI thread

 protected:
  void Destroy(bool free) override;

 private:
  friend class WindowNative;

  ~Window();

  // WindowPasses (the window thread)
  void BeginPasses() override;
  uint32_t NextDueIn() override;
  void RunPass() override;
  void PassEnded(uint32_t end) override;
  int32_t PassRate() override { return m_frameRate.load(std::memory_order_relaxed); }
  void EndPasses() override;

  // The start (WindowPass.cpp): root, layered flag, monitors, native side, dithering, thread.
  bool Start(Element* root, bool layered);

  // Posting (WindowPost.cpp).
  WindowRequest* NewRequest(Element* element, uint32_t bits, uint32_t start, int32_t duration);
  // The request's payload from the event's data by its bits; false when the request is refused.
  bool PreparePayload(WindowRequest* r, const ElementRequest& request, ElementEvent** attachCopy);
  bool PrepareAttach(WindowRequest* r, const ElementEvent& source, ElementEvent** attachCopy);
  // Queues a built request (queue lock held); false when it was not queued (it is freed then).
  bool Enqueue(WindowRequest* r, bool immediate, uint32_t matchFlags = 0, bool matchPayload = false);
  void QueueFullRepaint();

  // A pass (WindowPass.cpp), along its steps.
  void TakeDueRequests(uint32_t now);
  bool CheckDetaches();
  int32_t ProcessFrontLists(uint32_t now);
  void ProcessAttachList(int32_t* invalidated);
  void ProcessCommands(uint32_t now);
  void RunCommand(WindowRequest& r, uint32_t now);
  void StepPropertyAnimation(WindowRequest& r, uint32_t now);
  int32_t ProcessChanges(uint32_t now);
  int32_t ProcessApplyList(uint32_t now);
  void PaintAndShow(uint32_t now, int32_t invalidated);
  void ClearStepRecords();
  void FinishPass(uint32_t now);
  void RunOutgoing();
  // Runs count GUI requests in one call of the GUI thread and waits for them.
  void RunOnGui(const GuiRequest* requests, size_t count);
  static void CarryOutBatch(void* window);
  ISurface* DitheredCopy(const TRect& area, uint32_t depth);
  // The screen rectangle of the native window as the dithering check sees it.
  TRect NativeScreenRect();

  // The creator's reference from the start: the window list may take and drop references while the
  // constructor lists the window, which must not bring the count to 0.
  std::atomic<int32_t> m_refs{1};
  std::atomic<uint32_t> m_state{0};
  std::atomic<Element*> m_root{nullptr};
  std::atomic<InputSink*> m_sink{nullptr};

  // The elements (z-order, bottom first), changed under the element-list lock.
  CriticalSection m_elementListLock;
  ElementTree m_tree{*this};
  CriticalSection m_inputLock;
  CriticalSection m_paintLock;
  std::atomic<PassPainter*> m_painter{nullptr};
  std::unique_ptr<WindowPainter> m_ownPainter;

  // Requests and the thread.
  CriticalSection m_queueLock;
  RequestPools& m_pools;
  WindowRequests m_requests;
  WindowThread m_thread;
  std::atomic<int32_t> m_frameRate{60};
  std::atomic<bool> m_rehover{false};

  // The window thread's, for the current pass (kept from pass to pass so that a pass allocates
  // nothing once they have grown).
  std::vector<GuiRequest> m_outgoing;
  TArray<WindowRequest*> m_changed;  // change requests whose step changed something
  TArray<Element*> m_changing;       // their elements marked changing
  TArray<Element*> m_stepped;        // elements whose geometry was stepped (for the final step)
  TArray<Element*> m_attached;       // elements attached in the pass
  TArray<Element*> m_withSteps;      // elements that got step records
  TArray<Element*> m_released;       // elements of the pending removals
  RequestList m_ended;
  uint32_t m_passNumber = 0;
  int64_t m_passNs = 0;     // how long the last pass took
  int64_t m_processNs = 0;  // how long its requests took
  // Whether passes are logged to the debug sink: read from the environment once as the passes
  // begin, not on each of the sixty passes a second.
  bool m_logPasses = false;
  bool m_repaintAll = false;  // a full repaint was asked for
  RepeatedCall* m_guiCall = nullptr;
  const GuiRequest* m_batch = nullptr;  // what m_guiCall carries out
  size_t m_batchCount = 0;
  uint32_t m_batchAsker = 0;
  // The detach check's records (element-list lock): subtrees leaving in the pass, with the input
  // they hold (1 the pointer owner lies in it, 2 the focus does).
  struct CaptureRecord {
    Element* element;
    uint32_t bits;
  };
  TArray<CaptureRecord> m_captures;
  Region m_update{RegionLocking::None};    // what the pass painted, surface coordinates
  Region m_noUpdate{RegionLocking::None};  // an empty update: only what the screen lost
  platform::Event m_ending{platform::EventReset::Manual};  // set when the window is being destroyed

  // The elements that count as docked (not counted; under the toolkit lock).
  TArray<IElement*> m_docked;

  // Properties and key hooks.
  platform::ThreadRWLock m_propertyLock;
  PropertyTable m_properties;
  CriticalSection m_hookLock;
  TArray<IWindowKeyHook*> m_hooks;

  // Small shared state under m_stateLock.
  std::mutex m_stateLock;
  struct CursorEntry {
    int32_t kind;
    IElement* owner;
  };
  std::vector<CursorEntry> m_cursorStack;
  int32_t m_cursorKind = 0;  // the kind showing, 0 before any
  struct Scratch {
    ISurface* surface;
    uint32_t thread;
    intptr_t key;
  };
  std::vector<Scratch> m_scratch;
  uint32_t m_frames[24] = {};
  int32_t m_frameIndex = -1;
  int32_t m_frameCount = 0;
  std::vector<MonitorRecord> m_monitors;
  uint32_t m_ditherDepth = 0;
  TPoint m_screen{0, 0};  // the window's position on the screen
  int32_t m_pointerX = 0, m_pointerY = 0;  // the last pointer position (window coordinates) ...
  uint32_t m_pointerTime = 0;               // ... and its time
  TPoint m_origin{0, 0};
  TRect m_outlineBounds{0, 0, 0, 0};
  Region m_exposed{RegionLocking::None};
  TString<unsigned short> m_title;
  std::atomic<uintptr_t> m_handle{0};
  std::atomic<bool> m_destroyOnClose{false};
  std::atomic<bool> m_minimised{false};
  std::atomic<bool> m_topmost{false};

  // The surface and its way to the screen (the window thread's).
  ISurface* m_surface = nullptr;
  ISurface* m_dithered = nullptr;         // the window thread's: what a dithering update puts on the screen
  Region m_outline{RegionLocking::None};  // the window thread's
  std::unique_ptr<platform::x11::ImageTransfer> m_transfer;
  platform::x11::TransferTarget m_target{};  // under m_stateLock
  unsigned long m_transferWindow = 0;        // the native window the connection serves

  // The GUI thread's side.
  std::unique_ptr<WindowNative> m_native;
  std::unique_ptr<InputDispatcher> m_dispatcher;
};
