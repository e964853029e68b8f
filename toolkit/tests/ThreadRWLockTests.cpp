// The thread-keyed reader/writer lock: holds nest per thread, readers share, a writer excludes, and
// a waiting writer is not starved by readers that come after it. Every wait of these scenarios is
// bounded: a thread that never gets in fails the test instead of stopping the run.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

#include "platform/ThreadRWLock.h"
#include "platform/Time.h"
#include "testsupport/Bounded.h"

using platform::RwMode;
using platform::ThreadRWLock;
using testsupport::FinishOrAbort;
using testsupport::WaitUntil;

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
  EXPECT_TRUE(lock.Lock(RwMode::Write));
  lock.Unlock(RwMode::Write);
  lock.Unlock(RwMode::Read);
  EXPECT_FALSE(lock.HeldByCaller());
}

TEST(ThreadRWLock, ReadersShareWritersExclude) {
  ThreadRWLock lock;
  std::atomic<int> inside{0}, writers{0};
  std::atomic<bool> overlap{false};
  std::vector<std::future<void>> threads;
  for (int t = 0; t < 6; ++t) {
    threads.push_back(std::async(std::launch::async, [&, t] {
      for (int i = 0; i < 200; ++i) {
        bool write = (t + i) % 5 == 0;
        lock.Lock(write ? RwMode::Write : RwMode::Read);
        int now = ++inside;
        if (write) ++writers;
        if (write && now != 1) overlap = true;
        if (!write && writers.load() != 0) overlap = true;
        if (write) --writers;
        --inside;
        lock.Unlock(write ? RwMode::Write : RwMode::Read);
      }
    }));
  }
  for (auto& t : threads) FinishOrAbort(t, "a reader or writer");
  EXPECT_FALSE(overlap);
}

// A writer waits for every hold; a reader that arrives while the writer waits queues behind it.
TEST(ThreadRWLock, WaitingWriterGoesBeforeLaterReaders) {
  ThreadRWLock lock;
  std::vector<int> order;
  std::mutex orderLock;
  auto record = [&](int who) {
    std::lock_guard<std::mutex> g(orderLock);
    order.push_back(who);
  };
  lock.Lock(RwMode::Read);
  auto writer = std::async(std::launch::async, [&] {
    lock.Lock(RwMode::Write);
    record(1);
    lock.Unlock(RwMode::Write);
  });
  ASSERT_TRUE(WaitUntil([&] { return lock.WaitingCount() == 1; }));
  auto reader = std::async(std::launch::async, [&] {
    lock.Lock(RwMode::Read);
    record(2);
    lock.Unlock(RwMode::Read);
  });
  ASSERT_TRUE(WaitUntil([&] { return lock.WaitingCount() == 2; }));  // queued, although only a reader holds
  lock.Unlock(RwMode::Read);
  FinishOrAbort(writer, "the writer");
  FinishOrAbort(reader, "the reader");
  EXPECT_EQ((std::vector<int>{1, 2}), order);
}

// A reader that asks to write while another thread reads too is refused at once: two such readers
// would wait for each other for ever. Alone, it becomes a writer.
TEST(ThreadRWLock, UpgradeWhileOthersReadIsRefused) {
  ThreadRWLock lock;
  std::promise<void> release;
  std::atomic<bool> reading{false};
  auto other = std::async(std::launch::async, [&] {
    lock.Lock(RwMode::Read);
    reading = true;
    release.get_future().wait();
    lock.Unlock(RwMode::Read);
  });
  ASSERT_TRUE(WaitUntil([&] { return reading.load(); }));
  ASSERT_TRUE(lock.Lock(RwMode::Read));
  EXPECT_FALSE(lock.Lock(RwMode::Write));
  EXPECT_EQ(0, lock.WaitingCount());  // refused, not queued
  release.set_value();
  FinishOrAbort(other, "the other reader");
  EXPECT_TRUE(lock.Lock(RwMode::Write));  // the only holder now
  lock.Unlock(RwMode::Write);
  lock.Unlock(RwMode::Read);
  EXPECT_FALSE(lock.HeldByCaller());
}

// Two nested holds of one thread need two unlocks before a waiting writer gets in.
TEST(ThreadRWLock, NestedHoldsKeepAWriterWaiting) {
  ThreadRWLock lock;
  std::atomic<bool> written{false};
  lock.Lock(RwMode::Read);
  lock.Lock(RwMode::Read);
  auto writer = std::async(std::launch::async, [&] {
    EXPECT_TRUE(lock.Lock(RwMode::Write));
    written = true;
    lock.Unlock(RwMode::Write);
  });
  ASSERT_TRUE(WaitUntil([&] { return lock.WaitingCount() == 1; }));
  lock.Unlock(RwMode::Read);
  platform::SleepMs(20);
  EXPECT_FALSE(written);  // one hold is left
  EXPECT_EQ(1, lock.WaitingCount());
  lock.Unlock(RwMode::Read);
  FinishOrAbort(writer, "the writer");
  EXPECT_TRUE(written);
}
