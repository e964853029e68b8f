// The packet pool, in process: recycling by size class, the holder rule,
// copies from a template, and counts that several threads change.
#include "audio/system/PacketAllocator.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "framework/foundation/BasicErrors.h"

namespace {

// Allocates packets of the given sizes and releases them in order, so the
// free list holds them oldest first.
void FillFreeList(PacketAllocator& pool, std::initializer_list<uint32_t> sizes) {
  std::vector<AudioPacket*> held;
  for (uint32_t n : sizes) {
    AudioPacket* p = nullptr;
    ASSERT_EQ(0, pool.Allocate(&p, n));
    held.push_back(p);
  }
  for (AudioPacket* p : held) p->Release();
}

TEST(PacketAllocator, TakesTheNewestFreeBufferBelowTwiceTheRequest) {
  struct Case {
    std::initializer_list<uint32_t> free;
    uint32_t request;
    bool reuses;
    uint32_t capacity;
  } cases[] = {
      {{999, 2000, 1500}, 1000, true, 1500},  // 999 too small, 2000 not below 2n
      {{1200, 1500}, 1000, true, 1500},       // both fit: the newest
      {{1500, 1200}, 1000, true, 1200},
      {{2000}, 1000, false, 1000},
      {{1000}, 1000, true, 1000},
      {{999}, 1000, false, 1000},
      {{}, 0, false, 0},
      {{1}, 0, false, 0},
      {{0, 1}, 0, true, 0},  // empty buffers are a class of their own
  };
  for (const Case& c : cases) {
    PacketAllocator pool;
    FillFreeList(pool, c.free);
    const int before = pool.FreeCount();
    const uint64_t heapBefore = pool.HeapCalls();
    AudioPacket* p = nullptr;
    ASSERT_EQ(0, pool.Allocate(&p, c.request));
    EXPECT_EQ(c.capacity, p->capacity) << "request " << c.request;
    EXPECT_EQ(c.request, p->dataSize);
    EXPECT_EQ(c.reuses ? before - 1 : before, pool.FreeCount());
    EXPECT_EQ(c.reuses ? heapBefore : heapBefore + 1, pool.HeapCalls());
    p->Release();
  }
}

TEST(PacketAllocator, KeepsAtMostSevenOfASizeClass) {
  PacketAllocator pool;
  FillFreeList(pool, {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000});
  EXPECT_EQ(7, pool.FreeCount());
  EXPECT_EQ(8u + 1u, pool.HeapCalls());  // eight made, the eighth freed
  // Another class is kept beside them.
  FillFreeList(pool, {4000});
  EXPECT_EQ(8, pool.FreeCount());
  // Empty packets too, at most seven of them however many are made.
  FillFreeList(pool, {0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(15, pool.FreeCount());
  for (int i = 0; i < 100; ++i) FillFreeList(pool, {0});
  EXPECT_EQ(15, pool.FreeCount());
}

TEST(PacketAllocator, FreshHeaderAndHolderRule) {
  PacketAllocator pool;
  AudioPacket* holder = nullptr;
  ASSERT_EQ(0, pool.Allocate(&holder, 64));
  AudioPacket* first = holder;
  EXPECT_EQ(1, first->refs.Value());
  EXPECT_EQ(reinterpret_cast<uint8_t*>(first) + sizeof(AudioPacket), first->data);
  EXPECT_EQ(-1.0, first->start);
  EXPECT_EQ(-1.0, first->length);
  EXPECT_EQ(nullptr, first->format);
  EXPECT_EQ(0u, first->flags | first->streamId | first->instanceId);
  first->flags = kPacketLast;
  // Storing a new packet releases the one held: it goes back to the pool.
  ASSERT_EQ(0, pool.Allocate(&holder, 64));
  EXPECT_EQ(1, pool.FreeCount());
  StorePacket(&holder, nullptr);
  EXPECT_EQ(nullptr, holder);
  EXPECT_EQ(2, pool.FreeCount());
  ASSERT_EQ(0, pool.Allocate(&holder, 64));
  EXPECT_EQ(0u, holder->flags);  // a reused header starts clean
  StorePacket(&holder, nullptr);
  EXPECT_EQ(kErrInvalidParameter, pool.Allocate(nullptr, 1));
}

TEST(PacketAllocator, AllocateLikeCopiesTheTemplate) {
  PacketAllocator pool;
  AudioFormat* format = AudioFormat::CreatePcm(44100, 2, 16);
  AudioPacket* model = nullptr;
  ASSERT_EQ(0, pool.Allocate(&model, 16));
  model->flags = kPacketFirst | kPacketAfterSeek;
  model->streamId = 3;
  model->instanceId = 4;
  model->start = 1.0 / 3.0;
  model->length = 12345.678901234;
  StoreFormat(&model->format, format);
  EXPECT_EQ(2, format->RefCount());
  AudioPacket* copy = nullptr;
  ASSERT_EQ(0, pool.AllocateLike(&copy, 32, model));
  EXPECT_EQ(model->flags, copy->flags);
  EXPECT_EQ(3u, copy->streamId);
  EXPECT_EQ(4u, copy->instanceId);
  EXPECT_EQ(model->start, copy->start);
  EXPECT_EQ(model->length, copy->length);
  EXPECT_EQ(format, copy->format);
  EXPECT_EQ(3, format->RefCount());
  StorePacket(&copy, nullptr);
  StorePacket(&model, nullptr);
  EXPECT_EQ(1, format->RefCount());  // released as the packets went back
  format->Release();
}

// Packets pass between threads (playback thread, listeners, taps): counts
// taken and dropped on several threads at once balance out.
TEST(PacketAllocator, CountsHoldAcrossThreads) {
  PacketAllocator pool;
  AudioPacket* p = nullptr;
  ASSERT_EQ(0, pool.Allocate(&p, 100));
  AudioFormat* format = AudioFormat::CreatePcm(8000, 1, 8);
  StoreFormat(&p->format, format);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        p->AddRef();
        format->AddRef();
        AudioPacket* mine = nullptr;
        pool.Allocate(&mine, 100 + uint32_t(i % 50));
        StorePacket(&mine, nullptr);
        format->Release();
        p->Release();
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(1, p->refs.Value());
  EXPECT_EQ(2, format->RefCount());
  StorePacket(&p, nullptr);
  EXPECT_EQ(1, format->RefCount());
  format->Release();
}

}  // namespace
