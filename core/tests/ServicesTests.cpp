// The core's threading services: the one-second ticker, the notification
// queue, and the player manager's module cache with its expiry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/system/contract/IAudioModule.h"
#include "core/managers/ModuleCache.h"
#include "core/managers/PlayerManager.h"
#include "core/services/NotificationQueue.h"
#include "core/services/Ticker.h"
#include "framework/IQorLibrary.h"
#include "platform/Thread.h"
#include "platform/Time.h"
#include "testsupport/ManualClock.h"
#include "testsupport/core/CoreTestSupport.h"

namespace {

using testsupport::Narrow;
using testsupport::Wide;

class CountingClient final : public ITickClient {
 public:
  void Tick() override {
    ++ticks;
    if (onTick) onTick();
  }
  std::atomic<int> ticks{0};
  std::function<void()> onTick;
};

TEST(Ticker, AClientRegisteredTwiceIsTickedOncePerRound) {
  Ticker* ticker = new Ticker;
  ticker->AddRef();
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(kErrUnknownType, ticker->QueryInterface(IID_Ticker, &out, false, nullptr));
  CountingClient client, other;
  ASSERT_EQ(kOk, ticker->SetClient(&client, true));
  EXPECT_EQ(kErrAlreadyExists, ticker->SetClient(&client, true));
  ticker->TickRound();
  EXPECT_EQ(1, client.ticks.load());
  // The ticker's own thread ticks about once a second.
  while (client.ticks.load() < 2) platform::SleepMs(20);
  ASSERT_EQ(kOk, ticker->SetClient(&client, false));
  EXPECT_EQ(kErrNotFound, ticker->SetClient(&client, false));
  // A client that leaves during its own tick, and takes a later one with it,
  // ends the round for both.
  ASSERT_EQ(kOk, ticker->SetClient(&client, true));
  ASSERT_EQ(kOk, ticker->SetClient(&other, true));
  client.onTick = [&] {
    ticker->SetClient(&client, false);
    ticker->SetClient(&other, false);
  };
  int before = other.ticks.load();
  ticker->TickRound();
  EXPECT_EQ(before, other.ticks.load());
  ticker->Release();
}

struct Numbered {
  int producer;
  int serial;
};

class Collector {
 public:
  void Take(Numbered& m) {
    std::lock_guard<std::mutex> guard(lock);
    seen.push_back({m.producer, m.serial});
    threads.insert(platform::CurrentThreadId());
    changed.notify_all();
  }
  void WaitFor(size_t n) {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return seen.size() >= n; });
  }
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<int, int>> seen;
  std::set<uint32_t> threads;
};

TEST(NotificationQueue, BurstsFromSeveralProducersArriveOnceInProducerOrderOnItsThread) {
  Collector collector;
  NotificationQueue<Numbered> queue([&](Numbered& m) { collector.Take(m); });
  ASSERT_TRUE(queue.Start());
  EXPECT_FALSE(queue.Start());  // already running
  constexpr int kProducers = 4, kEach = 2500;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p)
    producers.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) queue.Post(std::unique_ptr<Numbered>(new Numbered{p, i}));
    });
  for (std::thread& t : producers) t.join();
  collector.WaitFor(kProducers * kEach);
  queue.Stop();
  ASSERT_EQ(static_cast<size_t>(kProducers * kEach), collector.seen.size());
  std::vector<int> next(kProducers, 0);
  for (const auto& [producer, serial] : collector.seen) {
    ASSERT_EQ(next[producer], serial) << "producer " << producer;
    ++next[producer];
  }
  ASSERT_EQ(1u, collector.threads.size());
  EXPECT_NE(platform::CurrentThreadId(), *collector.threads.begin());
}

TEST(NotificationQueue, StopRightAfterPostStillDelivers) {
  for (int round = 0; round < 200; ++round) {
    Collector collector;
    NotificationQueue<Numbered> queue([&](Numbered& m) { collector.Take(m); });
    ASSERT_TRUE(queue.Start());
    queue.Post(std::unique_ptr<Numbered>(new Numbered{0, round}));
    queue.Stop();
    ASSERT_EQ(1u, collector.seen.size()) << "round " << round;
    // A stopped queue starts again.
    ASSERT_TRUE(queue.Start());
    queue.Post(std::unique_ptr<Numbered>(new Numbered{1, round}));
    queue.Stop();
    ASSERT_EQ(2u, collector.seen.size()) << "round " << round;
  }
}

TEST(NotificationQueue, AHandlerMayPostAndStopFromItsOwnThread) {
  Collector collector;
  NotificationQueue<Numbered>* queue = nullptr;  // written before the worker starts, never after
  auto* made = new NotificationQueue<Numbered>([&](Numbered& m) {
    collector.Take(m);
    if (m.serial < 3) queue->Post(std::unique_ptr<Numbered>(new Numbered{0, m.serial + 1}));
    if (m.serial == 3) queue->Stop();  // does not wait for itself
    if (m.serial == 3) queue->Post(std::unique_ptr<Numbered>(new Numbered{0, 4}));
  });
  queue = made;
  ASSERT_TRUE(queue->Start());
  queue->Post(std::unique_ptr<Numbered>(new Numbered{0, 0}));
  collector.WaitFor(4);
  delete made;  // waits for the worker, which ended after the stop
  // What the handler posted after its Stop is handled by the last round.
  EXPECT_EQ(5u, collector.seen.size());
}

// 0 when, with no thread to be had, Start answered false and what was posted
// stayed queued.
int QueueWithoutThreads() {
  if (!testsupport::ForbidNewThreads()) return 2;
  int handled = 0;
  NotificationQueue<Numbered> queue([&](Numbered&) { ++handled; });
  const bool started = queue.Start();
  queue.Post(std::unique_ptr<Numbered>(new Numbered{0, 0}));
  queue.Stop();
  return !started && !queue.IsRunning() && handled == 0 ? 0 : 1;
}

TEST(NotificationQueueDeathTest, StartAnswersFalseWhenItsThreadCannotBeStarted) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(_exit(QueueWithoutThreads()), ::testing::ExitedWithCode(0), "");
}

class ModuleCacheTest : public coretest::BoundCoreTest {
 protected:
  void SetUp() override {
    BoundCoreTest::SetUp();
    ASSERT_TRUE(QorClient::GetLibrary(&library));
    cache.Refresh(library);
  }
  void TearDown() override {
    cache.ReleaseInstances();
    if (library) library->Release();
    BoundCoreTest::TearDown();
  }
  IQorObject* Get(const char* module, const char* key) {
    IQorObject* out = nullptr;
    EXPECT_EQ(kOk, cache.GetModule(Wide(module), Wide(key), nullptr, &out));
    return out;
  }
  IQorLibrary* library = nullptr;
  ModuleCache cache;
};

class ListChanges final : public IModuleListListener {
 public:
  void OnModuleListChanged() override { ++refreshes; }
  int refreshes = 0;
};

TEST_F(ModuleCacheTest, ListsTheModulesOfTheFourCategories) {
  StringArray<unsigned short> names;
  ASSERT_EQ(kOk, cache.GetModuleNames(&names));
  std::vector<std::string> got;
  for (const auto& n : names) got.push_back(Narrow(n));
  // Decoders, endpoints, stream readers, writers, in that order.
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ("decoder", got.front());
  EXPECT_EQ("writer", got.back());
  EXPECT_NE(got.end(), std::find(got.begin(), got.end(), "endpoint"));
  EXPECT_NE(got.end(), std::find(got.begin(), got.end(), "reader"));
  ListChanges listener;
  ASSERT_EQ(kOk, cache.SetListener(&listener, true));
  EXPECT_EQ(kErrAlreadyExists, cache.SetListener(&listener, true));
  cache.Refresh(library);
  EXPECT_EQ(1, listener.refreshes);
  ASSERT_EQ(kOk, cache.SetListener(&listener, false));
  EXPECT_EQ(kErrNotFound, cache.SetListener(&listener, false));
  IQorObject* out = nullptr;
  EXPECT_EQ(kErrNotFound, cache.GetModule(Wide("no such module"), Wide("p"), nullptr, &out));
}

TEST_F(ModuleCacheTest, AnInstanceUnusedForMoreThanFiveSecondsGoesAtTheNextTick) {
  // Started just below the clock's wrap, so the expiry crosses it.
  testsupport::ScopedManualClock clock(0xFFFFF000u);
  IQorObject* first = Get("DECODER", "default");
  ASSERT_NE(nullptr, first);
  IQorObject* again = Get("decoder", "DEFAULT");
  EXPECT_EQ(first, again);  // one instance per module and key
  again->Release();
  clock.Advance(200);
  IQorObject* otherKey = Get("decoder", "second");
  EXPECT_NE(first, otherKey);
  otherKey->Release();
  EXPECT_EQ(2, cache.InstanceCount());

  // "default" was last used 5.1 s ago, "second" 4.9 s ago.
  clock.Advance(4900);
  cache.ExpireUnused();
  EXPECT_EQ(1, cache.InstanceCount());
  again = Get("decoder", "second");
  EXPECT_EQ(otherKey, again);
  again->Release();

  // The next request makes a new instance (first is still held here, so the
  // new one cannot take its address).
  IQorObject* fresh = Get("decoder", "default");
  EXPECT_NE(first, fresh);
  fresh->Release();
  first->Release();
}

TEST_F(ModuleCacheTest, ThePlayerManagersTickTrimsTheCache) {
  testsupport::ScopedManualClock clock;
  // A stand-in for the core's count; no player is made here.
  coretest::UncountedCore core;
  PlayerManager players(&core, nullptr);
  IQorObject* module = nullptr;
  ASSERT_EQ(kOk, players.GetModule(Wide("decoder"), Wide("default"), nullptr, &module));
  module->Release();
  EXPECT_EQ(1, players.Modules().InstanceCount());
  clock.Advance(4900);
  players.TickClient()->Tick();
  EXPECT_EQ(1, players.Modules().InstanceCount());
  clock.Advance(200);
  players.TickClient()->Tick();
  EXPECT_EQ(0, players.Modules().InstanceCount());
}

}  // namespace
