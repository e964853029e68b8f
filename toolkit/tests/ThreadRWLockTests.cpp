// The thread-keyed reader/writer lock: holds nest per thread, readers share, a writer excludes, and
// a waiting writer is not starved by readers that come after it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/ThreadRWLock.h"
#include "platform/Time.h"

using platform::RwMode;
using platform::ThreadRWLock;

TEST(ThreadRWLock, HoldsNestPerThread) {
  ThreadRWLock lock;
  lock.Lock(RwMode::Write);
  lock.Lock(RwMode::Read);   // a writer may read again
  lock.Lock(RwMode::Write);  // and write again
  EXPECT_TRUE(lock.HeldByCaller());
  lock.Unlock(RwMode::Write);
  lock.Unlock(RwMode::Read);
  lock.Unlock(RwMode::Write);
  EXPECT_FALSE(lock.HeldByCaller());
  lock.Unlock(RwMode::Read);  // holds nothing: ignored
  // A lone reader becomes a writer.
  lock.Lock(RwMode::Read);
  lock.Lock(RwMode::Write);
  lock.Unlock(RwMode::Write);
  lock.Unlock(RwMode::Read);
}

TEST(ThreadRWLock, ReadersShareWritersExclude) {
  ThreadRWLock lock;
  std::atomic<int> inside{0}, most{0}, writers{0};
  std::atomic<bool> overlap{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        bool write = (t + i) % 5 == 0;
        lock.Lock(write ? RwMode::Write : RwMode::Read);
        int now = ++inside;
        if (write) ++writers;
        if (write && now != 1) overlap = true;
        if (!write && writers.load() != 0) overlap = true;
        most = std::max(most.load(), now);
        if (write) --writers;
        --inside;
        lock.Unlock(write ? RwMode::Write : RwMode::Read);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(overlap);
}

TEST(ThreadRWLock, WaitingWriterGoesBeforeLaterReaders) {
  ThreadRWLock lock;
  std::atomic<int> step{0};
  std::vector<int> order;
  std::mutex orderLock;
  lock.Lock(RwMode::Read);
  std::thread writer([&] {
    step = 1;
    lock.Lock(RwMode::Write);
    {
      std::lock_guard<std::mutex> g(orderLock);
      order.push_back(1);
    }
    lock.Unlock(RwMode::Write);
  });
  while (step != 1) platform::SleepMs(1);
  platform::SleepMs(30);  // the writer is queued by now
  std::thread reader([&] {
    lock.Lock(RwMode::Read);
    {
      std::lock_guard<std::mutex> g(orderLock);
      order.push_back(2);
    }
    lock.Unlock(RwMode::Read);
  });
  platform::SleepMs(30);
  lock.Unlock(RwMode::Read);
  writer.join();
  reader.join();
  EXPECT_EQ((std::vector<int>{1, 2}), order);
}

// A reader that asks to write while another thread reads too is refused at once: two such readers
// would wait for each other for ever. Alone, it becomes a writer.
TEST(ThreadRWLock, UpgradeWhileOthersReadIsRefused) {
  ThreadRWLock lock;
  std::atomic<int> stage{0};
  std::thread other([&] {
    lock.Lock(RwMode::Read);
    stage = 1;
    while (stage != 2) platform::SleepMs(1);
    lock.Unlock(RwMode::Read);
    stage = 3;
  });
  while (stage != 1) platform::SleepMs(1);
  ASSERT_TRUE(lock.Lock(RwMode::Read));
  EXPECT_FALSE(lock.Lock(RwMode::Write));
  stage = 2;
  while (stage != 3) platform::SleepMs(1);
  EXPECT_TRUE(lock.Lock(RwMode::Write));  // the only holder now
  lock.Unlock(RwMode::Write);
  lock.Unlock(RwMode::Read);
  other.join();
  EXPECT_FALSE(lock.HeldByCaller());
}

// Two nested holds of one thread need two unlocks before a waiting writer gets in.
TEST(ThreadRWLock, NestedHoldsKeepAWriterWaiting) {
  ThreadRWLock lock;
  std::atomic<bool> written{false};
  lock.Lock(RwMode::Read);
  lock.Lock(RwMode::Read);
  std::thread writer([&] {
    EXPECT_TRUE(lock.Lock(RwMode::Write));
    written = true;
    lock.Unlock(RwMode::Write);
  });
  platform::SleepMs(30);
  lock.Unlock(RwMode::Read);
  platform::SleepMs(30);
  EXPECT_FALSE(written);
  lock.Unlock(RwMode::Read);
  writer.join();
  EXPECT_TRUE(written);
}
