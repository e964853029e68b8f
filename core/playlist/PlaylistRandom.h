// PlaylistRandom: the pseudo-random generator that every playlist of the
// library and the player manager's temporary names share: one unsigned
// 32-bit state.
//
//   Step:    with s the state and k = s mod 32,
//            s' = ((s << k) - (s >> ((39 - k) mod 32))) XOR (s * 0x56938737 + 0x37374261)
//            in unsigned 32-bit arithmetic; s' is the new state and the result.
//   Seed:    state = value, then three Steps.
//   Below:   Step, then the high 32 bits of the 64-bit product k * s', a number
//            in [0, k).
//   Between: a + Below(b - a + 1).
//
// Threading: any thread; the shared state is stepped atomically (each Step
// moves it from one value to the next exactly once), so two threads never
// draw from the same state. Nothing depends on the sequence beyond its
// spread; a test that needs a known sequence uses StepFrom.
#pragma once

#include <cstdint>

class PlaylistRandom {
 public:
  // The step of the formula above, without touching the shared state.
  static constexpr uint32_t StepFrom(uint32_t s) {
    uint32_t k = s % 32;
    return ((s << k) - (s >> ((39 - k) % 32))) ^ (s * 0x56938737u + 0x37374261u);
  }
  static uint32_t Step();
  static void Seed(uint32_t value);
  // Seeds from the millisecond clock (every playlist does when it is made).
  static void SeedFromClock();
  static uint32_t Below(uint32_t k);
  static uint32_t Between(uint32_t a, uint32_t b) { return a + Below(b - a + 1); }
  // The state as it stands (for tests).
  static uint32_t State();
};
