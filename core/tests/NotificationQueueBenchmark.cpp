// The notification queue: draining a burst of 10,000 messages, and the time
// from Post to the handler for one message. The reference is the same queue
// taking its oldest message off the front of an array (every take moves the
// rest down), which makes a burst quadratic.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/services/NotificationQueue.h"
#include "platform/Event.h"

namespace {

constexpr int kBurst = 10000;

struct Message {
  int serial;
};

// The reference: one array, oldest first, the front taken by erasing it.
class ArrayQueue {
 public:
  explicit ArrayQueue(std::function<void(Message&)> handler) : m_handler(std::move(handler)) {
    m_thread = std::thread([this] { Run(); });
  }
  ~ArrayQueue() {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
  }
  void Post(std::unique_ptr<Message> m) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_pending.push_back(std::move(m));
    }
    m_wake.notify_one();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
      m_wake.wait(guard, [&] { return m_stop || !m_pending.empty(); });
      while (!m_pending.empty()) {
        std::unique_ptr<Message> m = std::move(m_pending.front());
        m_pending.erase(m_pending.begin());
        guard.unlock();
        m_handler(*m);
        guard.lock();
      }
      if (m_stop) return;
    }
  }
  std::function<void(Message&)> m_handler;
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::vector<std::unique_ptr<Message>> m_pending;
  bool m_stop = false;
  std::thread m_thread;
};

template <class Queue>
void Drain(benchmark::State& state) {
  std::atomic<int> handled{0};
  platform::Event done(platform::EventReset::Auto);
  platform::Event release(platform::EventReset::Auto);
  auto handler = [&](Message& m) {
    // The first message holds the worker up (a listener slow for a moment)
    // until the whole burst is queued behind it.
    if (m.serial == 0) release.Wait(platform::kInfinite);
    if (handled.fetch_add(1) + 1 == kBurst) done.Set();
  };
  Queue queue(handler);
  for (auto _ : state) {
    handled = 0;
    for (int i = 0; i < kBurst; ++i) queue.Post(std::unique_ptr<Message>(new Message{i}));
    release.Set();
    done.Wait(platform::kInfinite);
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
}

class OurQueue : public NotificationQueue<Message> {
 public:
  explicit OurQueue(std::function<void(Message&)> handler) : NotificationQueue<Message>(std::move(handler)) { Start(); }
};

void BM_BurstDrain_NotificationQueue(benchmark::State& state) { Drain<OurQueue>(state); }
void BM_BurstDrain_Reference_ArrayFront(benchmark::State& state) { Drain<ArrayQueue>(state); }

void BM_PostToDispatchLatency(benchmark::State& state) {
  platform::Event done(platform::EventReset::Auto);
  OurQueue queue([&](Message&) { done.Set(); });
  for (auto _ : state) {
    queue.Post(std::unique_ptr<Message>(new Message{0}));
    done.Wait(platform::kInfinite);
  }
}
void BM_PostToDispatchLatency_Reference_ArrayFront(benchmark::State& state) {
  platform::Event done(platform::EventReset::Auto);
  ArrayQueue queue([&](Message&) { done.Set(); });
  for (auto _ : state) {
    queue.Post(std::unique_ptr<Message>(new Message{0}));
    done.Wait(platform::kInfinite);
  }
}

BENCHMARK(BM_BurstDrain_NotificationQueue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BurstDrain_Reference_ArrayFront)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PostToDispatchLatency)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PostToDispatchLatency_Reference_ArrayFront)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
