// Element: the toolkit's plain element, what the factory makes for IElement: the implementation
// element inside every element kind's host, and an element of its own when no kind is built on it.
// It carries the element's tree links, geometry, regions, flags, named properties, listeners, dock
// points, drag limits, batch and click state, and routes the element's events to the top-level
// window that owns it (IToolkitWindow) as requests. The slots' answers are in IElement.h.
//
// The window side: the window thread (attach, detach, geometry changes, painting) and the input
// dispatcher reach the element through the operations under "for the window" below; everything
// else reaches it through its IElement faces. Element::From finds the plain element behind any face.
//
// Locks, each held for its own data only and never while calling out of the element:
//   the toolkit event lock (ToolkitContext) guards which window the element belongs to;
//   the element's property lock its property table;
//   its listener lock its two listener lists;
//   its state lock the pending attachment record, the name, the batching threads, the batch list
//     (with the window's queue lock) and the drag limits;
//   its geometry lock the published copy of its geometry;
//   the window's element-list lock its parent link and child array (the window thread changes them);
//   the toolkit lock its dock points.
//
// Ownership: the element holds its window counted; its parent, children, listeners and the elements
// it watches are not counted. Destroying it empties its properties (each released by its type), its
// listener lists (the other sides are told), its dock points (unlinked from their partners) and its
// regions, and gives back any request still kept in its batch list.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"
#include "toolkit/IToolkitWindow.h"
#include "toolkit/containers/PropertyTable.h"
#include "toolkit/element/ClickSynthesis.h"
#include "toolkit/element/ElementBase.h"
#include "toolkit/window/Docking.h"

// {3F0B1A52-6C2E-4E8B-9D14-7A5E2C9B0D61}: the plain element itself (an Element*, not a face), for
// the toolkit's own use; no other library knows the ID, so no other object answers it.
inline constexpr Guid IID_PlainElement = {0x3F0B1A52, 0x6C2E, 0x4E8B, {0x9D, 0x14, 0x7A, 0x5E, 0x2C, 0x9B, 0x0D, 0x61}};

// One of the two drag limits: the input dispatcher keeps a dragged element's position at least
// (minimum) or at most (maximum) the parent's size times the alignment plus the offset.
struct DragLimit {
  bool enabled;
  double offsetX;
  double offsetY;
  double alignX;
  double alignY;
};

// The element's four regions.
enum ElementRegion : int {
  kRegionExtent = 0,  // the hit region while the requested flags have an extent mode
  kRegionWorkA = 1,   // two regions the window thread works with
  kRegionWorkB = 2,
  kRegionHit = 3,
  kRegionCount = 4,
};

class Element final : public ElementBase {
 public:
  explicit Element(IQorObject* outer);
  ~Element() override;

  // The plain element behind any element face of this toolkit (uncounted); null for anything else.
  static Element* From(IElement* face);
  // The outermost face of this element's host (the kind built on it, or this element).
  IElement* Outer();
  // This element's event face.
  IElement* Events() { return this; }

  // IExtension
  void* GetInterface(const Guid& iid) override;

  // IElement
  bool HandleEvent(int32_t code, uint32_t time, int32_t value, void* data, IElement* source, intptr_t extra,
                   uint32_t flags) override;
  bool CancelEvent(int32_t code, uint32_t time, int32_t value, void* data, intptr_t extra, IElement* source,
                   uint32_t flags) override;
  int32_t ReservedCall(int32_t, int32_t, int32_t) override { return 0; }
  IElement* GetChild(int32_t index) override;
  bool Draw(ISurface*, const DrawContext*) override { return false; }
  uint32_t HitTest(const TPoint*) override { return kModeInactive; }
  void OnTimer(const TimerRecord*) override {}
  bool UpdateLook(intptr_t, void*) override { return false; }
  bool ShapeRegion(IRegion* region, int32_t width, int32_t height) override;
  TRect* ResolveRect(TRect* out, intptr_t ignored, int32_t parentWidth, int32_t parentHeight, const TRect* offsets,
                     const double* fractions) override;
  void* GetProperty(const char* name, int32_t* type, bool searchUpward, bool addRef) override;
  intptr_t QueryInfo(int32_t code, void* buffer, int32_t bufferBytes) override;
  int32_t Notify(int32_t code, intptr_t value) override;
  int32_t ChildNotify(int32_t, IElement*, intptr_t) override { return 0; }
  int32_t ListenerNotify(int32_t code, IElement* watched, intptr_t value) override;
  int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) override;
  int32_t KeyInput(int32_t kind, uint32_t flags, int32_t key) override;
  bool SetListener(IElement* element, int32_t operation) override;
  int32_t NotifyListeners(int32_t code, intptr_t value) override;
  int32_t BatchRequests(bool start) override;
  bool SetClipParent(IElement* element) override;
  bool IsToolkitElement() override { return true; }
  int32_t GetDockPoints(TArray<IPlacement*>* array, bool master) override;
  bool GetDockedElements(int32_t key, TArray<IElement*>* array) override;
  bool AddDockPoint(IPlacement* record, bool master) override;
  bool RemoveDockPoint(int32_t key) override;
  void SyncStructure(intptr_t, intptr_t) override;
  bool SetDragLimit(int32_t which, bool enable, const TPoint* offset, const TPointF* alignment) override;
  bool GetDragLimit(int32_t which, TPoint* offset, TPointF* alignment) override;
  bool SetProperty(const char* name, void* value, int32_t type) override;
  bool SetWindow(IWindow* window) override;

  // For the window (its thread and its input dispatcher).

  // The element's window, counted; null while it has none.
  IToolkitWindow* AcquireWindow();
  // The window processed the element's attach: it belongs to window from now on (false when it
  // belongs to another one). ClearWindow: it left its window (detach).
  // recorded (may be null): whether it was recorded now. ForgetWindow: an attach that recorded the
  // window was refused; the element lets go of it unless it joined the window meanwhile.
  bool RecordWindow(IToolkitWindow* window, bool* recorded = nullptr);
  void ClearWindow();
  void ForgetWindow(IToolkitWindow* window);
  // Clears the pending attachment record when it is still record (the window's copy, which the
  // window may free only after this); answers whether it was.
  bool ClearPendingAttach(const ElementEvent* record);

  // Tree links; changed by the window thread under its element-list lock.
  Element* Parent() const { return m_parent.load(std::memory_order_acquire); }
  void SetParent(Element* parent) { m_parent.store(parent, std::memory_order_release); }
  bool InsertChild(int32_t index, Element* child);  // -1: at the end
  bool RemoveChild(Element* child);
  int32_t ChildCount();
  int32_t ListIndex() const { return m_listIndex.load(std::memory_order_acquire); }
  void SetListIndex(int32_t index) { m_listIndex.store(index, std::memory_order_release); }

  // The window thread's working geometry (its own thread only) and the copy other threads read.
  ElementGeometry& WorkingGeometry() { return m_working; }
  void PublishGeometry();
  // The geometry as the calling thread may read it: the working copy on the window's thread, the
  // published one elsewhere.
  ElementGeometry GeometryForCaller(IToolkitWindow* window);

  // The flags words: the window thread's (kFlag* as applied) and the requested one (as asked).
  uint32_t WindowFlags() const { return m_windowFlags.load(std::memory_order_acquire); }
  void SetWindowFlags(uint32_t flags) { m_windowFlags.store(flags, std::memory_order_release); }
  uint32_t RequestedFlags() const { return m_requestedFlags.load(std::memory_order_acquire); }
  void SetRequestedFlags(uint32_t flags) { m_requestedFlags.store(flags, std::memory_order_release); }

  void SetName(const TString<unsigned short>& name);
  void SetValue(intptr_t value) { m_value.store(value, std::memory_order_release); }
  IRegion* RegionOf(ElementRegion which) { return m_regions[which]; }

  // Drops the properties bound to the window (type 6), as the element leaves it.
  void DropWindowBoundProperties();
  // The dock points, under the toolkit lock.
  ElementDocks& Docks() { return m_docks; }
  DragLimit Limit(DragLimitWhich which);
  // Whether the element has no parent (it is, or will be, its window's root).
  bool IsRoot();

 private:
  struct Settings;

  bool LookupOwn(const PropertyKey& key, void** value, int32_t* type, bool addRef);
  // The parent an upward search and the batch walk climb to: the parent link, or while the
  // attachment is pending the parent its record names (uncounted; null at the top).
  IElement* ParentFace();
  Element* ParentElement();
  // The window the event goes to, counted: for an attach the parent's window or the element's own.
  // recorded: whether the element took the window for this attach (it had none).
  IToolkitWindow* AttachTarget(const ElementEvent* record, bool* recorded);
  // The nearest element (this or an ancestor) on which the calling thread batches, or null.
  Element* BatchingElement();
  bool Route(IToolkitWindow* window, int32_t code, uint32_t start, int32_t value, void* data, IElement* source,
             intptr_t extra, bool immediate);
  void UpdateRequestedFlags(int32_t code, void* data);
  bool Post(IToolkitWindow* window, const ElementRequest& request);
  void CancelSuperseded(int32_t mask, uint32_t time, int32_t value, const ElementChange* change, IElement* source,
                        uint32_t flags);
  intptr_t AnswerFromRecord(int32_t code, void* buffer, int32_t bufferBytes);
  TPoint PositionInParent(IToolkitWindow* window, const ElementGeometry& own);
  ClickSettings ReadClickSettings();
  // One side of a listener link each (the other side is the caller's business).
  bool RemoveListener(Element* listener);
  bool RecordWatched(Element* watched);
  bool ForgetWatched(Element* watched);
  // Stops listening to every element this one watches (both sides forget the link).
  void DropWatchedLinks();
  // Also makes every listener of this element forget it (as it goes; asks no face).
  void ForgetListenerLinks();
  void ReleaseDockPoints();
  // The batch list: Keep adds a built request (under window's queue lock), FlushKept queues them
  // all when the last batching thread ends, DropKeptRequests gives them back as the element goes.
  bool Keep(IToolkitWindow* window, void* built, bool immediate);
  void FlushKept();
  void DropKeptRequests();

  // tree
  std::atomic<Element*> m_parent{nullptr};
  std::atomic<int32_t> m_listIndex{-1};
  TArray<Element*> m_children;
  IToolkitWindow* m_window = nullptr;       // counted; under the toolkit event lock
  ElementEvent* m_pendingAttach = nullptr;  // the window's copy; under the state lock
  // identity and regions
  TString<unsigned short> m_name;  // under the state lock
  std::atomic<intptr_t> m_value{0};
  IRegion* m_regions[kRegionCount] = {};
  // geometry and flags
  ElementGeometry m_working{};
  ElementGeometry m_published{};
  std::mutex m_geometryLock;
  std::atomic<uint32_t> m_windowFlags{0};
  std::atomic<uint32_t> m_requestedFlags{0};
  // properties and listeners
  CriticalSection m_propertyLock;
  PropertyTable m_properties;
  CriticalSection m_listenerLock;
  TArray<Element*> m_listeners;  // the elements told of this one's notifications
  TArray<Element*> m_watched;    // the elements this one listens to
  // state: drag limits, batching threads
  CriticalSection m_stateLock;
  DragLimit m_limits[2] = {};  // by DragLimitWhich
  TArray<uint32_t> m_batchThreads;
  KeptRequests m_kept;                     // the batch list (and the state lock)
  IToolkitWindow* m_keptWindow = nullptr;  // the window its requests were built by, counted
  // docking (toolkit lock) and clicks (the input dispatcher's thread)
  ElementDocks m_docks;
  ClickState m_click;
};
