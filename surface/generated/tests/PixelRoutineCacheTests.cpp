// The caches of generated routines with a generator of plain returns: one generation per key, the
// mode bits in the key, blocks by whole kilobytes, the most recently used first, at most 128 of them,
// and a block that falls off the list while a routine of it is held.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "surface/generated/PixelRoutineCache.h"

namespace {

std::atomic<int> g_calls{0};
std::atomic<size_t> g_length{64};
std::atomic<bool> g_refuse{false};

// A routine of g_length bytes that returns at once (0xC3 is ret).
uint8_t* Returns(uint32_t, uint32_t, size_t* length) {
  ++g_calls;
  if (g_refuse) return nullptr;
  const size_t n = g_length;
  uint8_t* code = static_cast<uint8_t*>(std::malloc(n));
  std::memset(code, 0xC3, n);
  *length = n;
  return code;
}

void RunRoutine(const RoutineUse& use) { use.As<void (*)()>()(); }

class RoutineCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = 0;
    g_length = 64;
    g_refuse = false;
  }
  PixelRoutineCache cache{"test", &Returns};
};

TEST_F(RoutineCacheTest, OneGenerationPerKeyAndTheModeBitsInTheKey) {
  const void* first = cache.Acquire(0x1234000F, 0x4000000).Code();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, cache.Acquire(0x1234000F, 0x4000000).Code());
  EXPECT_EQ(1, g_calls);
  const void* mmx = cache.Acquire(0x1234000F, 0x8000000).Code();
  const void* sse = cache.Acquire(0x1234000F, 0xC000000).Code();
  EXPECT_EQ(3, g_calls);
  EXPECT_NE(first, mmx);
  EXPECT_NE(mmx, sse);
  // Packed into the one block at 16-byte offsets, and run from there.
  EXPECT_EQ(1u, cache.BlockBases().size());
  EXPECT_EQ(static_cast<const uint8_t*>(first) + 64, mmx);
  EXPECT_EQ(static_cast<const uint8_t*>(first) + 128, sse);
  RunRoutine(cache.Acquire(0x1234000F, 0xC000000));
}

// A block is written only while none of its routines is held: a new routine then goes elsewhere.
TEST_F(RoutineCacheTest, ABlockInUseTakesNoNewRoutine) {
  RoutineUse held = cache.Acquire(1, 0);
  RoutineUse other = cache.Acquire(2, 0);
  EXPECT_EQ(2u, cache.BlockBases().size());
  EXPECT_EQ(other.Code(), cache.BlockBases().front());
  RunRoutine(held);
  RunRoutine(other);
  held.Release();
  other.Release();
  // Both released: the front block takes the next routine, behind the second.
  const void* third = cache.Acquire(3, 0).Code();
  EXPECT_EQ(static_cast<const uint8_t*>(cache.Acquire(2, 0).Code()) + 64, third);
}

// A routine longer than the room of every block gets a block of its own (whole kilobytes) at the
// front; a short one goes to the first block from the front with room.
TEST_F(RoutineCacheTest, BlocksByWholeKilobytes) {
  g_length = 1000;
  RoutineUse big = cache.Acquire(1, 0);
  g_length = 100;
  const void* second = nullptr;
  {
    RoutineUse b = cache.Acquire(2, 0);
    second = b.Code();
  }
  std::vector<const void*> bases = cache.BlockBases();
  ASSERT_EQ(2u, bases.size());
  EXPECT_EQ(second, bases[0]);
  g_length = 20;
  EXPECT_EQ(static_cast<const uint8_t*>(second) + 112, cache.Acquire(3, 0).Code());
  g_length = 3000;
  RoutineUse huge = cache.Acquire(4, 0);
  RunRoutine(huge);
  bases = cache.BlockBases();
  ASSERT_EQ(3u, bases.size());
  EXPECT_EQ(huge.Code(), bases[0]);
  const void* hugeCode = huge.Code();
  huge.Release();
  g_length = 60;  // fits the 3 KB block's rest
  EXPECT_EQ(static_cast<const uint8_t*>(hugeCode) + 3008, cache.Acquire(5, 0).Code());
}

// Each routine fills a block: the 129th block drops the least recently used, and a hit moves its
// block to the front.
TEST_F(RoutineCacheTest, TheLeastRecentlyUsedBlockGoes) {
  g_length = 1024;
  std::vector<const void*> code;
  for (uint32_t k = 0; k < PixelRoutineCache::kMaxBlocks; ++k) code.push_back(cache.Acquire(k, 0).Code());
  ASSERT_EQ(PixelRoutineCache::kMaxBlocks, cache.BlockBases().size());
  EXPECT_EQ(code[0], cache.BlockBases().back());
  EXPECT_EQ(code[0], cache.Acquire(0, 0).Code());  // a hit in the back block
  EXPECT_EQ(code[0], cache.BlockBases().front());
  EXPECT_EQ(code[1], cache.BlockBases().back());
  const int before = g_calls;
  cache.Acquire(1000, 0);  // the 129th block: key 1's goes
  EXPECT_EQ(PixelRoutineCache::kMaxBlocks, cache.BlockBases().size());
  EXPECT_EQ(code[2], cache.BlockBases().back());
  EXPECT_EQ(code[0], cache.Acquire(0, 0).Code());
  EXPECT_EQ(before + 1, g_calls);
  cache.Acquire(1, 0);  // made again
  EXPECT_EQ(before + 2, g_calls);
}

// A block that falls off the list while a drawing holds one of its routines stays mapped and
// executable until the use ends; the next lookup frees it.
TEST_F(RoutineCacheTest, AHeldBlockOutlivesItsPlaceInTheList) {
  g_length = 1024;
  RoutineUse held = cache.Acquire(0, 0);
  for (uint32_t k = 1; k <= PixelRoutineCache::kMaxBlocks; ++k) cache.Acquire(k, 0);
  EXPECT_EQ(1u, cache.RetiredBlocks());
  RunRoutine(held);
  held.Release();
  cache.Acquire(1, 0);
  EXPECT_EQ(0u, cache.RetiredBlocks());
}

// A pair the generator cannot build answers no routine (the caller draws portably) and is asked
// again next time.
TEST_F(RoutineCacheTest, AGeneratorThatCannotBuildAnswersNoRoutine) {
  g_refuse = true;
  EXPECT_FALSE(cache.Acquire(7, 7));
  g_refuse = false;
  RoutineUse use = cache.Acquire(7, 7);
  ASSERT_TRUE(use);
  RunRoutine(use);
  EXPECT_EQ(2, g_calls);
}

// Routines are added to a block (made writable for the copy) only while none of its routines runs:
// threads that run routines of the first block while others add keys never fault.
TEST_F(RoutineCacheTest, RoutinesRunWhileOthersAreAdded) {
  g_length = 48;
  std::atomic<bool> stop{false};
  std::vector<std::thread> runners;
  for (int t = 0; t < 3; ++t) {
    runners.emplace_back([&, t] {
      for (uint32_t i = 0; !stop; ++i) {
        RoutineUse use = cache.Acquire(static_cast<uint32_t>(t), i % 4);
        if (use) RunRoutine(use);
      }
    });
  }
  for (uint32_t k = 100; k < 3000; ++k) cache.Acquire(k, 1);
  stop = true;
  for (std::thread& t : runners) t.join();
  EXPECT_LE(cache.BlockBases().size(), PixelRoutineCache::kMaxBlocks);
}

}  // namespace
