#pragma once
// FullScreenWindow: a window that covers one monitor for a full-screen picture, with a connection
// of its own (it is not a toolkit window: the thread that shows the picture owns it and reads its
// events). It is an override-redirect window of the screen's default visual, so no window manager
// frames, moves or stacks it; covering a monitor raises it over every other window, gives it the
// keyboard focus and may hide the pointer while the pointer is over it. Its pixels are put through
// an ImageTransfer opened on Target().
//
// Events: the keys pressed while it has the focus, each as its virtual-key code (KeyTable.h) with
// the characters it typed (Latin-1, as UTF-16); and the window's end when something else destroyed
// it or the connection broke.
//
// Threading: one thread at a time (the thread that made it).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/x11/Monitors.h"
#include "platform/x11/NativeWindow.h"

namespace platform::x11 {

// How the server stores the window's pixels.
struct ScreenFormat {
  int32_t depth;
  int32_t bitsPerPixel;  // of a stored pixel (8, 16, 24 or 32)
  uint32_t redMask;
  uint32_t greenMask;
  uint32_t blueMask;
  bool trueColour;  // the channels are the pixel's bits (no colour map)
};

enum class FullScreenEventKind {
  Key,   // virtualKey (0 for a key the table lacks), text (may be empty)
  Gone,  // the window was destroyed by someone else, or the server went away
};

struct FullScreenEvent {
  FullScreenEventKind kind = FullScreenEventKind::Key;
  int32_t virtualKey = 0;
  std::u16string text;
};

class FullScreenWindow {
 public:
  // A mapped 10 x 10 window at (0, 0) on the named server (null: $DISPLAY) with the title; null when
  // the server refuses it.
  static std::unique_ptr<FullScreenWindow> Create(const char* server, const std::string& title);
  ~FullScreenWindow();
  FullScreenWindow(const FullScreenWindow&) = delete;
  FullScreenWindow& operator=(const FullScreenWindow&) = delete;

  unsigned long Id() const;
  TransferTarget Target() const;
  ScreenFormat Format() const;
  // The screen's monitors, read on this window's connection (Monitors.h).
  std::vector<NamedMonitor> Monitors();

  // Places the window over the rectangle, above every other window, and takes the keyboard focus.
  void Cover(const ScreenRect& rect);
  // The pointer shows no picture over the window (hide), or the screen's usual one again.
  void HidePointer(bool hide);

  // Waits until an event is there or timeoutMs passed; true when NextEvent has one to give.
  bool Wait(uint32_t timeoutMs);
  // The next event that arrived, without waiting; false when none is there.
  bool NextEvent(FullScreenEvent* out);

  struct State;

 private:
  explicit FullScreenWindow(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

}  // namespace platform::x11
