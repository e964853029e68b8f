// RecordingListener: the listener of the audio tests. A counted object (made
// with Make(), owned by its fixture through the QorPtr), so it outlives every
// delivery that still holds it, and it records every notification it hears:
// code, context, value and the delivering thread.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "audio/system/contract/IAudioModule.h"
#include "framework/foundation/QorObject.h"
#include "platform/Thread.h"

namespace testsupport {

class RecordingListener final : public QorObject<RecordingListener, ICallbackSink> {
 public:
  static constexpr Face kFaces[] = {Face::None()};

  struct Event {
    int32_t code;
    intptr_t context;
    int32_t value;
    uint32_t thread;
  };

  static QorPtr<RecordingListener> Make() {
    RecordingListener* made = new RecordingListener;
    made->AddRef();
    return QorPtr<RecordingListener>(made);
  }

  int Notify(IAudioChain*, int32_t code, intptr_t context, int32_t value) override {
    if (onNotify) onNotify();
    std::lock_guard<std::mutex> guard(m_lock);
    m_events.push_back({code, context, value, platform::CurrentThreadId()});
    m_changed.notify_all();
    return kOk;
  }
  // Counts the releases others make (a delivery drops its count of the
  // listener after the call: the last it touches of it).
  int Release() override {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      ++m_released;
      m_changed.notify_all();
    }
    return QorObject::Release();
  }

  // Waits for at least n events; all of them.
  std::vector<Event> WaitForCount(size_t n) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [&] { return m_events.size() >= n; });
    return m_events;
  }
  // Waits until the code was heard (false when the limit or the deadline
  // passed first).
  bool WaitFor(int32_t code, std::chrono::steady_clock::duration limit = std::chrono::seconds(60)) {
    return WaitUntil(code, std::chrono::steady_clock::now() + limit);
  }
  bool WaitUntil(int32_t code, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_until(guard, deadline, [&] { return HeardLocked(code) > 0; });
  }
  void WaitForReleases(int n) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [&] { return m_released >= n; });
  }
  int Count(int32_t code) {
    std::lock_guard<std::mutex> guard(m_lock);
    return HeardLocked(code);
  }
  std::vector<int32_t> Codes() {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<int32_t> codes;
    for (const Event& e : m_events) codes.push_back(e.code);
    return codes;
  }
  // The contexts of the timed events heard, in order.
  std::vector<intptr_t> TimedContexts() {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<intptr_t> contexts;
    for (const Event& e : m_events)
      if (e.code == kNotifyTimedEvent) contexts.push_back(e.context);
    return contexts;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_events.clear();
  }

  // Runs at the start of every Notify, on the delivering thread.
  std::function<void()> onNotify;

 private:
  RecordingListener() = default;
  friend class QorObject<RecordingListener, ICallbackSink>;
  ~RecordingListener() = default;

  int HeardLocked(int32_t code) const {
    return int(std::count_if(m_events.begin(), m_events.end(), [&](const Event& e) { return e.code == code; }));
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Event> m_events;
  int m_released = 0;
};

}  // namespace testsupport
