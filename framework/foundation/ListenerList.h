// ListenerList: the registrations of uncounted listeners (the core's
// listeners, a playlist's listeners, a DSP control's parameter listeners) and
// the lifetime rule that goes with them: once Remove has returned, no further
// call reaches the listener.
//
// Threading: every operation may run on any thread; the list locks itself.
// Listeners are called outside the list's lock, one at a time: before each
// call the listener is checked to be still registered and the call is marked
// in progress, so Remove waits for a call to that listener in progress on
// another thread. Removing a listener from inside its own call (on the
// delivering thread) does not wait, and a listener may add or remove
// listeners while being called. A thread that removes a listener must not
// hold a lock that the listener's call takes.
//
// Ownership: listeners are not counted; each carries a value of its own
// (Extra, such as whether it wants the change lists) handed to every call.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "framework/foundation/BasicErrors.h"
#include "platform/Thread.h"

template <class Listener, class Extra = bool>
class ListenerList {
 public:
  // kOk; kErrAlreadyExists for a listed listener; kErrInvalidParameter for null.
  int Add(Listener* listener, Extra extra = Extra()) {
    if (!listener) return kErrInvalidParameter;
    std::lock_guard<std::mutex> guard(m_lock);
    if (Find(listener) >= 0) return kErrAlreadyExists;
    m_entries.push_back({listener, extra});
    return kOk;
  }
  // kOk, or kErrNotFound; waits for a call to the listener in progress on
  // another thread.
  int Remove(Listener* listener) {
    std::unique_lock<std::mutex> held(m_lock);
    int at = Find(listener);
    if (at < 0) return kErrNotFound;
    m_entries.erase(m_entries.begin() + at);
    const uint32_t me = platform::CurrentThreadId();
    m_ended.wait(held, [&] {
      for (const Call& c : m_calls)
        if (c.listener == listener && c.thread != me) return false;
      return true;
    });
    return kOk;
  }
  int Count() {
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(m_entries.size());
  }
  // call(listener, extra) for every listener registered now that is still
  // registered when its turn comes, in registration order.
  template <class Call>
  void ForEach(Call call) {
    std::vector<Entry> round;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      round = m_entries;
    }
    const uint32_t me = platform::CurrentThreadId();
    for (const Entry& e : round) {
      Extra extra;
      {
        std::lock_guard<std::mutex> guard(m_lock);
        int at = Find(e.listener);
        if (at < 0) continue;  // removed meanwhile
        extra = m_entries[static_cast<size_t>(at)].extra;
        m_calls.push_back({e.listener, me});
      }
      call(e.listener, extra);
      std::lock_guard<std::mutex> guard(m_lock);
      for (size_t i = 0; i < m_calls.size(); ++i) {
        if (m_calls[i].listener == e.listener && m_calls[i].thread == me) {
          m_calls.erase(m_calls.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      }
      m_ended.notify_all();
    }
  }

 private:
  struct Entry {
    Listener* listener;
    Extra extra;
  };
  struct Call {
    Listener* listener;
    uint32_t thread;
  };
  int Find(Listener* listener) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
      if (m_entries[i].listener == listener) return static_cast<int>(i);
    return -1;
  }

  std::mutex m_lock;
  std::condition_variable m_ended;
  std::vector<Entry> m_entries;  // in registration order
  std::vector<Call> m_calls;     // calls in progress, by thread
};
