#pragma once
// SplashWindow: a picture alone on the screen while a program loads, on a connection of its own: a
// borderless window exactly the picture's size, centred on the work area (the desktop's
// _NET_WORKAREA when a window manager tells it, else the screen), kept above the other windows (it is
// raised again whenever something covers it) and painted from a copy the server keeps.
//
// Threading: one thread makes, uses and destroys it (the connection is used nowhere else); Fd() may
// be polled with other handles on that thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::x11 {

enum class SplashInput {
  NoClick,  // nothing for the caller
  Clicked,  // the left button was released over the window
};

class SplashWindow {
 public:
  // The window on the server $DISPLAY names, mapped and painted (the call waits up to two seconds for
  // the server to show it): rgb holds width x height pixels of three bytes,
  // rows top first; title is its name (UTF-8). Null without a display or when the server refuses.
  static std::unique_ptr<SplashWindow> Open(const std::vector<uint8_t>& rgb, int width, int height,
                                            const std::string& title);
  // Destroys the window and closes the connection.
  ~SplashWindow();
  SplashWindow(const SplashWindow&) = delete;
  SplashWindow& operator=(const SplashWindow&) = delete;

  int Fd() const;
  unsigned long Id() const;
  // Handles every event that has arrived (repaints, raises) and sends what is buffered.
  SplashInput ProcessEvents();

  struct State;

 private:
  explicit SplashWindow(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

}  // namespace platform::x11
