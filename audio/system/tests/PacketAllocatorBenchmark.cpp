// A million allocate/release pairs through the pool: after the warm-up no
// call reaches the heap. The figure beside ours is the same pairs made
// straight with malloc and free.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "audio/system/PacketAllocator.h"

namespace {

std::atomic<uint64_t> g_newCalls{0};

}  // namespace

// Counts every operator new of the process (the pool's lists would use it
// through TArray's realloc otherwise; the pool's blocks are counted by the
// pool itself).
// GCC does not see that the replaced operator new is malloc, and takes the
// frees below for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  ++g_newCalls;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

static void BM_PoolPairs(benchmark::State& state) {
  PacketAllocator pool;
  AudioPacket* holder = nullptr;
  for (uint32_t n : {1152u, 4608u, 1152u}) {  // warm-up: the sizes in use
    pool.Allocate(&holder, n);
    StorePacket(&holder, nullptr);
  }
  const uint64_t poolBefore = pool.HeapCalls();
  const uint64_t newBefore = g_newCalls.load();
  for (auto _ : state) {
    for (int i = 0; i < 1000000; ++i) {
      pool.Allocate(&holder, (i & 1) ? 1152u : 4608u);
      StorePacket(&holder, nullptr);
    }
  }
  state.counters["pool_heap_calls"] = double(pool.HeapCalls() - poolBefore);
  state.counters["operator_new_calls"] = double(g_newCalls.load() - newBefore);
  if (pool.HeapCalls() != poolBefore) state.SkipWithError("the pool reached the heap after its warm-up");
}
BENCHMARK(BM_PoolPairs)->Unit(benchmark::kMillisecond);

static void BM_MallocPairs(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < 1000000; ++i) {
      void* p = std::malloc(72 + ((i & 1) ? 1152u : 4608u));
      benchmark::DoNotOptimize(p);
      std::free(p);
    }
  }
}
BENCHMARK(BM_MallocPairs)->Unit(benchmark::kMillisecond);
