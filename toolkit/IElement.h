// IElement: the interface every element answers: the toolkit's plain element and widgets, and the
// element kinds of other libraries, which are built on ElementBase (toolkit/element/ElementBase.h).
// Everything visible in a toolkit window is a tree of elements; an element's changes to itself are
// events that it routes, as requests, to the top-level window that owns it, whose own thread carries
// them out. The codes and records are in toolkit/element/Events.h.
//
// Threading: any thread. Events may come from the GUI thread, a window thread or a script thread;
// counts are atomic. Pointer input (slot 21) comes from the GUI thread's input dispatcher. An
// element's properties, listener lists and batch state each have their own lock, which is never held
// while the element calls out (to a parent, a listener, a window).
//
// Ownership: an element is an extension of an extension host (slots 0 to 5 are its IExtension face):
// QueryInterface, AddRef and Release act on the host, whose count is the whole assembly's; slots 4
// and 5 count the element itself, which the host holds. Element pointers handed out by GetChild and
// Notify records are not counted unless a slot says so. Properties keep their own form of a value
// (types 5 and 6 one reference, 2 and 7 a copy). A double set again over a double changes where it
// stands, so the pointer GetProperty gave stays valid while the property lives; a reader on another
// thread than the setter's (an animation steps values on the window thread) reads it with
// ReadStoredReal.
//
// Answers (slot: operation), the plain element's behaviour:
//   0-2   QueryInterface, AddRef, Release: the host's
//   3     InternalQueryInterface(iid): this element for IID_Element and IID_ElementEvents, else null
//   4, 5  InternalAddRef, InternalRelease: the own count; the element is destroyed at 0
//   6     HandleEvent(code, time, value, data, source, extra, flags): routes the event as a request
//         to the element's window (time: ms from now, or absolute with non-zero flags; 0 is
//         immediate; value: duration, 0 once, -1 without end); true when the window accepted it;
//         false without a window, for an unknown code and for a change mask without data
//   7     CancelEvent(code, time, value, data, extra, source, flags): stops held requests of the
//         element (extra: a CancelMode); true when one was stopped
//   8     ReservedCall(a, b, c): 0
//   9     GetChild(index): the child (not counted), null past the end or while free
//   10    Draw(surface, context): false (draws nothing)
//   11    HitTest(local point): an ElementMode; the plain element answers kModeInactive (2)
//   12    OnTimer(record): nothing
//   13    UpdateLook(value, state): false
//   14    ShapeRegion(region, width, height): the region becomes (0, 0, width, height); false without
//         a region
//   15    ResolveRect(out, ignored, parent width, parent height, offsets, fractions): out = parent
//         size x fraction + offset per edge (truncated toward zero); answers out
//   16    GetProperty(name, out type, search upward, addRef): the value (the word itself for types
//         1, 4, 5, 6 and others, a pointer to the stored double or text for 2 and 7), null when
//         absent (type untouched); upward: the parent, the window's bag, the global table
//   17    QueryInfo(code, buffer, bytes): per QueryInfoCode; 0 for an unknown code or a buffer that
//         is missing or too small for what the code copies (nothing is written then)
//   18    Notify(code, value): tells the listeners, on kNotifyDetached drops its listener links and
//         undocks its dock points, then tells the parent (slot 19); 1
//   19    ChildNotify(code, child, value): 0
//   20    ListenerNotify(code, watched, value): on kNotifyDetached stops listening to watched; 0
//   21    PointerInput(code, point, mode, value): click synthesis; 0, or a CursorKind for
//         kPointerCursorQuery
//   22    KeyInput(kind, flags, key): wheel keys scroll a scrollable element (0); other keys go to
//         the parent, at the root to the window's key dispatch (its answer); focus changes 0
//   23    SetListener(element, operation): 0 add a listener, 1 remove it, 2 test, 3 and 4 record or
//         drop the reverse link; true when done (or, for 2, listening), false when already present
//         or absent
//   24    NotifyListeners(code, value): calls slot 20 of every listener; answers their number
//   25    BatchRequests(start): start: the calling thread's requests for this element and its
//         descendants are kept here; answers the number of batching threads; end: when none is
//         left, the kept requests go to the window in order; answers the number left
//   26    SetClipParent(element): true (and event 1472) when element is this one or an ancestor
//   27    IsToolkitElement(): true (ElementBase answers false)
//   28    GetDockPoints(array, master): appends the master or slave points, each counted; answers
//         the array's length
//   29    GetDockedElements(key, array): appends the partner's owner of a docked point, counted;
//         false when no point has the key
//   30    AddDockPoint(record, master): false for an unnamed record or one that already belongs to
//         an element; else the record gets a key and is kept with one reference
//   31    RemoveDockPoint(key): undocks the point, removes and releases it; false when no point has
//         the key
//   32    SyncStructure(a, b): waits for the toolkit lock
//   33    SetDragLimit(which, enable, offset, alignment): which 1 the minimum, 0 the maximum; false
//         for another which, or when enabling without offset or alignment
//   34    GetDragLimit(which, out offset, out alignment): true (copies what it is given room for);
//         false for another which
//   35    SetProperty(name, value, type): false for an empty name or when memory ran out
//   36    SetWindow(window): the window of a free element, once; false without a window, when the
//         element already has one, or for a window that is not one of this toolkit's
#pragma once

#include <cstdint>
#include <cstring>

#include "framework/IExtension.h"
#include "framework/foundation/TArray.h"
#include "toolkit/IRegion.h"
#include "toolkit/element/Events.h"

class IPlacement;
class IWindow;
class ISurface;

// {B01FDEF0-86F5-46CF-AFBC-BD04E0E9C07D}
inline constexpr Guid IID_Element = {0xB01FDEF0, 0x86F5, 0x46CF, {0xAF, 0xBC, 0xBD, 0x04, 0xE0, 0xE9, 0xC0, 0x7D}};
// {EE7179C7-5C5B-46E8-A287-7109496ECA73}: the element's event side, the toolkit's plain element
// (the same operation table).
inline constexpr Guid IID_ElementEvents = {
    0xEE7179C7, 0x5C5B, 0x46E8, {0xA2, 0x87, 0x71, 0x09, 0x49, 0x6E, 0xCA, 0x73}};

class IElement : public IExtension {
 public:
  virtual bool HandleEvent(int32_t code, uint32_t time, int32_t value, void* data, IElement* source, intptr_t extra,
                           uint32_t flags) = 0;
  virtual bool CancelEvent(int32_t code, uint32_t time, int32_t value, void* data, intptr_t extra, IElement* source,
                           uint32_t flags) = 0;
  virtual int32_t ReservedCall(int32_t a, int32_t b, int32_t c) = 0;
  virtual IElement* GetChild(int32_t index) = 0;
  virtual bool Draw(ISurface* target, const DrawContext* context) = 0;
  virtual uint32_t HitTest(const TPoint* point) = 0;
  virtual void OnTimer(const TimerRecord* timer) = 0;
  virtual bool UpdateLook(intptr_t value, void* state) = 0;
  virtual bool ShapeRegion(IRegion* region, int32_t width, int32_t height) = 0;
  virtual TRect* ResolveRect(TRect* out, intptr_t ignored, int32_t parentWidth, int32_t parentHeight,
                             const TRect* offsets, const double* fractions) = 0;
  virtual void* GetProperty(const char* name, int32_t* type, bool searchUpward, bool addRef) = 0;
  virtual intptr_t QueryInfo(int32_t code, void* buffer, int32_t bufferBytes) = 0;
  virtual int32_t Notify(int32_t code, intptr_t value) = 0;
  virtual int32_t ChildNotify(int32_t code, IElement* child, intptr_t value) = 0;
  virtual int32_t ListenerNotify(int32_t code, IElement* watched, intptr_t value) = 0;
  virtual int32_t PointerInput(int32_t code, const TPoint* point, uint32_t mode, intptr_t value) = 0;
  virtual int32_t KeyInput(int32_t kind, uint32_t flags, int32_t key) = 0;
  virtual bool SetListener(IElement* element, int32_t operation) = 0;
  virtual int32_t NotifyListeners(int32_t code, intptr_t value) = 0;
  virtual int32_t BatchRequests(bool start) = 0;
  virtual bool SetClipParent(IElement* element) = 0;
  virtual bool IsToolkitElement() = 0;
  virtual int32_t GetDockPoints(TArray<IPlacement*>* array, bool master) = 0;
  virtual bool GetDockedElements(int32_t key, TArray<IElement*>* array) = 0;
  virtual bool AddDockPoint(IPlacement* record, bool master) = 0;
  virtual bool RemoveDockPoint(int32_t key) = 0;
  virtual void SyncStructure(intptr_t unusedA, intptr_t unusedB) = 0;
  virtual bool SetDragLimit(int32_t which, bool enable, const TPoint* offset, const TPointF* alignment) = 0;
  virtual bool GetDragLimit(int32_t which, TPoint* offset, TPointF* alignment) = 0;
  virtual bool SetProperty(const char* name, void* value, int32_t type) = 0;
  virtual bool SetWindow(IWindow* window) = 0;

 protected:
  ~IElement() = default;
};

// Reads a stored double that another thread may be changing (see the note on properties above).
inline double ReadStoredReal(const void* stored) {
  uint64_t bits = __atomic_load_n(static_cast<const uint64_t*>(stored), __ATOMIC_RELAXED);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The operations of SetListener.
enum ListenerOperation : int32_t {
  kListenerAdd = 0,
  kListenerRemove = 1,
  kListenerTest = 2,
  kListenerRecordWatched = 3,
  kListenerDropWatched = 4,
};

// The limits of Set/GetDragLimit.
enum DragLimitWhich : int32_t { kDragLimitMaximum = 0, kDragLimitMinimum = 1 };
