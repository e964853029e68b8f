#include "testsupport/x11/KeyWatch.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "platform/x11/KeyTable.h"

namespace testsupport {

namespace {

::Display* Dpy(void* d) { return static_cast<::Display*>(d); }

// The bytes of the wake pipe: look at the connection's queue again (a round trip of another thread
// may have read events into it), or end.
constexpr char kRecheck = 0;
constexpr char kStop = 1;

struct Pressed {
  unsigned long window;
  int32_t key;
  int32_t modifiers;
};

}  // namespace

KeyWatch::KeyWatch(const std::string& displayName, Press press) : m_press(std::move(press)) {
  m_display = XOpenDisplay(displayName.c_str());
  if (!m_display || pipe(m_wake) != 0) return;
  m_thread = std::thread([this] { Read(); });
}

KeyWatch::~KeyWatch() {
  if (m_thread.joinable()) {
    Wake(kStop);
    m_thread.join();
  }
  for (int fd : m_wake)
    if (fd >= 0) close(fd);
  if (m_display) XCloseDisplay(Dpy(m_display));
}

bool KeyWatch::Watch(unsigned long window) {
  if (!m_display) return false;
  std::lock_guard<std::mutex> guard(m_lock);
  XSelectInput(Dpy(m_display), window, KeyPressMask);
  // The selection is in force on the server once the round trip is back.
  XSync(Dpy(m_display), False);
  Wake(kRecheck);
  return true;
}

void KeyWatch::Wake(char what) {
  // One byte to a pipe of our own: it does not fail while the reader lives.
  if (write(m_wake[1], &what, 1) != 1) return;
}

void KeyWatch::Read() {
  ::Display* dpy = Dpy(m_display);
  pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
  for (;;) {
    std::vector<Pressed> pressed;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      while (XPending(dpy) > 0) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type != KeyPress) continue;
        const XKeyEvent& k = e.xkey;
        const unsigned long keysym = XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(k.keycode), 0, 0);
        const int32_t modifiers = ((k.state & ControlMask) ? 1 : 0) | ((k.state & ShiftMask) ? 2 : 0);
        pressed.push_back(Pressed{k.window, platform::x11::VirtualKeyOf(keysym), modifiers});
      }
    }
    for (const Pressed& p : pressed) m_press(p.window, p.key, p.modifiers);
    if (poll(fds, 2, -1) < 0 || !fds[1].revents) continue;
    char what = kRecheck;
    if (read(m_wake[0], &what, 1) == 1 && what == kStop) return;
  }
}

}  // namespace testsupport
