// Latch: a gate a test opens once; Wait returns once it is open. For holding
// a call on another thread at a known point (a listener inside its Notify).
#pragma once

#include <condition_variable>
#include <mutex>

namespace testsupport {

class Latch {
 public:
  void Open() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_open = true;
    m_changed.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [&] { return m_open; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_open = false;
};

}  // namespace testsupport
