// FramePacer: how a window's thread keeps its passes at the desired frame rate without busy
// waiting. Each pass gets a budget of 1000 / rate ms (whole ms) plus the whole part of a carry, which
// keeps the fractions the whole-ms budgets leave out and what the sleeps overran:
//
//   budget = 1000 / rate + trunc(carry), at least 0
//   when the pass (from the frame's start T to its end E) left s = budget - (E - T) ms:
//     s <= 2: no sleep; the carry is dropped and the next frame counts from E + max(s, 0)
//     else:   sleep s ms; the next frame counts from the wake-up, and the carry gains the period
//             the rate asks for less the one the frame took: carry += 1000 / rate - (wake - T)
//
// At 60 frames a second the carry grows by 2/3 a frame and the budgets settle to 16, 17, 17, 16, 17,
// 17, ...: three frames take 50 ms, the mean period is 16.67 ms. A sleep that overruns by d takes d
// off the carry, and so off a budget to come.
//
// Times are ms of the wrapping millisecond clock. Threading: the window thread's own.
#pragma once

#include <cstdint>

class FramePacer {
 public:
  // The loop starts: no carry, the first frame counts from now.
  void Reset(uint32_t now);
  // The budget of the coming pass.
  int32_t Budget(int32_t rate);
  // The pass begins: the frame it belongs to began at the frame start kept so far.
  void PassBegins() { m_passFrame = m_frameStart; }
  // The pass ended at end: how long to sleep (0: no sleep).
  uint32_t PassEnded(uint32_t end);
  // Woke up at now from the sleep PassEnded asked for.
  void Slept(uint32_t now, int32_t rate);

  double Carry() const { return m_carry; }

 private:
  double m_carry = 0;
  uint32_t m_frameStart = 0;  // T
  uint32_t m_passFrame = 0;   // P
  int32_t m_budget = 0;
};
