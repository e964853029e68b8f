// Frame pacing as arithmetic on a clock the test steps: the mean period at the desired rate, the
// budgets the carry makes, sleeps that overrun, passes that take longer than their frame.
#include <gtest/gtest.h>

#include <vector>

#include "toolkit/window/FramePacer.h"

namespace {

struct PacedRun {
  std::vector<uint32_t> starts;  // when each pass began
  std::vector<int32_t> budgets;
};

// frames passes on a clock from 1000: each takes work ms, each sleep lasts over ms longer than asked.
PacedRun Pace(int32_t rate, int frames, uint32_t work, uint32_t over) {
  FramePacer pacer;
  uint32_t clock = 1000;
  pacer.Reset(clock);
  PacedRun run;
  for (int i = 0; i < frames; ++i) {
    run.budgets.push_back(pacer.Budget(rate));
    pacer.PassBegins();
    run.starts.push_back(clock);
    clock += work;
    if (uint32_t sleep = pacer.PassEnded(clock)) {
      clock += sleep + over;
      pacer.Slept(clock, rate);
    }
  }
  return run;
}

double MeanPeriod(const PacedRun& run) {
  return double(run.starts.back() - run.starts.front()) / double(run.starts.size() - 1);
}

}  // namespace

// However long a pass takes within its frame, and however late the sleeps wake, the mean period
// is the rate's; the budgets keep to whole ms around it.
TEST(FramePacer, TheMeanPeriodIsTheRatesWhateverThePassesAndSleepsTake) {
  struct Case {
    int32_t rate;
    uint32_t work;
    uint32_t over;
    double period;
  };
  const Case cases[] = {
      {60, 0, 0, 1000.0 / 60}, {60, 3, 0, 1000.0 / 60},  {60, 1, 1, 1000.0 / 60},
      {60, 5, 2, 1000.0 / 60}, {24, 10, 1, 1000.0 / 24}, {30, 2, 3, 1000.0 / 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " fps, passes of " << c.work << " ms, sleeps " << c.over
                                    << " ms over");
    const PacedRun run = Pace(c.rate, 181, c.work, c.over);
    EXPECT_NEAR(c.period, MeanPeriod(run), 0.05);
  }
}

TEST(FramePacer, AtSixtyFramesTheBudgetsRunSixteenSeventeenSeventeen) {
  const PacedRun run = Pace(60, 12, 0, 0);
  const std::vector<int32_t> expected = {16, 16, 17, 17, 16, 17, 17, 16, 17, 17, 16, 17};
  EXPECT_EQ(expected, run.budgets);
  // Three frames take 50 ms once the carry has settled.
  EXPECT_EQ(50u, run.starts[5] - run.starts[2]);
}

// A pass that uses its frame up (or all but 2 ms of it) is followed by the next at once, and the
// late frame is not made up by running faster afterwards.
TEST(FramePacer, APassLongerThanItsFrameIsNotMadeUpFor) {
  FramePacer pacer;
  pacer.Reset(0);
  EXPECT_EQ(16, pacer.Budget(60));
  pacer.PassBegins();
  EXPECT_EQ(0u, pacer.PassEnded(40));  // 24 ms late
  EXPECT_EQ(0.0, pacer.Carry());
  EXPECT_EQ(16, pacer.Budget(60));
  pacer.PassBegins();
  EXPECT_EQ(0u, pacer.PassEnded(54));  // 2 ms left: not worth a sleep
  EXPECT_EQ(16, pacer.Budget(60));
  pacer.PassBegins();
  EXPECT_EQ(15u, pacer.PassEnded(57));  // the frame counts from 56 (54 + the 2 ms left)
}
