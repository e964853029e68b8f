#pragma once
// Connection: what every X connection of this layer shares (used by the layer's own files only): the
// one-time thread set-up of Xlib, a process-wide error handler that keeps errors instead of ending
// the process, the server's stored pixel sizes, and a trap that tells whether the requests sent since it was made failed.
//
// Threading: any thread. Each connection is used by one thread at a time (the GUI thread's by the
// GUI thread, a window thread's by that thread); the error records are locked.

#include <X11/Xlib.h>

namespace platform::x11 {

// Opens a connection to the named server (null: $DISPLAY); null when there is none.
::Display* OpenConnection(const char* name);

// The bits the server stores a pixel of the depth in (8, 16, 24 or 32); 0 for a depth it lacks.
int BitsPerPixelOf(::Display* dpy, int depth);

// Counts the errors the server reports for requests of one connection from its construction on.
class ErrorTrap {
 public:
  explicit ErrorTrap(::Display* dpy);
  // Waits for the server to have handled everything sent so far; true when none of it failed.
  bool Succeeded();

 private:
  ::Display* m_dpy;
  unsigned long m_first;  // the serial of the first request watched
};

}  // namespace platform::x11
