#include "framework/foundation/ThreadMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(ThreadMap, ValuePerThread) {
  ThreadMap map;
  int a = 1, b = 2;
  EXPECT_EQ(nullptr, map.Get());
  map.Set(&a);
  std::thread([&] {
    EXPECT_EQ(nullptr, map.Get());
    map.Set(&b);
    EXPECT_EQ(&b, map.Get());
  }).join();
  EXPECT_EQ(&a, map.Get());
  TArray<void*> all;
  map.Collect(all);
  EXPECT_EQ(2, all.Count());
  map.Clear();
  EXPECT_EQ(nullptr, map.Get());
}

// Lookups on several threads while another clears: no lookup may touch a
// node that is being deleted (the sanitizers watch this).
TEST(ThreadMap, LookupsNeverRaceWithClear) {
  ThreadMap map;
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      int mine = 0;
      while (!stop) {
        map.Set(&mine);
        void* v = map.Get();
        EXPECT_TRUE(v == nullptr || v == &mine);
      }
    });
  }
  for (int i = 0; i < 2000; ++i) map.Clear();
  stop = true;
  for (auto& r : readers) r.join();
}

}  // namespace
