#pragma once
// Display: the toolkit's connection to the X server, owned by the GUI thread: the screen's visuals
// and monitors, the toolkit's windows (NativeWindow.h) and the events that reach them, the system's
// cursors and their display count, the pointer, and the hidden window that owns the clipboard (the
// CLIPBOARD selection) on the toolkit's behalf.
//
// Threading: a Display is used by the thread that opened it and by no other (Xlib is never called on
// this connection elsewhere); other threads reach it by posting work to that thread. Monitors(),
// HasArgbVisual() and Name() read what the connection learnt and may be called from any thread.
// Fd() may be polled together with other descriptors; ProcessEvents then reads and handles what
// arrived, calling each window's event sink on this thread.
//
// The clipboard: OwnClipboard keeps a copy of the text and takes the selection, so that other
// programs asking for it get UTF8_STRING, TEXT (as UTF-8), STRING (Latin-1; characters beyond it
// become '?') or the list of those targets; the copy is dropped when another program takes the
// selection. ReadClipboard asks the current owner for UTF8_STRING, else STRING, waiting at most the
// time-out (the handling of other requests goes on meanwhile), and also reads texts sent in pieces.
// Texts are bounded by kMaxClipboardBytes both ways.
//
// Monitors: the server's monitors (RandR) when it reports more than one, else one monitor of the
// whole screen with handle 0; enumerated at the start and again whenever the screen's layout
// changes (every window's sink then hears NativeEventKind::DisplayChanged). Each reports the screen's
// bits per pixel and the channel bits of its default visual.
//
// Cursors: ShowCursor counts like the system's display counter: the cursor shows while the count is
// 0 or more, and the answer is the new count (hidden on the whole screen from -1 on).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Waitable.h"
#include "platform/x11/Screen.h"
#include "platform/x11/Shape.h"

namespace platform::x11 {

constexpr uint64_t kMaxClipboardBytes = 64ull << 20;

class Display {
 public:
  // The server that $DISPLAY names; null when there is none or it refuses the connection.
  static std::unique_ptr<Display> Open();
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // The connection's descriptor, readable when the server has sent something.
  int Fd() const;
  // Waits until the server has sent something (or it is already queued), the wake handle (may be
  // null) is signalled, or timeoutMs passed; sends what is buffered first. True when there are
  // events to process.
  bool Wait(platform::Waitable* wake, uint32_t timeoutMs);
  // Handles every event that has arrived (the windows' sinks are called), serving the clipboard's
  // requests, and sends what is buffered. False once the connection is broken.
  bool ProcessEvents();
  // Waits until the server has carried out everything sent so far (what arrives meanwhile stays
  // queued for ProcessEvents). Another connection's requests after this meet its results.
  void Sync();

  // Takes the CLIPBOARD selection with the given UTF-8 text; false when the server did not give it.
  bool OwnClipboard(const std::string& utf8);
  bool OwnsClipboard() const;
  // The selection's text as UTF-8; false when nobody owns it, the owner offers no text, the text is
  // too long or the owner did not answer within timeoutMs.
  bool ReadClipboard(std::string* utf8, uint32_t timeoutMs);

  // The native id of the hidden window (for tests that look at the server's view of it).
  unsigned long HiddenWindow() const;

  // The server's name as the connection was opened (a window thread opens its own connection to it).
  const std::string& Name() const;
  // Whether windows with per-pixel alpha (a 32-bit visual with an alpha channel) can be made.
  bool HasArgbVisual() const;
  // The monitors as last enumerated (see above); any thread.
  std::vector<MonitorInfo> Monitors() const;
  // The desktop's work area (the screen less the panels) when a window manager publishes one
  // (_NET_WORKAREA, of the first desktop), else the whole screen; read afresh on each call, on the
  // owning thread.
  ScreenRect WorkArea();

  // The cursor's display count (see above).
  int ShowCursor(bool show);
  // The pointer on the screen and the modifier word of the keys and buttons held (1 Control,
  // 2 Shift, 4 left, 8 middle, 0x10 right); false when the server does not tell.
  bool PointerPosition(int32_t* x, int32_t* y, uint32_t* modifiers);
  // Puts the pointer at a point of the screen.
  void WarpPointer(int32_t x, int32_t y);
  // The pointer relative to a window of the server, asked over a connection of the calling
  // thread's own (opened at its first call, closed as the thread ends), so a thread that must not
  // wait for the owner of the main connection can still ask; false without a server or when the
  // window is gone.
  static bool PointerIn(unsigned long window, int32_t* x, int32_t* y);

  struct State;  // the connection and what it learnt, known to this layer's files only

 private:
  explicit Display(std::unique_ptr<State> state);
  friend class NativeWindow;
  std::unique_ptr<State> m_state;
};

}  // namespace platform::x11
