// PlaylistRandom: the pseudo-random generator that every playlist of the
// library and the player manager's temporary names share.
//
// Its state is a pair: s, stepped by
//   k = s mod 32,
//   F(s) = ((s << k) - (s >> ((39 - k) mod 32))) XOR (s * 0x56938737 + 0x37374261)
// in unsigned 32-bit arithmetic, and a Weyl sequence w that grows by
// 0x9E3779B9 each step and is mixed into s: s' = F(s) XOR w'. F alone falls
// into a cycle of about ten thousand states within a hundred thousand steps
// from any seed (9,715 or 12,324 states), which no shuffle can be uniform
// over; w makes the period at least 2^32 steps. A draw is s' passed through
// a 32-bit finaliser (xor-shift and multiply rounds), so its bits are evenly
// spread.
//
//   Step:    advances the state; answers the draw.
//   Seed:    s = value, w = 0, then three Steps.
//   Below:   the high 32 bits of the 64-bit product k * Step(), a number in
//            [0, k).
//   Between: a + Below(b - a + 1).
//
// Threading: any thread; the shared state is stepped atomically (each Step
// moves it from one value to the next exactly once), so two threads never
// draw the same state. Nothing depends on the sequence beyond its spread.
#pragma once

#include <cstdint>

class PlaylistRandom {
 public:
  // F of the header, alone.
  static constexpr uint32_t Scramble(uint32_t s) {
    uint32_t k = s % 32;
    return ((s << k) - (s >> ((39 - k) % 32))) ^ (s * 0x56938737u + 0x37374261u);
  }
  static uint32_t Step();
  static void Seed(uint32_t value);
  // Seeds from the millisecond clock (every playlist does when it is made).
  static void SeedFromClock();
  static uint32_t Below(uint32_t k);
  static uint32_t Between(uint32_t a, uint32_t b) { return a + Below(b - a + 1); }
};
