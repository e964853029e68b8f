#include "core/playlist/PlaylistRandom.h"

#include <atomic>

#include "platform/MilliClock.h"

namespace {

constexpr uint32_t kWeylStep = 0x9E3779B9u;

// The state pair in one word: w in the high half, s in the low half.
std::atomic<uint64_t> g_state{0};

constexpr uint64_t Advance(uint64_t state) {
  uint32_t w = static_cast<uint32_t>(state >> 32) + kWeylStep;
  uint32_t s = PlaylistRandom::Scramble(static_cast<uint32_t>(state)) ^ w;
  return (static_cast<uint64_t>(w) << 32) | s;
}

// The finaliser: each output bit depends on every bit of s.
constexpr uint32_t Draw(uint64_t state) {
  uint32_t h = static_cast<uint32_t>(state);
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

}  // namespace

uint32_t PlaylistRandom::Step() {
  uint64_t state = g_state.load(std::memory_order_relaxed);
  uint64_t next = Advance(state);
  while (!g_state.compare_exchange_weak(state, next, std::memory_order_relaxed)) next = Advance(state);
  return Draw(next);
}

void PlaylistRandom::Seed(uint32_t value) {
  g_state.store(value, std::memory_order_relaxed);
  for (int i = 0; i < 3; ++i) Step();
}

void PlaylistRandom::SeedFromClock() { Seed(platform::MilliClockNow()); }

uint32_t PlaylistRandom::Below(uint32_t k) { return static_cast<uint32_t>((static_cast<uint64_t>(k) * Step()) >> 32); }
