// Benchmarks that set our work beside a reference's: both run by turns within every iteration of
// the benchmark's loop, so the machine's noise falls on both alike; each one's seconds in all.
#pragma once

#include <chrono>

namespace testsupport {

struct TurnSeconds {
  double ours = 0;
  double theirs = 0;
};

template <class State, class Ours, class Theirs>
TurnSeconds TimeByTurns(State& state, Ours ours, Theirs theirs) {
  using Clock = std::chrono::steady_clock;
  TurnSeconds seconds;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    ours();
    const Clock::time_point t1 = Clock::now();
    theirs();
    const Clock::time_point t2 = Clock::now();
    seconds.ours += std::chrono::duration<double>(t1 - t0).count();
    seconds.theirs += std::chrono::duration<double>(t2 - t1).count();
  }
  return seconds;
}

}  // namespace testsupport
