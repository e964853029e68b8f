// InputDispatcher: a window's input part. The window's native side hands it each input record
// (InputRecord, by InputType) on the GUI thread; it finds the element that receives it and keeps the
// pointer state, the hover set, the keyboard focus and the modal stack. Elements change that state
// through CaptureControl (the capture operations of Events.h).
//
// Who receives what:
//   - a press goes to the pointer owner while it holds a real capture (drag 1, pan 2, resize 8,
//     explicit capture 0x10), else to the topmost element under the point (or, when nothing is hit
//     and a modal element is open, to the modal element); the element under the point that takes
//     the focus (hit bit 8, flag kFlagTakesFocus) gets the keyboard focus;
//   - a release goes to the pointer owner (ending what its button started), else to the element
//     under the point; only the button that started a drag, pan or resize ends it;
//   - a move collects the hover set (each element leaving it hears 0x1011 with 0, each entering it
//     0x1011 with 1, in that order), moves the dragged, panned or resized element, and keeps the
//     hover owner (0x1010);
//   - keys go to the focus element's KeyInput (3 down, 4 up, 5 a character); without a focus
//     element a key press and a character go to the window's key dispatch, a release is dropped;
//   - dropped files go to the topmost element whose hit code has the drop bit (notification 18).
//
// Element positions are window coordinates (an element's working geometry); a root's local point
// is the window point itself. Whether an element shows at a point is its shape (its own region, or
// the clip region of an element in an extent mode and of a root) within the shapes of its clip
// sources up to the root.
//
// Modal filter: an element may receive input while the modal stack is empty or it lies in the top
// modal element's subtree, and it lies in no subtree leaving the window in the current pass.
//
// Threading: Input on the GUI thread; the other operations on any thread. State is kept under the
// window's element-list lock, taken inside the input lock where both are needed; no lock is held
// while an element is called (hit tests aside, which run under both, as the window thread's
// changes to the element list and geometry are kept out by them). The native pointer grab follows
// the pointer state on the GUI thread: at once there, else with the next input record.
//
// Ownership: the pointer owner, the focus element, the hover set and the modal entries each hold a
// reference on their elements (on the outer face); all are let go when the dispatcher goes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "toolkit/window/InputSink.h"

class Element;
class Window;

// The pointer state bits.
enum PointerStateBit : uint32_t {
  kPointerDragging = 0x1,
  kPointerPanning = 0x2,
  kPointerHovering = 0x4,
  kPointerResizing = 0x8,
  kPointerCaptured = 0x10,
  // What makes a real capture (the owner gets the pointer wherever it is).
  kPointerRealCapture = kPointerDragging | kPointerPanning | kPointerResizing | kPointerCaptured,
};

// The state bits as the hit word shows them to the owner with a move.
enum PointerWordBit : uint32_t {
  kWordDragging = 0x10000,
  kWordResizing = 0x20000,
  kWordPanning = 0x40000,
  kWordHovering = 0x80000,
  kWordCaptured = 0x100000,
};

class InputDispatcher final : public InputSink {
 public:
  explicit InputDispatcher(Window& window) : m_window(window) {}
  ~InputDispatcher();
  InputDispatcher(const InputDispatcher&) = delete;
  InputDispatcher& operator=(const InputDispatcher&) = delete;

  // InputSink
  void Input(int32_t type, const InputRecord& record) override;
  bool CaptureControl(IElement* element, int32_t operation, const void* data) override;
  bool HoldsInput(IElement* element, bool focus) override;
  IElement* ModalElement() override;
  IElement* FocusElement() override;
  IElement* PointerOwner() override;
  IElement* ElementFromPoint(const TPoint* point, IElement* relativeTo, bool includeDisabled, TPoint* localPoint,
                             uint32_t hitMask, uint32_t* hitCode, bool stopAtDisabled, uint32_t flagFilter) override;

  // The pointer state bits (for tests and the window's own use).
  uint32_t StateBits();

  // A counted element: the reference is held on its outer face.
  class Ref {
   public:
    Ref() = default;
    explicit Ref(Element* e);
    Ref(const Ref& other) : Ref(other.m_e) {}
    Ref(Ref&& other) noexcept : m_e(other.m_e) { other.m_e = nullptr; }
    Ref& operator=(Ref other) noexcept {
      std::swap(m_e, other.m_e);
      return *this;
    }
    ~Ref();
    Element* get() const { return m_e; }
    explicit operator bool() const { return m_e != nullptr; }

   private:
    Element* m_e = nullptr;
  };

  // What is sent once the locks are left, in order.
  using Outbox = std::vector<std::function<void()>>;

 private:
  struct ModalEntry {
    Ref element;
    Ref focus;
    Ref owner;
    uint32_t bits;
  };

  // The dispatch of each kind of record.
  void Press(int32_t type, const InputRecord& record);
  void ReleaseButton(int32_t type, const InputRecord& record);
  void Move(bool recheck, const InputRecord& record);
  void Key(int32_t type, const InputRecord& record);
  void Drop(const InputRecord& record);

  // Under the locks: the topmost element at the window point (uncounted).
  Element* FindAt(TPoint point, bool includeDisabled, TPoint* local, uint32_t hitMask, uint32_t* hit,
                  bool stopAtDisabled, uint32_t flagFilter);
  bool PassesModalFilter(Element* e);
  // The owner's hit code at the window point (0 when it does not show there or left the window).
  uint32_t OwnerHit(TPoint point, TPoint* local);
  // The hover set at the point: the elements left and entered are told through out.
  void CollectHover(TPoint point, Outbox* out);
  // Pointer moves of a drag, pan or resize: the change the owner is sent. A drag's dock points
  // move with it and may dock it (notification 32 to both ends, in out before the change); what
  // the dock it left hears goes into tail, sent after everything else of the move.
  void DragMove(TPoint point, Outbox* out, Outbox* tail);
  void PanMove(TPoint point, Outbox* out);
  void ResizeMove(TPoint point, Outbox* out);
  // The owner changes (bits replace the state); the previous one is told what it lost.
  void SetOwner(Element* e, uint32_t bits, Outbox* out);
  // The state loses bits; without any left the owner is dropped.
  void ClearBits(uint32_t bits);
  void SetFocus(Element* e, Outbox* out);
  bool PopModal(Element* e, Outbox* out);
  // Where a point given in an element's coordinates (scroll included) lies in its frame: window
  // coordinates for an element with a parent, screen coordinates for a root.
  TPoint FramePoint(Element* e, TPoint elementPoint);
  TPoint PointerInFrame(Element* e, TPoint windowPoint);
  // The native grab follows the state (GUI thread only).
  void SyncGrab();
  // Queues the cursor query of the element and the window's cursor change it answers.
  void CursorFeedback(Element* e, TPoint at, uint32_t word, Outbox* out);
  void StartGesture(Element* e, int32_t operation, const DragStart& start, Outbox* out);
  // The pointer owner loses the bits it had that the new owner does not keep.
  void TellLost(Element* previous, uint32_t bits, Element* next, Outbox* out);

  Window& m_window;
  // Under the window's element-list lock.
  Ref m_owner;
  uint32_t m_bits = 0;
  int32_t m_button = -1;      // the button that started the drag, pan or resize
  uint32_t m_dragFlags = 0;   // kModeDragX / kModeDragY
  uint32_t m_modeCode = 0;    // the resize's or pan's ElementMode code
  TPoint m_anchor{0, 0};      // drag: the press point in the element; resize: see ResizeMove
  TPoint m_limit{0, 0};       // resize: the far edges
  TPoint m_startPosition{0, 0};  // resize: the position within the parent at the start
  TPoint m_startScroll{0, 0};    // pan: the scroll offset at the start ...
  TPoint m_startPointer{0, 0};   // ... and the pointer then (window coordinates)
  Ref m_focus;
  std::vector<Ref> m_hover;
  std::vector<ModalEntry> m_modal;
  bool m_haveLast = false;
  TPoint m_last{0, 0};
  TPoint m_lastScreen{0, 0};  // the window's screen position at the last move
  uint32_t m_lastTime = 0;
  bool m_grabbed = false;  // GUI thread
};
