#pragma once
// NativeWindow: one top-level window of the toolkit on the X server, made on the GUI thread's
// Display, and the events it receives, in the toolkit's terms.
//
// Kinds: a layered window has per-pixel alpha: an override-redirect window of the 32-bit ARGB
// visual, whose pixels are transferred premultiplied (ImageTransfer.h); it is never shaped, its
// transparent pixels let what lies behind show where a compositing manager runs. A plain window has
// the screen's default visual and takes a shape (SetShape) for its outline; it is left to the window
// manager when one runs (with no decorations of its own), else it is placed as asked. Both take no
// background, so an exposed area keeps what it showed until the toolkit puts its pixels again.
// An adopted window was made by someone else: the toolkit only listens to it and moves it; it is
// never destroyed here.
//
// Events (NativeEvent) reach the window's sink on the GUI thread while Display::ProcessEvents runs:
// pointer buttons, moves and the wheel in window coordinates with the modifier word as it was before
// the event (1 Control, 2 Shift, 4 left, 8 middle, 0x10 right); keys as virtual-key codes
// (KeyTable.h) and the characters they typed as UTF-16 (through the input method, so no character
// is narrowed); focus, exposure, mapping, the pointer entering and leaving, a close asked by the
// window manager, minimising by the window manager, changes of the screen's layout, and files
// dropped from another program (DropTarget.h).
//
// Minimising: a window the window manager handles is iconified through it; without a window
// manager (and for layered windows, which it does not handle) a minimised window is unmapped and
// restoring maps it again. Topmost: the window manager's "above" state when it handles the window,
// else the window is raised over its siblings.
//
// Threading: every operation on the GUI thread (the thread of the Display it was made on), and
// Target() from any thread. The sink is called on that thread; it may destroy the window from inside
// the call (the event is then fully handled).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/x11/Display.h"
#include "platform/x11/Shape.h"

union _XEvent;

namespace platform::x11 {

enum class WindowKind { Layered, Plain };

enum class NativeEventKind {
  ButtonDown,  // button: 0 left, 1 middle, 2 right
  ButtonUp,
  Motion,
  Wheel,    // wheel: 120 per notch away from the user, -120 toward
  KeyDown,  // virtualKey (0 when the key has none) and text (what it typed, may be empty)
  KeyUp,
  FocusGained,
  FocusLost,
  PointerEntered,
  PointerLeft,
  Exposed,  // x, y, width, height: an area whose pixels must be put again
  Mapped,
  Unmapped,
  CloseAsked,  // the window manager asks the window to close
  Iconified,   // by the window manager
  Restored,
  DisplayChanged,
  FilesDropped,  // x, y: the drop point; paths: the dropped files (UTF-8)
};

struct NativeEvent {
  NativeEventKind kind;
  int32_t x = 0;  // window coordinates
  int32_t y = 0;
  int32_t width = 0;  // Exposed
  int32_t height = 0;
  uint32_t modifiers = 0;
  int32_t button = 0;
  int32_t wheel = 0;
  int32_t virtualKey = 0;
  std::u16string text;
  std::vector<std::string> paths;
};

class NativeEventSink {
 public:
  virtual void OnNativeEvent(const NativeEvent& event) = 0;

 protected:
  ~NativeEventSink() = default;
};

// The system's cursor set.
enum class PointerShape { Arrow, SizeNwse, SizeNesw, SizeWe, SizeNs, SizeAll, No, Hand, IBeam, Cross };

// What another connection needs to put pixels into the window.
struct TransferTarget {
  std::string server;
  unsigned long window;
  unsigned long visual;
  int32_t depth;
  bool argb;
};

class NativeWindow {
 public:
  // A new unmapped window at (0, 0) of size 1 x 1; null when the server refuses or a layered window
  // was asked where no ARGB visual exists.
  static std::unique_ptr<NativeWindow> Create(Display& display, WindowKind kind, NativeEventSink* sink);
  // Listens to a window made elsewhere and moves it out of sight (-15000, -15000); null when the
  // window does not exist.
  static std::unique_ptr<NativeWindow> Adopt(Display& display, unsigned long id, NativeEventSink* sink);
  // Destroys a window made here; an adopted one is only no longer listened to.
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  unsigned long Id() const;
  bool IsLayered() const;
  TransferTarget Target() const;

  void Move(int32_t x, int32_t y);
  void Resize(int32_t width, int32_t height);
  // The current size as last set.
  int32_t Width() const;
  int32_t Height() const;
  // The outline of a plain window: the rectangles (an empty list hides every pixel); layered and
  // adopted windows ignore it.
  void SetShape(const std::vector<ShapeRect>& rects);
  const std::vector<ShapeRect>& Shape() const;

  // Maps the window; with activate it takes the keyboard focus as soon as it shows.
  void Show(bool activate);
  void Minimise();
  void Restore();
  bool IsMinimised() const;
  void SetTopmost(bool on);
  bool IsTopmost() const;
  // Takes the keyboard focus (when the window shows).
  void Focus();
  void SetTitle(const std::string& utf8);
  void SetCursor(PointerShape shape);
  // Every pointer event goes to this window until UngrabPointer; false when the server refused.
  bool GrabPointer();
  void UngrabPointer();
  // The pointer in window coordinates and the modifier word; false when the server does not tell.
  bool PointerPosition(int32_t* x, int32_t* y, uint32_t* modifiers);

  struct State;

 private:
  explicit NativeWindow(std::unique_ptr<State> state);
  friend void HandleWindowEvent(Display::State& s, NativeWindow& window, union _XEvent& e);
  friend void TellDisplayChanged(NativeWindow& window);
  std::unique_ptr<State> m_state;
};

}  // namespace platform::x11
