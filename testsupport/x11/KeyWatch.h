// KeyWatch: the key presses the test's X server delivers to chosen windows, seen on a connection of
// the test's own (the server hands key events to every client that asks for them, the program's
// included) and told in the system's terms: the virtual-key code of the key through the window
// layer's own key table (platform/x11/KeyTable.h) and the modifier byte held with it (1 Control,
// 2 Shift). What a window's input dispatcher hands the window's key dispatch for a key that no
// element consumed, for tests of what lies beyond that dispatch.
//
// Threading: presses are told on the watch's own thread, in the order the server sent them; Watch
// may be called from any thread. The destructor ends the thread (a press being told is finished
// first).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class KeyWatch {
 public:
  // window: the X window the press went to; key: its virtual-key code (0 for a key the table lacks).
  using Press = std::function<void(unsigned long window, int32_t key, int32_t modifiers)>;

  KeyWatch(const std::string& displayName, Press press);
  ~KeyWatch();
  KeyWatch(const KeyWatch&) = delete;
  KeyWatch& operator=(const KeyWatch&) = delete;

  bool IsOpen() const { return m_display != nullptr; }
  // Asks for the window's key presses; once this returns, every later press in it is told. False
  // without a connection.
  bool Watch(unsigned long window);

 private:
  void Read();
  void Wake(char what);

  void* m_display = nullptr;
  Press m_press;
  std::mutex m_lock;  // around every call on the connection
  int m_wake[2] = {-1, -1};
  std::thread m_thread;
};

}  // namespace testsupport
