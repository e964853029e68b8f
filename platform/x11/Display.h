#pragma once
// Display: the toolkit's connection to the X server, owned by the GUI thread, with the hidden window
// that owns the clipboard (the CLIPBOARD selection) on the toolkit's behalf.
//
// Threading: a Display is used by the thread that opened it and by no other (Xlib is never called on
// this connection elsewhere); other threads reach it by posting work to that thread. Fd() may be
// polled together with other descriptors; ProcessEvents then reads and handles what arrived.
//
// The clipboard: OwnClipboard keeps a copy of the text and takes the selection, so that other
// programs asking for it get UTF8_STRING, TEXT (as UTF-8), STRING (Latin-1; characters beyond it
// become '?') or the list of those targets; the copy is dropped when another program takes the
// selection. ReadClipboard asks the current owner for UTF8_STRING, else STRING, waiting at most the
// time-out (the handling of other requests goes on meanwhile), and also reads texts sent in pieces.
// Texts are bounded by kMaxClipboardBytes both ways.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Waitable.h"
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
  // Handles every event that has arrived, serving the clipboard's requests, and sends what is
  // buffered. False once the connection is broken.
  bool ProcessEvents();

  // Takes the CLIPBOARD selection with the given UTF-8 text; false when the server did not give it.
  bool OwnClipboard(const std::string& utf8);
  bool OwnsClipboard() const;
  // The selection's text as UTF-8; false when nobody owns it, the owner offers no text, the text is
  // too long or the owner did not answer within timeoutMs.
  bool ReadClipboard(std::string* utf8, uint32_t timeoutMs);

  // The native id of the hidden window (for tests that look at the server's view of it).
  unsigned long HiddenWindow() const;

  struct State;  // the connection and the clipboard's copy, known to Display.cpp only

 private:
  explicit Display(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

}  // namespace platform::x11
