// Threads: start, join, exit code, the waitable handle, priorities.

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>

#include <gtest/gtest.h>

#include "platform/Event.h"
#include "platform/Thread.h"
#include "platform/Wait.h"
#include "testsupport/TestSupport.h"

using namespace platform;

namespace {

int NiceOfThread(uint32_t tid) { return getpriority(PRIO_PROCESS, static_cast<id_t>(tid)); }

struct Gate {
  Event go{EventReset::Manual};
  Event entered{EventReset::Manual};  // set once proc has recorded what it sees
  std::atomic<uint32_t> seenId{0};
  std::atomic<int> seenNice{0};
  std::atomic<bool> finished{false};
};

unsigned WaitForGo(void* arg) {
  Gate* gate = static_cast<Gate*>(arg);
  gate->seenId = CurrentThreadId();
  gate->seenNice = NiceOfThread(CurrentThreadId());
  gate->entered.Set();
  gate->go.Wait(kInfinite);
  SleepMs(20);  // a handle that did not wait for the end would be gone before this is over
  gate->finished = true;
  return 7;
}

// The rule for a priority change: lowering is always permitted, so it lands exactly; a raise lands
// somewhere between the target and where the thread was, depending on privilege.
void ExpectNice(int nice, int target, int before) {
  if (target >= before) {
    EXPECT_EQ(nice, target);
  } else {
    EXPECT_GE(nice, target);
    EXPECT_LE(nice, before);
  }
}

}  // namespace

TEST(Thread, StartJoinAndExitCode) {
  Gate gate;
  auto thread = Thread::Start(&WaitForGo, &gate);
  ASSERT_NE(thread, nullptr);
  const uint32_t id = thread->Id();  // valid as soon as Start returns
  EXPECT_NE(id, 0u);
  ASSERT_TRUE(gate.entered.Wait(kInfinite));
  EXPECT_EQ(id, gate.seenId.load());
  EXPECT_NE(thread->Id(), CurrentThreadId());
  EXPECT_FALSE(thread->HasEnded());
  EXPECT_EQ(thread->ExitCode(), kStillActive);
  EXPECT_FALSE(thread->Join(0));
  EXPECT_FALSE(WaitOne(*thread, 10));

  gate.go.Set();
  EXPECT_TRUE(thread->Join());
  EXPECT_TRUE(gate.finished);
  EXPECT_TRUE(thread->HasEnded());
  EXPECT_EQ(thread->ExitCode(), 7u);
  EXPECT_TRUE(WaitOne(*thread, 0));  // the handle stays signalled
  EXPECT_TRUE(thread->Join(0));      // joining again is harmless
}

TEST(Thread, HandleWaitsAlongsideEvents) {
  Gate gate;
  Event never(EventReset::Auto);
  auto thread = Thread::Start(&WaitForGo, &gate);
  ASSERT_NE(thread, nullptr);
  Waitable* handles[] = {&never, thread.get()};
  EXPECT_EQ(WaitAny(handles, 2, 0), kWaitTimeout);
  gate.go.Set();
  EXPECT_EQ(WaitAny(handles, 2, kInfinite), 1);
  EXPECT_TRUE(thread->HasEnded());
  EXPECT_EQ(thread->ExitCode(), 7u);  // seen by whoever the handle woke
}

TEST(Thread, DestructorWaitsForTheEnd) {
  Gate gate;
  auto thread = Thread::Start(&WaitForGo, &gate);
  ASSERT_NE(thread, nullptr);
  gate.go.Set();
  thread.reset();
  EXPECT_TRUE(gate.finished);
}

TEST(Thread, ThreadMayDestroyItsOwnHandle) {
  struct Own {
    std::unique_ptr<Thread> self;
    Event handedOver{EventReset::Manual};
    Event done{EventReset::Auto};  // auto-reset: the wake reads it, which ThreadSanitizer can follow
  } own;
  auto proc = [](void* arg) -> unsigned {
    Own* o = static_cast<Own*>(arg);
    o->handedOver.Wait(kInfinite);
    o->self.reset();  // detaches instead of joining itself
    o->done.Set();
    return 0;
  };
  own.self = Thread::Start(proc, &own);
  ASSERT_NE(own.self, nullptr);
  own.handedOver.Set();
  // The detached thread touches nothing of `own` after Set, and signals its end into a descriptor of
  // its own: the stack may go now.
  EXPECT_TRUE(own.done.Wait(kInfinite));
  EXPECT_EQ(own.self, nullptr);
}

TEST(Thread, StartRefusesNullProc) { EXPECT_EQ(Thread::Start(nullptr, nullptr), nullptr); }

// 0 when Start, with no thread to be had, answered null (and gave back what
// it had made).
int StartWithoutThreads() {
  if (!testsupport::ForbidNewThreads()) return 2;
  return Thread::Start(&WaitForGo, nullptr) == nullptr ? 0 : 1;
}

TEST(ThreadDeathTest, StartAnswersNullWhenNoThreadCanBeMade) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(_exit(StartWithoutThreads()), ::testing::ExitedWithCode(0), "");
}

TEST(Thread, StartsAtTheRequestedNiceValue) {
  if (NiceOfThread(CurrentThreadId()) != 0) GTEST_SKIP() << "the tests run under nice";
  struct Case {
    ThreadPriority prio;
    int target;
  };
  const Case cases[] = {
      {ThreadPriority::Lowest, 10},      {ThreadPriority::BelowNormal, 5}, {ThreadPriority::Normal, 0},
      {ThreadPriority::AboveNormal, -5}, {ThreadPriority::Highest, -10},   {ThreadPriority::TimeCritical, -20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Gate gate;
    auto thread = Thread::Start(&WaitForGo, &gate, c.prio);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(gate.entered.Wait(kInfinite));
    ExpectNice(gate.seenNice, c.target, 0);  // already so when proc began
    gate.go.Set();
    thread->Join();
  }
}

TEST(Thread, SetPriorityOfARunningThread) {
  if (NiceOfThread(CurrentThreadId()) != 0) GTEST_SKIP() << "the tests run under nice";
  Gate gate;
  auto thread = Thread::Start(&WaitForGo, &gate, ThreadPriority::Normal);
  ASSERT_NE(thread, nullptr);
  const uint32_t tid = thread->Id();

  EXPECT_TRUE(thread->SetPriority(ThreadPriority::BelowNormal));
  EXPECT_EQ(NiceOfThread(tid), 5);
  EXPECT_TRUE(thread->SetPriority(ThreadPriority::Lowest));
  EXPECT_EQ(NiceOfThread(tid), 10);
  EXPECT_TRUE(thread->SetPriority(ThreadPriority::Highest));  // a refused raise is no error
  ExpectNice(NiceOfThread(tid), -10, 10);

  // Real-time scheduling when permitted, else the highest nice value permitted.
  int beforeCritical = NiceOfThread(tid);
  EXPECT_TRUE(thread->SetPriority(ThreadPriority::TimeCritical, true));
  int policy = sched_getscheduler(static_cast<pid_t>(tid)) & ~SCHED_RESET_ON_FORK;
  if (policy != SCHED_FIFO) {
    EXPECT_EQ(policy, SCHED_OTHER);
    ExpectNice(NiceOfThread(tid), -20, beforeCritical);
  }
  // Any other level leaves the real-time class again.
  int before = NiceOfThread(tid);
  EXPECT_TRUE(thread->SetPriority(ThreadPriority::Normal, true));
  EXPECT_EQ(sched_getscheduler(static_cast<pid_t>(tid)), SCHED_OTHER);
  ExpectNice(NiceOfThread(tid), 0, before);

  gate.go.Set();
  thread->Join();
  EXPECT_FALSE(thread->SetPriority(ThreadPriority::Normal));  // ended
}

TEST(Thread, SetCurrentThreadPriority) {
  Gate gate;
  auto proc = [](void* arg) -> unsigned {
    Gate* g = static_cast<Gate*>(arg);
    bool ok = SetCurrentThreadPriority(ThreadPriority::BelowNormal);
    g->seenNice = NiceOfThread(CurrentThreadId());
    return ok;
  };
  auto thread = Thread::Start(proc, &gate, ThreadPriority::Normal);
  ASSERT_NE(thread, nullptr);
  thread->Join();
  EXPECT_EQ(thread->ExitCode(), 1u);
  EXPECT_EQ(gate.seenNice, 5);
}

// The processor time of a thread grows while it computes, stands still while it waits, and is no
// longer told once the thread has ended.
TEST(Thread, CpuTimeGrowsOnlyWhileTheThreadRuns) {
  struct Work {
    Event spin{EventReset::Manual};
    Event rest{EventReset::Manual};
    Event end{EventReset::Manual};
    std::atomic<bool> resting{false};
  } work;
  auto thread = Thread::Start(
      [](void* arg) -> unsigned {
        auto* w = static_cast<Work*>(arg);
        w->spin.Wait(kInfinite);
        while (!w->rest.IsSet()) {
        }
        w->resting = true;
        w->end.Wait(kInfinite);
        return 0;
      },
      &work);
  ASSERT_NE(thread, nullptr);
  const int64_t idle = thread->CpuTimeNs();
  ASSERT_GE(idle, 0);
  work.spin.Set();
  SleepMs(100);
  work.rest.Set();
  while (!work.resting) SleepMs(1);
  const int64_t spun = thread->CpuTimeNs();
  EXPECT_GT(spun - idle, 20 * 1000 * 1000);  // most of 100 ms, whatever else the machine does
  SleepMs(100);
  EXPECT_LT(thread->CpuTimeNs() - spun, 2 * 1000 * 1000);
  work.end.Set();
  ASSERT_TRUE(thread->Join());
  EXPECT_EQ(-1, thread->CpuTimeNs());
}
