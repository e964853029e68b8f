#include "core/playlist/PlaylistRandom.h"

#include <atomic>

#include "platform/MilliClock.h"

namespace {

std::atomic<uint32_t> g_state{0};

}  // namespace

uint32_t PlaylistRandom::Step() {
  uint32_t s = g_state.load(std::memory_order_relaxed);
  uint32_t next = StepFrom(s);
  while (!g_state.compare_exchange_weak(s, next, std::memory_order_relaxed)) next = StepFrom(s);
  return next;
}

void PlaylistRandom::Seed(uint32_t value) {
  g_state.store(value, std::memory_order_relaxed);
  for (int i = 0; i < 3; ++i) Step();
}

void PlaylistRandom::SeedFromClock() { Seed(platform::MilliClockNow()); }

uint32_t PlaylistRandom::Below(uint32_t k) { return static_cast<uint32_t>((static_cast<uint64_t>(k) * Step()) >> 32); }

uint32_t PlaylistRandom::State() { return g_state.load(std::memory_order_relaxed); }
