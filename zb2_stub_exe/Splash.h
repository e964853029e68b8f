// Splash: the picture shown while the player starts: a window of the picture's size, centred on the
// screen's work area and above the other windows, titled "Zimbrel2". It goes when the launcher hides
// it (once the interface is up, or at the end of a start that failed), when the user clicks it, or
// after kSplashTimeoutMs, whichever comes first.
//
// The window lives on a thread of its own with its own display connection, so it is painted and
// answers a click while the main thread is busy loading the player.
//
// Threading: Show and Hide on one thread (the launcher's main thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Event.h"
#include "platform/Thread.h"
#include "zb2_stub_exe/SplashPicture.h"

constexpr uint32_t kSplashTimeoutMs = 20000;
// How long Show waits for the window to be on the screen before it goes on without it.
constexpr uint32_t kSplashOpenMs = 3000;

class Splash {
 public:
  Splash() = default;
  ~Splash() { Hide(); }
  Splash(const Splash&) = delete;
  Splash& operator=(const Splash&) = delete;

  // Shows the picture of the file; false when it cannot be read, there is no display, or the window
  // did not come up in time.
  bool Show(const std::string& picturePath);
  // Takes the window down (at once when it is gone already); may be called again.
  void Hide();

 private:
  static unsigned Main(void* self);

  SplashPicture m_picture;
  platform::Event m_stop{platform::EventReset::Manual};
  platform::Event m_opened{platform::EventReset::Manual};
  bool m_shown = false;  // written by the thread before m_opened is set
  std::unique_ptr<platform::Thread> m_thread;
};
