// NotificationQueue: a first-in, first-out queue of event messages with one
// worker thread that hands each message, in posting order, to its owner's
// handler. The media core delivers player events to its core listeners
// through one, and every player delivers its own events through one, so the
// thread that raises an event never runs listener code: a producer only
// appends and signals.
//
// Threading: Post may be called from any thread and holds the queue's lock
// only to append. The handler runs on the worker thread with no queue lock
// held, so it may post further messages. Every message posted before Stop is
// handled before the worker ends (the worker drains once more after it sees
// the stop). Messages posted after Stop are dropped when the queue goes.
// Start and Stop are the owner's (a handler may call Stop too); Stop must not
// race with the destructor.
//
// Ownership: a message belongs to the queue from Post on and is destroyed
// after its handler returns. The handler must stay valid while the queue
// runs: an owner whose handler uses its own members stops the queue before
// they go (the destructor stops it too).
//
// Cost: the worker takes the whole pending batch at once, so each message
// costs O(1) however long the queue has grown.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/Event.h"
#include "platform/Thread.h"

template <class Message>
class NotificationQueue {
 public:
  using Handler = std::function<void(Message&)>;

  explicit NotificationQueue(Handler handler) : m_handler(std::move(handler)) {}
  ~NotificationQueue() { Stop(); }
  NotificationQueue(const NotificationQueue&) = delete;
  NotificationQueue& operator=(const NotificationQueue&) = delete;

  // Starts the worker (normal priority). False when it runs already or when
  // the thread could not be started; posted messages then wait in the queue.
  bool Start() {
    std::lock_guard<std::mutex> guard(m_control);
    if (m_thread) return false;
    m_stop = false;
    m_thread = platform::Thread::Start(&NotificationQueue::Main, this, platform::ThreadPriority::Normal);
    return m_thread != nullptr;
  }
  // Started and not yet stopped from another thread.
  bool IsRunning() {
    std::lock_guard<std::mutex> guard(m_control);
    return m_thread != nullptr;
  }
  void Post(std::unique_ptr<Message> message) {
    if (!message) return;
    bool wasEmpty;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      wasEmpty = m_pending.empty();
      m_pending.push_back(std::move(message));
    }
    // The worker takes batches until it finds the queue empty, so only the
    // message that makes it non-empty needs to wake it.
    if (wasEmpty) m_wake.Set();
  }
  // Handles everything posted so far, then ends the worker and waits for it.
  // Called by a handler (on the worker) it only asks the worker to end after
  // the message it is handling; the destructor (or the next Stop from another
  // thread) then waits for it, so the queue never goes while its worker runs.
  void Stop() {
    m_stop = true;
    if (OnWorker()) return;
    std::unique_ptr<platform::Thread> thread;
    {
      std::lock_guard<std::mutex> guard(m_control);
      thread = std::move(m_thread);
    }
    if (!thread) return;
    m_wake.Set();
    thread->Join();
  }
  // Whether the calling thread is the worker.
  bool OnWorker() const { return m_workerId.load() == platform::CurrentThreadId(); }

 private:
  static unsigned Main(void* self) {
    static_cast<NotificationQueue*>(self)->Run();
    return 0;
  }
  void Run() {
    m_workerId = platform::CurrentThreadId();
    for (;;) {
      if (!m_wake.Wait(platform::kInfinite)) break;
      Drain();
      if (m_stop) {
        // A message posted just before Stop may have arrived after the last
        // batch was taken: one more round hands it on.
        Drain();
        break;
      }
    }
    m_workerId = 0;
  }
  void Drain() {
    for (;;) {
      std::deque<std::unique_ptr<Message>> batch;
      {
        std::lock_guard<std::mutex> guard(m_lock);
        batch.swap(m_pending);
      }
      if (batch.empty()) return;
      for (std::unique_ptr<Message>& message : batch) m_handler(*message);
    }
  }

  Handler m_handler;
  std::mutex m_lock;  // guards m_pending
  std::deque<std::unique_ptr<Message>> m_pending;
  platform::Event m_wake{platform::EventReset::Auto};
  std::mutex m_control;  // guards m_thread
  std::unique_ptr<platform::Thread> m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<uint32_t> m_workerId{0};
};
