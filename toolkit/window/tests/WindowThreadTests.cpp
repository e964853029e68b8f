// The window thread as it runs: requests that wait on the timeline and wake the thread themselves,
// an idle thread that uses no processor time, endless timers that fire on every pass until they
// are stopped, property animations, the pacing of passes at the desired frame rate and the rate
// read back from the last passes, and an animation of many elements that allocates nothing once it
// runs. Times are the window thread's own: the pass times it logged and handed to the elements.
#include <algorithm>
#include <cstdio>
#include <thread>

#include "platform/MilliClock.h"
#include "testsupport/AllocationCounter.h"
#include "testsupport/Bounded.h"
#include "testsupport/ManualClock.h"
#include "testsupport/toolkit/Interpolation.h"
#include "testsupport/toolkit/PassLog.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/element/tests/ElementTestBed.h"
#include "toolkit/window/tests/WindowTestBed.h"

using testsupport::PassLogFile;
using testsupport::RecordingKind;
using windowtest::AttachChild;
using windowtest::OnWindowThread;
using windowtest::StampWithPassTime;
using windowtest::TopWindow;
using windowtest::WithGuiLoop;

namespace {

void* Word(intptr_t value) { return reinterpret_cast<void*>(value); }

// Waits until the window's thread has worked through what was asked before (a pass ran the call).
void Settle(IWindow* window) { OnWindowThread(window, [] {}); }

// The passes of the log whose times fall in [from, to].
int PassesBetween(const std::vector<testsupport::LoggedPass>& passes, uint32_t from, uint32_t to) {
  int n = 0;
  for (const auto& p : passes)
    if (!TimeAfter(from, p.at) && !TimeAfter(p.at, to)) ++n;
  return n;
}

}  // namespace

// A timer 500 ms ahead and one nearly 3 s ahead: neither runs before its time, each wakes the
// thread by itself, and in between the thread sleeps: no pass, no processor time.
TEST(WindowThread, RequestsAheadWaitForTheirTimeWhileTheThreadSleeps) {
  PassLogFile log;
  WithGuiLoop([&] {
    RecordingKind* root = elementtest::NewKind();
    TopWindow window(true, false, root);
    ASSERT_TRUE(window.Attached());
    Window* w = window.Impl();
    StampWithPassTime(root, w);
    Settle(window.Face());
    const uint32_t asked = platform::MilliClockNow();
    ASSERT_TRUE(root->HandleEvent(kEventTimer, 500, 0, Word(41), nullptr, 0, 0));
    ASSERT_TRUE(root->HandleEvent(kEventTimer, 2900, 0, Word(42), nullptr, 0, 0));
    const uint32_t askedBy = platform::MilliClockNow();

    ASSERT_TRUE(testsupport::WaitUntil([&] { return root->Timers().size() == 1; }));
    const RecordingKind::Timer first = root->Timers()[0];
    // Every word of the record is set.
    EXPECT_FALSE(TimeAfter(asked + 500, first.record.start));
    EXPECT_FALSE(TimeAfter(first.record.start, askedBy + 500));
    EXPECT_FALSE(TimeAfter(first.record.start, first.record.now)) << "ran before its time";
    EXPECT_EQ(first.time, first.record.now);  // the pass's time
    EXPECT_EQ(0, first.record.duration);
    EXPECT_EQ(0u, first.record.elapsed);  // a one-shot timer's elapsed time is at most its duration
    EXPECT_EQ(static_cast<IElement*>(root), first.record.source);
    EXPECT_EQ(41, first.record.data);
    // The thread did not poll meanwhile: at most the passes the asks woke it for.
    EXPECT_LE(PassesBetween(log.Passes(w->ThreadId(), first.record.now), asked, first.record.now - 1), 2);

    // Idle until the second: its processor time does not grow, and it logs no pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int passesBefore = static_cast<int>(log.Passes(w->ThreadId()).size());
    const int64_t cpuBefore = w->ThreadCpuTimeNs();
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    const int64_t cpuAfter = w->ThreadCpuTimeNs();
    const int passesAfter = static_cast<int>(log.Passes(w->ThreadId()).size());
    std::printf("idle window thread: %lld ns of processor time over 2 s, %d passes\n",
                static_cast<long long>(cpuAfter - cpuBefore), passesAfter - passesBefore);
    EXPECT_GE(cpuBefore, 0);
    EXPECT_EQ(cpuBefore, cpuAfter);
    EXPECT_EQ(passesBefore, passesAfter);
    EXPECT_TRUE(root->Timers().size() == 1) << "the second timer ran early";

    ASSERT_TRUE(testsupport::WaitUntil([&] { return root->Timers().size() == 2; }));
    const RecordingKind::Timer second = root->Timers()[1];
    EXPECT_EQ(42, second.record.data);
    EXPECT_FALSE(TimeAfter(second.record.start, second.record.now)) << "ran before its time";
    EXPECT_FALSE(TimeAfter(asked + 2900, second.record.start));
    // A one-shot timer ends without notification 16.
    Settle(window.Face());
    EXPECT_TRUE(root->NotesOf(kNotifyTimerEnded).empty());
  });
}

// A timer without end runs on every pass, once, with the pass's time, until CancelEvent stops it;
// it ends with notification 16 and the stopped flag. Its record goes back to the pool.
TEST(WindowThread, AnEndlessTimerFiresEveryPassUntilCancelled) {
  PassLogFile log;
  WithGuiLoop([&] {
    RecordingKind* root = elementtest::NewKind();
    TopWindow window(true, false, root);
    ASSERT_TRUE(window.Attached());
    Window* w = window.Impl();
    StampWithPassTime(root, w);
    Settle(window.Face());
    const std::vector<int32_t> idle = windowtest::PoolsInUse(window.Face());

    ASSERT_TRUE(root->HandleEvent(kEventTimer, 0, -1, Word(7), nullptr, 0, 0));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return root->Timers().size() >= 15; }));
    ASSERT_TRUE(root->CancelEvent(kEventTimer, 0, -1, nullptr, kCancelAll, nullptr, 0));
    EXPECT_FALSE(root->CancelEvent(kEventTimer, 0, -1, nullptr, kCancelAll, nullptr, 0));  // stopped already
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !root->NotesOf(kNotifyTimerEnded).empty(); }));
    Settle(window.Face());

    const auto ends = root->NotesOf(kNotifyTimerEnded);
    ASSERT_EQ(1u, ends.size());
    const RequestEnd& end = ends[0].end;
    const std::vector<RecordingKind::Timer> timers = root->Timers();
    EXPECT_EQ(1u, end.stopped);
    EXPECT_EQ(-1, end.duration);
    EXPECT_EQ(7, end.data);
    EXPECT_EQ(timers.front().record.start, end.start);
    EXPECT_EQ(end.now - end.start, end.elapsed);
    EXPECT_FALSE(TimeAfter(timers.back().time, ends[0].time)) << "fired after it ended";
    EXPECT_EQ(idle, windowtest::PoolsInUse(window.Face()));

    // One call on each pass from the first to the last, at the pass's time, the record complete.
    const std::vector<testsupport::LoggedPass> passes = log.Passes(w->ThreadId(), ends[0].time);
    size_t run = 0;
    for (; run + timers.size() <= passes.size(); ++run) {
      bool same = true;
      for (size_t i = 0; i < timers.size() && same; ++i) same = passes[run + i].at == timers[i].record.now;
      if (same) break;
    }
    EXPECT_LE(run + timers.size(), passes.size()) << "the timer missed a pass (or ran twice in one)";
    for (const RecordingKind::Timer& t : timers) {
      EXPECT_EQ(t.record.now - t.record.start, t.record.elapsed);
      EXPECT_EQ(-1, t.record.duration);
      EXPECT_EQ(static_cast<IElement*>(root), t.record.source);
      EXPECT_EQ(7, t.record.data);
    }
  });
}

// On a clock the test steps: a property animated 0 -> 100 over 1000 ms with a linear callback
// reads the callback's value at each pass (50 at the 500 ms pass) and ends at exactly 100; one
// animated from its current value starts there.
TEST(WindowThread, APropertyAnimationSetsTheCallbacksValueOnEachPass) {
  WithGuiLoop([&] {
    testsupport::ScopedManualClock clock;
    RecordingKind* root = elementtest::NewKind();
    TopWindow window(true, false, root);
    ASSERT_TRUE(window.Attached());
    StampWithPassTime(root, window.Impl());
    Settle(window.Face());
    double thirty = 30;
    ASSERT_TRUE(root->SetProperty("fade", &thirty, kPropertyDouble));
    root->Clear();

    PropertyAnimation up{};
    up.name.Assign("opacity");
    up.startValue = 0;
    up.endValue = 100;
    up.callback = &testsupport::LinearCallback;
    PropertyAnimation down = up;
    down.name.Assign("fade");
    down.flags = kAnimateFromCurrent;
    down.endValue = 0;
    const uint32_t start = clock.Now();
    ASSERT_TRUE(root->HandleEvent(kEventAnimateProperty, 0, 1000, &up, nullptr, 0, 0));
    ASSERT_TRUE(root->HandleEvent(kEventAnimateProperty, 0, 1000, &down, nullptr, 0, 0));
    // 25 ms a step, each step a pass, until past the end.
    for (uint32_t at = 0; at <= 1100; at += 25) {
      Settle(window.Face());
      clock.Advance(25);
    }

    auto expected = [&](double from, double to, uint32_t time) {
      const double t = static_cast<double>(static_cast<int32_t>(time - start)) / 1000;
      if (t <= 0) return from;
      if (t >= 1) return to;
      return testsupport::Linear(static_cast<int32_t>(from * 65536), static_cast<int32_t>(to * 65536), t) / 65536.0;
    };
    int at500 = 0, ups = 0;
    std::vector<double> lastOf(2, -1);
    for (const RecordingKind::PropertyValue& v : root->Doubles()) {
      const bool isUp = v.name == "opacity";
      SCOPED_TRACE(v.name + " at " + std::to_string(v.time - start) + " ms");
      EXPECT_DOUBLE_EQ(isUp ? expected(0, 100, v.time) : expected(30, 0, v.time), v.value);
      EXPECT_FALSE(TimeAfter(v.time, start + 1000)) << "set after its end";
      if (isUp && v.time - start == 500) {
        ++at500;
        EXPECT_DOUBLE_EQ(50, v.value);
      }
      ups += isUp;
      lastOf[isUp ? 0 : 1] = v.value;
    }
    EXPECT_GE(at500, 1);  // more than one pass may fall on a time the test holds
    EXPECT_GE(ups, 40);
    EXPECT_EQ(100.0, lastOf[0]);
    EXPECT_EQ(0.0, lastOf[1]);
    int32_t type = 0;
    const void* value = root->GetProperty("opacity", &type, false, false);
    ASSERT_NE(nullptr, value);
    EXPECT_EQ(100.0, *static_cast<const double*>(value));
  });
}

// At 60 frames a second a child's 3 s animation runs on paced passes: its position is the
// callback's at every pass's time and exactly the target at the end, which notification 17 follows;
// the mean period of the passes is never shorter than the rate's (printed: under load it may be
// longer); GetFrameRate reads the last 24 pass ends as (n - 1) * 1000 / (newest - oldest).
TEST(WindowThread, PacedPassesStepAnAnimationAtTheFrameRate) {
  PassLogFile log;
  WithGuiLoop([&] {
    TopWindow window(true, false, nullptr, nullptr, TRect{0, 0, 400, 300});
    ASSERT_TRUE(window.Attached());
    Window* w = window.Impl();
    ASSERT_EQ(60, window.Face()->SetDesiredFrameRate(60));
    RecordingKind* child = elementtest::NewKind();
    StampWithPassTime(child, w);
    ASSERT_TRUE(AttachChild(child, window.Root(), TRect{0, 0, 20, 20}));
    Settle(window.Face());
    ElementChange move{};
    move.target.x = 300;
    move.target.y = 0;
    move.callback = &testsupport::LinearCallback;
    move.userData = 99;
    ASSERT_TRUE(child->HandleEvent(kChangePosition, 0, 3000, &move, nullptr, 0, 0));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !child->NotesOf(kNotifyChangeEnded).empty(); }));

    const std::vector<RecordingKind::Note> notes = child->Notes();
    const RequestEnd end = child->NotesOf(kNotifyChangeEnded)[0].end;
    EXPECT_EQ(0u, end.stopped);
    EXPECT_EQ(3000u, end.elapsed);
    EXPECT_EQ(99, end.data);
    EXPECT_EQ(static_cast<uint32_t>(kChangePosition), end.changeFlags);
    int steps = 0, lastGeometry = -1, endAt = -1;
    for (size_t i = 0; i < notes.size(); ++i) {
      const RecordingKind::Note& n = notes[i];
      if (n.code == kNotifyStep) {
        ++steps;
        const double t = std::min(1.0, static_cast<double>(n.time - end.start) / 3000);
        EXPECT_EQ(testsupport::Linear(0, 300, t), n.geometry.x) << "at " << n.time - end.start << " ms";
      }
      if (n.code == kNotifyGeometry) lastGeometry = static_cast<int>(i);
      if (n.code == kNotifyChangeEnded) endAt = static_cast<int>(i);
    }
    ASSERT_GE(lastGeometry, 0);
    EXPECT_EQ(300, notes[lastGeometry].geometry.x);
    EXPECT_LT(lastGeometry, endAt);
    TPoint at{};
    child->QueryInfo(kInfoPosition, &at, sizeof at);
    EXPECT_EQ(300, at.x);

    // The passes of the animation: from its start to its end.
    const std::vector<testsupport::LoggedPass> passes = log.Passes(w->ThreadId(), end.now);
    std::vector<uint32_t> times;
    for (const auto& p : passes)
      if (!TimeAfter(end.start, p.at) && !TimeAfter(p.at, end.now)) times.push_back(p.at);
    ASSERT_GE(times.size(), 100u);
    const double mean = static_cast<double>(times.back() - times.front()) / static_cast<double>(times.size() - 1);
    std::printf("mean pass period over 3 s at 60 frames a second: %.3f ms over %zu passes (%d steps)\n", mean,
                times.size(), steps);
    EXPECT_GE(mean, 1000.0 / 60 - 0.5);

    // Idle now: the rate reads the ends of the last 24 passes the log holds.
    double rate = 0;
    std::vector<testsupport::LoggedPass> last;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      last = log.Passes(w->ThreadId());
      rate = window.Face()->GetFrameRate();
      return last.size() == log.Passes(w->ThreadId()).size();
    }));
    ASSERT_GE(last.size(), 24u);
    const uint32_t newest = last.back().ended, oldest = last[last.size() - 24].ended;
    EXPECT_DOUBLE_EQ(23 * 1000.0 / (newest - oldest), rate);
    window.Close();
    child->Release();
  });
}

// A hundred children moving and growing for 10 s: once the animation runs (after its first
// second) neither the window's thread nor the GUI thread allocates.
TEST(WindowThread, AHundredElementAnimationAllocatesNothingOnceRunning) {
  if (!testsupport::AllocationCounter::Supported()) GTEST_SKIP() << "allocations cannot be counted in this build";
  WithGuiLoop([&] {
    TopWindow window(true, false, nullptr, nullptr, TRect{0, 0, 800, 600});
    ASSERT_TRUE(window.Attached());
    Window* w = window.Impl();
    std::vector<IElement*> children;
    for (int i = 0; i < 100; ++i) {
      children.push_back(elementtest::NewElement());
      ASSERT_TRUE(AttachChild(children.back(), window.Root(), TRect{(i % 10) * 40, (i / 10) * 40, (i % 10) * 40 + 10,
                                                                     (i / 10) * 40 + 10}));
    }
    Settle(window.Face());
    const uint32_t started = platform::MilliClockNow();
    for (int i = 0; i < 100; ++i) {
      ElementChange change{};
      change.flags = kChangeFromCurrent;
      change.target.x = (i % 10) * 40 + 300;
      change.target.y = (i / 10) * 40 + 100;
      change.target.width = 30;
      change.target.height = 30;
      change.callback = &testsupport::LinearCallback;
      ASSERT_TRUE(children[i]->HandleEvent(kChangePosition | kChangeSize, 0, 10000, &change, nullptr, 0, 0));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    testsupport::AllocationCounter counter;
    counter.Track(w->ThreadId());
    counter.Track(windowtest::GuiThreadId());
    counter.Start();
    const uint32_t counting = platform::MilliClockNow();
    while (static_cast<int32_t>(platform::MilliClockNow() - started) < 10000)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    counter.Stop();
    const uint32_t counted = platform::MilliClockNow() - counting;
    std::printf("allocations on the window and GUI threads over the animation's last %u ms: %llu\n", counted,
                static_cast<unsigned long long>(counter.Count()));
    EXPECT_EQ(0u, counter.Count()) << "the first of " << counter.FirstSize() << " bytes";
    // It ran to its end meanwhile.
    Settle(window.Face());
    Settle(window.Face());
    for (int i = 0; i < 100; ++i) {
      TPoint size{};
      children[i]->QueryInfo(kInfoSize, &size, sizeof size);
      EXPECT_EQ(30, size.x);
    }
    window.Close();
    for (IElement* child : children) child->Release();
  });
}
