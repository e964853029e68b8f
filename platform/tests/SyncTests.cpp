// Events, the waits, the tick clocks and the in-process locks.

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Event.h"
#include "platform/RecursiveMutex.h"
#include "platform/RwLock.h"
#include "platform/Thread.h"
#include "platform/Time.h"
#include "platform/Wait.h"
#include "platform/tests/PlatformTestHelpers.h"
#include "testsupport/TestSupport.h"

using namespace platform;
using platform_test::OnOtherThread;

namespace {

// Waits without a time limit until cond holds, sleeping per round (the test's own time-out catches a
// condition that never comes).
template <class Cond>
void WaitUntil(Cond cond) {
  while (!cond()) SleepMs(1);
}

}  // namespace

TEST(Time, ClocksAdvanceWithSleep) {
  EXPECT_EQ(PerformanceFrequency(), 1000000000);
  int64_t before = PerformanceCounter();
  uint32_t tickBefore = TickCount();
  SleepMs(30);
  // Lower bounds only: a sleep never ends early, but may end late on a busy machine.
  EXPECT_GE(PerformanceCounter() - before, 30 * 1000000LL);
  EXPECT_GE(static_cast<uint32_t>(TickCount() - tickBefore), 30u);
}

TEST(Event, InitialStateAndTaking) {
  struct Case {
    bool manual, initiallySet, firstWait, secondWait;
  };
  const Case cases[] = {
      {false, false, false, false},
      {false, true, true, false},  // an auto-reset event is taken by the wait that returns
      {true, false, false, false},
      {true, true, true, true},  // a manual-reset event stays set
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "manual " << c.manual << " set " << c.initiallySet);
    Event e(c.manual ? EventReset::Manual : EventReset::Auto, c.initiallySet ? EventStart::Set : EventStart::Unset);
    EXPECT_EQ(e.IsManualReset(), c.manual);
    EXPECT_GE(e.PollFd(), 0);
    EXPECT_EQ(e.IsSet(), c.initiallySet);
    EXPECT_EQ(e.IsSet(), c.initiallySet);  // peeking takes nothing
    EXPECT_EQ(e.Wait(0), c.firstWait);
    EXPECT_EQ(e.Wait(0), c.secondWait);
  }
}

TEST(Event, SetAndResetCycles) {
  Event autoReset(EventReset::Auto);
  autoReset.Set();
  autoReset.Set();  // setting a set event is still one signal
  EXPECT_TRUE(autoReset.Wait(0));
  EXPECT_FALSE(autoReset.Wait(0));
  autoReset.Set();
  autoReset.Reset();
  EXPECT_FALSE(autoReset.Wait(20));

  Event manual(EventReset::Manual);
  manual.Set();
  manual.Set();
  manual.Reset();  // one Reset undoes any number of Sets
  EXPECT_FALSE(manual.IsSet());
  manual.Set();
  EXPECT_TRUE(manual.Wait(kInfinite));
  EXPECT_TRUE(manual.Wait(0));
}

// Each Set of an auto-reset event lets exactly one of several blocked waiters through.
TEST(Event, AutoResetReleasesOneWaiterPerSet) {
  struct Shared {
    Event work{EventReset::Auto};
    Event stop{EventReset::Manual};
    std::atomic<int> released{0};
  } shared;
  auto waiter = [](void* arg) -> unsigned {
    Shared* s = static_cast<Shared*>(arg);
    Waitable* handles[] = {&s->work, &s->stop};
    for (;;) {
      int r = WaitAny(handles, 2, kInfinite);
      if (r != 0) return r == 1 ? 0u : 1u;
      ++s->released;
    }
  };
  std::vector<std::unique_ptr<Thread>> threads;
  for (int i = 0; i < 4; ++i) threads.push_back(Thread::Start(waiter, &shared));

  const int kSets = 20;
  for (int i = 1; i <= kSets; ++i) {
    shared.work.Set();
    WaitUntil([&] { return shared.released >= i; });
  }
  shared.stop.Set();
  for (auto& t : threads) {
    ASSERT_TRUE(t->Join());
    EXPECT_EQ(t->ExitCode(), 0u);
  }
  // A Set that released two waiters would show as one release too many.
  EXPECT_EQ(shared.released, kSets);
  EXPECT_FALSE(shared.work.IsSet());
}

TEST(Event, ManualResetReleasesEveryWaiter) {
  Event gate(EventReset::Manual);
  auto waiter = [](void* arg) -> unsigned { return static_cast<Event*>(arg)->Wait(kInfinite); };
  std::vector<std::unique_ptr<Thread>> threads;
  for (int i = 0; i < 3; ++i) threads.push_back(Thread::Start(waiter, &gate));
  gate.Set();
  for (auto& t : threads) {
    ASSERT_TRUE(t->Join());
    EXPECT_EQ(t->ExitCode(), 1u);
  }
  EXPECT_TRUE(gate.IsSet());
}

TEST(Wait, WaitAnyAnswersTheLowestSignalledIndex) {
  Event a(EventReset::Auto, EventStart::Set), b(EventReset::Auto, EventStart::Set),
      c(EventReset::Manual, EventStart::Set);
  Waitable* handles[] = {&a, &b, &c};
  EXPECT_EQ(WaitAny(handles, 3, 0), 0);  // takes a only
  EXPECT_EQ(WaitAny(handles, 3, 0), 1);
  EXPECT_EQ(WaitAny(handles, 3, 0), 2);
  EXPECT_EQ(WaitAny(handles, 3, 0), 2);  // manual: still set
  c.Reset();
  EXPECT_EQ(WaitAny(handles, 3, 0), kWaitTimeout);
  EXPECT_EQ(WaitAny(handles, 3, 20), kWaitTimeout);

  // A handle set by another thread while the wait blocks.
  auto setter = [](void* arg) -> unsigned {
    static_cast<Event*>(arg)->Set();
    return 0;
  };
  auto thread = Thread::Start(setter, &b);
  EXPECT_EQ(WaitAny(handles, 3, kInfinite), 1);
  thread->Join();
}

TEST(Wait, WaitAllTakesAutoResetHandlesOnlyTogether) {
  Event a(EventReset::Auto, EventStart::Set), b(EventReset::Auto), m(EventReset::Manual, EventStart::Set);
  Waitable* handles[] = {&a, &b, &m};
  EXPECT_EQ(WaitAll(handles, 3, 0), kWaitTimeout);
  EXPECT_EQ(WaitAll(handles, 3, 20), kWaitTimeout);
  EXPECT_TRUE(a.IsSet());  // a wait that failed took nothing
  b.Set();
  EXPECT_EQ(WaitAll(handles, 3, 0), 0);
  EXPECT_FALSE(a.IsSet());
  EXPECT_FALSE(b.IsSet());
  EXPECT_TRUE(m.IsSet());
}

TEST(Wait, WaitAllBlocksUntilTheLastHandleIsSignalled) {
  Event go(EventReset::Auto), ready(EventReset::Auto, EventStart::Set);
  auto worker = [](void* arg) -> unsigned { return static_cast<Event*>(arg)->Wait(kInfinite) ? 5 : 0; };
  auto thread = Thread::Start(worker, &go);
  ASSERT_NE(thread, nullptr);
  Waitable* handles[] = {thread.get(), &ready};
  EXPECT_EQ(WaitAll(handles, 2, 0), kWaitTimeout);
  go.Set();
  EXPECT_EQ(WaitAll(handles, 2, kInfinite), 0);
  EXPECT_EQ(thread->ExitCode(), 5u);
  EXPECT_FALSE(ready.IsSet());
}

namespace {

// A handle that loses its first signal to a rival waiter: the rival takes it and sets it again at once,
// so the handle still looks signalled but the first attempt to take it fails.
class LosesFirstSignal : public Waitable {
 public:
  LosesFirstSignal() : Waitable(EventReset::Auto, EventStart::Set) {}
  bool TryAcquire() override {
    if (!m_lost) {
      m_lost = true;
      return false;
    }
    return Waitable::TryAcquire();
  }

 private:
  bool m_lost = false;
};

}  // namespace

TEST(Wait, WaitAllGivesBackWhatItTookWhenAHandleIsLost) {
  Event a(EventReset::Auto, EventStart::Set);
  LosesFirstSignal contested;
  Waitable* handles[] = {&a, &contested};
  // Without giving a back after the lost attempt, a would stay taken and the retry would time out.
  EXPECT_EQ(WaitAll(handles, 2, 5000), 0);
  EXPECT_FALSE(a.IsSet());
  EXPECT_FALSE(contested.TryAcquire());
}

TEST(Wait, BadArgumentsFail) {
  Event a(EventReset::Auto, EventStart::Set);
  Waitable* one[] = {&a};
  Waitable* withNull[] = {&a, nullptr};
  Waitable* twice[] = {&a, &a};
  std::vector<Waitable*> tooMany(kMaxWaitHandles + 1, &a);
  EXPECT_EQ(WaitAny(nullptr, 1, 0), kWaitFailed);
  EXPECT_EQ(WaitAny(one, 0, 0), kWaitFailed);
  EXPECT_EQ(WaitAny(withNull, 2, 0), kWaitFailed);
  EXPECT_EQ(WaitAny(tooMany.data(), kMaxWaitHandles + 1, 0), kWaitFailed);
  EXPECT_EQ(WaitAll(withNull, 2, 0), kWaitFailed);
  EXPECT_EQ(WaitAll(twice, 2, 0), kWaitFailed);
  EXPECT_TRUE(a.IsSet());  // no failed call took it
}

TEST(Wait, PollWithAbort) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  Event abort(EventReset::Auto);
  EXPECT_EQ(PollWithAbort(pipeFds[0], POLLIN, &abort, 0), kPollTimeout);
  EXPECT_EQ(PollWithAbort(pipeFds[0], POLLIN, &abort, 20), kPollTimeout);
  EXPECT_EQ(PollWithAbort(pipeFds[0], POLLIN, nullptr, 0), kPollTimeout);

  abort.Set();
  EXPECT_EQ(PollWithAbort(pipeFds[0], POLLIN, &abort, kInfinite), kPollAborted);
  EXPECT_TRUE(abort.IsSet());  // looked at, not taken

  ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
  EXPECT_EQ(PollWithAbort(pipeFds[0], POLLIN, &abort, kInfinite), kPollAborted);  // the abort wins
  abort.Reset();
  EXPECT_EQ(PollWithAbort(pipeFds[0], POLLIN, &abort, kInfinite), kPollReady);
  EXPECT_EQ(PollWithAbort(pipeFds[1], POLLOUT, &abort, kInfinite), kPollReady);

  char c;
  ASSERT_EQ(read(pipeFds[0], &c, 1), 1);
  close(pipeFds[1]);  // the reader now sees POLLHUP, which counts as ready
  EXPECT_EQ(PollWithAbort(pipeFds[0], POLLIN, &abort, kInfinite), kPollReady);

  close(pipeFds[0]);
  EXPECT_EQ(PollWithAbort(pipeFds[0], POLLIN, &abort, 0), kPollError);  // closed descriptor
  EXPECT_EQ(PollWithAbort(-1, POLLIN, &abort, 0), kPollError);
}

TEST(RecursiveMutex, HolderReentersOthersWaitForTheLastLeave) {
  RecursiveMutex mutex;
  auto otherThreadGetsIn = [&] {
    return OnOtherThread([&]() -> unsigned {
      if (!mutex.TryEnter()) return 0;
      mutex.Leave();
      return 1;
    });
  };
  mutex.Enter();
  mutex.Enter();
  EXPECT_TRUE(mutex.TryEnter());
  EXPECT_EQ(otherThreadGetsIn(), 0u);
  mutex.Leave();
  mutex.Leave();
  EXPECT_EQ(otherThreadGetsIn(), 0u);  // entered three times, left twice
  mutex.Leave();
  EXPECT_EQ(otherThreadGetsIn(), 1u);
}

TEST(RwLock, ReadersShareWritersExcludeEveryone) {
  RwLock lock;
  // Two readers at once: a second reader gets in while the first holds the lock.
  lock.LockRead();
  EXPECT_EQ(OnOtherThread([&]() -> unsigned {
              lock.LockRead();
              lock.UnlockRead();
              return 1;
            }),
            1u);
  lock.UnlockRead();

  struct Shared {
    RwLock lock;
    std::atomic<int> readers{0}, writers{0}, violations{0};
    long guarded = 0;  // changed only under the write lock
  } shared;
  const int kRounds = 2000;
  auto reader = [](void* arg) -> unsigned {
    Shared* s = static_cast<Shared*>(arg);
    for (int i = 0; i < kRounds; ++i) {
      s->lock.LockRead();
      ++s->readers;
      if (s->writers != 0) ++s->violations;
      --s->readers;
      s->lock.UnlockRead();
    }
    return 0;
  };
  auto writer = [](void* arg) -> unsigned {
    Shared* s = static_cast<Shared*>(arg);
    for (int i = 0; i < kRounds; ++i) {
      s->lock.LockWrite();
      if (++s->writers != 1 || s->readers != 0) ++s->violations;
      ++s->guarded;
      --s->writers;
      s->lock.UnlockWrite();
    }
    return 0;
  };
  std::vector<std::unique_ptr<Thread>> threads;
  for (int i = 0; i < 4; ++i) threads.push_back(Thread::Start(reader, &shared));
  for (int i = 0; i < 2; ++i) threads.push_back(Thread::Start(writer, &shared));
  for (auto& t : threads) ASSERT_TRUE(t->Join());
  EXPECT_EQ(shared.violations, 0);
  EXPECT_EQ(shared.guarded, 2L * kRounds);
}
