// The GUI loop: its answers before Init and off the GUI thread, the quit code, and posted calls that
// run on the GUI thread in posting order before the quit.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/QorClient.h"
#include "platform/Thread.h"
#include "platform/Time.h"
#include "testsupport/toolkit/RecordingWindow.h"
#include "toolkit/ToolkitContext.h"

// The loop itself is tested on this program's own copy of the toolkit (the library's code linked in),
// whose posting the window layer uses; the copy inside tovrin.so, made through the framework above,
// serves the clipboard and factory tests.
TEST(ToolkitLoop, LifeOfTheLoop) {
  ::Toolkit& toolkit = ToolkitContext::Instance().Loop();
  // Before Init there is no GUI thread: both answer at once.
  EXPECT_EQ(kErrNotInitialized, toolkit.Run());
  EXPECT_EQ(kErrNotInitialized, toolkit.Quit(3));
  EXPECT_FALSE(toolkit.PostCall([](void*) {}, nullptr));
  IToolkit& face = toolkit;
  EXPECT_EQ(kErrNotInitialized, face.Post([](void*) {}, nullptr));
  ASSERT_EQ(kOk, toolkit.Init(0));
  EXPECT_EQ(kErrInvalidParameter, face.Post(nullptr, nullptr));
  EXPECT_EQ(1, toolkit.Init(0));  // the GUI thread stays this one
  int onWorker = 0;
  std::thread([&] {
    onWorker = toolkit.Run();
    EXPECT_EQ(1, toolkit.Init(0));
  }).join();
  EXPECT_EQ(kErrInvalidParameter, onWorker);

  // Calls posted from a worker run on the GUI thread, in posting order, before the quit posted after
  // them; calls posted after the quit wait for the next Run.
  struct Record {
    std::mutex lock;
    std::vector<uint32_t> threads;
    std::vector<int> order;
  } record;
  struct Call {
    Record* record;
    int index;
  };
  std::vector<Call> calls;
  for (int i = 0; i < 20; ++i) calls.push_back(Call{&record, i});
  auto run = [](void* arg) {
    Call* c = static_cast<Call*>(arg);
    std::lock_guard<std::mutex> guard(c->record->lock);
    c->record->threads.push_back(platform::CurrentThreadId());
    c->record->order.push_back(c->index);
  };
  std::thread worker([&] {
    // The interface's Post and the library's own PostCall share one queue.
    for (int i = 0; i < 10; ++i) {
      if (i % 2)
        EXPECT_EQ(kOk, face.Post(run, &calls[static_cast<size_t>(i)]));
      else
        EXPECT_TRUE(toolkit.PostCall(run, &calls[static_cast<size_t>(i)]));
    }
    EXPECT_EQ(kOk, toolkit.Quit(5));
    for (int i = 10; i < 20; ++i) EXPECT_TRUE(toolkit.PostCall(run, &calls[static_cast<size_t>(i)]));
  });
  worker.join();
  EXPECT_EQ(5, toolkit.Run());
  const uint32_t gui = platform::CurrentThreadId();
  {
    std::lock_guard<std::mutex> guard(record.lock);
    ASSERT_EQ(10u, record.order.size());
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(i, record.order[static_cast<size_t>(i)]);
      EXPECT_EQ(gui, record.threads[static_cast<size_t>(i)]);
    }
  }
  EXPECT_EQ(kOk, toolkit.Quit(0));
  EXPECT_EQ(0, toolkit.Run());
  std::lock_guard<std::mutex> guard(record.lock);
  EXPECT_EQ(20u, record.order.size());
}

// A call that a worker waits for runs on the GUI thread while the loop runs; numbered messages reach
// the application's handler there.
TEST(ToolkitLoop, WaitedCallsAndMessages) {
  ::Toolkit& toolkit = ToolkitContext::Instance().Loop();
  ASSERT_TRUE(toolkit.IsInitialised());
  const uint32_t gui = platform::CurrentThreadId();
  uint32_t ranOn = 0;
  std::vector<uint32_t> messages;
  toolkit.SetMessageHandler([&](uint32_t m, uintptr_t a, uintptr_t b) {
    messages.push_back(m);
    EXPECT_EQ(1u, a);
    EXPECT_EQ(2u, b);
  });
  std::thread worker([&] {
    EXPECT_TRUE(toolkit.RunOnGuiThread([&] { ranOn = platform::CurrentThreadId(); }, 10000));
    EXPECT_TRUE(toolkit.PostAppMessage(0x9002, 1, 2));
    toolkit.Quit(9);
  });
  EXPECT_EQ(9, toolkit.Run());
  worker.join();
  toolkit.SetMessageHandler(nullptr);
  EXPECT_EQ(gui, ranOn);
  EXPECT_EQ(std::vector<uint32_t>{0x9002}, messages);
}

// Timers run on the GUI thread from the loop's passes, each until it is stopped (a timer's work may
// stop itself and others); they are the GUI thread's alone.
TEST(ToolkitLoop, TimersRunUntilStopped) {
  ::Toolkit& toolkit = ToolkitContext::Instance().Loop();
  ASSERT_TRUE(toolkit.IsInitialised());
  std::thread([&] { EXPECT_EQ(0u, toolkit.StartTimer(10, [] {})); }).join();
  EXPECT_EQ(0u, toolkit.StartTimer(0, [] {}));
  const uint32_t gui = platform::CurrentThreadId();
  int ticks = 0, stoppedTicks = 0, otherTicks = 0;
  uint32_t other = 0, self = 0;
  struct Start {
    std::function<void()> run;
  } start;
  start.run = [&] {
    const uint32_t stopped = toolkit.StartTimer(5, [&] { ++stoppedTicks; });
    toolkit.StopTimer(stopped);
    other = toolkit.StartTimer(1000, [&] { ++otherTicks; });
    self = toolkit.StartTimer(10, [&] {
      EXPECT_EQ(gui, platform::CurrentThreadId());
      if (++ticks < 3) return;
      toolkit.StopTimer(self);
      toolkit.StopTimer(other);
      toolkit.Quit(4);
    });
    EXPECT_NE(0u, self);
    EXPECT_NE(self, other);
  };
  ASSERT_TRUE(toolkit.PostCall([](void* arg) { static_cast<Start*>(arg)->run(); }, &start));
  EXPECT_EQ(4, toolkit.Run());
  EXPECT_EQ(3, ticks);
  EXPECT_EQ(0, stoppedTicks);
  EXPECT_EQ(0, otherTicks);
  // Stopped, none comes back with the next run of the loop.
  EXPECT_EQ(kOk, toolkit.Quit(0));
  EXPECT_EQ(0, toolkit.Run());
  EXPECT_EQ(3, ticks);
}

// A loop nested in the running one (a modal dialog's) serves posted calls, waited calls and timers
// until its done turns true, set by another thread that wakes it; a quit asked while it runs ends it
// and is kept for the outer loop, which then ends with that code.
TEST(ToolkitLoop, NestedLoopServesTheQueueUntilDoneAndKeepsAQuit) {
  ::Toolkit& toolkit = ToolkitContext::Instance().Loop();
  ASSERT_TRUE(toolkit.IsInitialised());
  std::thread([&] { EXPECT_FALSE(toolkit.RunNested([] { return true; })); }).join();
  struct Nest {
    ::Toolkit* toolkit;
    std::atomic<bool> done{false};
    std::atomic<int> ticks{0};
    bool ended = false, endedByQuit = true;
    int afterQuit = -1;
  } nest{&toolkit};
  std::thread worker;
  auto open = [](void* arg) {
    Nest& n = *static_cast<Nest*>(arg);
    const uint32_t timer = n.toolkit->StartTimer(5, [&n] { ++n.ticks; });
    n.ended = n.toolkit->RunNested([&n] { return n.done.load(); });
    n.toolkit->StopTimer(timer);
    // A second nested loop after a quit ends at once: the quit belongs to the outer loop.
    std::atomic<bool> never{false};
    n.endedByQuit = !n.toolkit->RunNested([&never] { return never.load(); });
    n.afterQuit = n.ticks.load();
  };
  worker = std::thread([&] {
    // The nested loop is running (the outer one is held in the posted call) and serves this wait.
    uint32_t ranOn = 0;
    EXPECT_TRUE(toolkit.RunOnGuiThread([&] { ranOn = platform::CurrentThreadId(); }, 10000));
    EXPECT_NE(0u, ranOn);
    for (int i = 0; i < 1000 && nest.ticks.load() < 2; ++i) platform::SleepMs(5);
    EXPECT_GE(nest.ticks.load(), 2);
    nest.done = true;
    toolkit.WakeNested();
    toolkit.Quit(6);
  });
  ASSERT_TRUE(toolkit.PostCall(open, &nest));
  EXPECT_EQ(6, toolkit.Run());
  worker.join();
  EXPECT_TRUE(nest.ended);
  EXPECT_TRUE(nest.endedByQuit);
  EXPECT_GE(nest.afterQuit, 2);
}

// The window list's quit rule: when its last window leaves, the loop ends with code 0; windows
// still there after a quit get the close event once and the loop runs until they are gone.
TEST(ToolkitLoop, LastWindowEndsTheLoop) {
  using testsupport::RecordingWindow;
  ::Toolkit& toolkit = ToolkitContext::Instance().Loop();
  ::WindowList& list = ToolkitContext::Instance().Windows();
  RecordingWindow a, b;
  list.AddWindow(&a);
  list.AddWindow(&b);
  std::thread worker([&] {
    list.RemoveWindow(&a);
    list.RemoveWindow(&b);
  });
  EXPECT_EQ(0, toolkit.Run());
  worker.join();
  EXPECT_EQ(0, list.Count());

  // Open windows at the quit: each with elements is closed once (newest first), and Run returns when
  // the list is empty.
  b.onClose = [&] { list.RemoveWindow(&b); };
  a.hasElements = false;
  list.AddWindow(&a);
  list.AddWindow(&b);
  TArray<IToolkitWindow*> copy;
  EXPECT_EQ(2, list.CopyWindows(&copy));
  EXPECT_EQ(static_cast<IToolkitWindow*>(&b), copy[0]);
  EXPECT_EQ(1, a.RefCount());
  for (IToolkitWindow* w : copy) w->Release();
  list.EnableDithering(false);
  list.EnableDithering(false);
  EXPECT_EQ(1, a.ditherChecks);
  list.EnableDithering(true);
  std::thread remover([&] {
    toolkit.Quit(4);
    while (b.closes == 0) platform::SleepMs(1);
    toolkit.PostCall(
        [](void* w) { ToolkitContext::Instance().Windows().RemoveWindow(static_cast<RecordingWindow*>(w)); }, &a);
  });
  EXPECT_EQ(4, toolkit.Run());
  remover.join();
  EXPECT_EQ(1, b.closes);
  EXPECT_EQ(0, a.closes);  // no elements: not closed
  EXPECT_EQ(0, list.Count());
}

// A last window that leaves the list while it is being destroyed (its elements still being let go,
// perhaps on the window's own thread) ends the loop only once its destruction is over: until then
// it still counts, so a program that ends after its last window never unloads code still running.
TEST(ToolkitLoop, TheLastWindowEndsTheLoopOnlyOnceItIsDestroyed) {
  using testsupport::RecordingWindow;
  ::Toolkit& toolkit = ToolkitContext::Instance().Loop();
  ::WindowList& list = ToolkitContext::Instance().Windows();
  RecordingWindow a;
  list.AddWindow(&a);
  std::atomic<bool> destroyed{false};
  int countWhileDestroyed = -1;
  std::thread worker([&] {
    list.DestructionBegins();
    list.RemoveWindow(&a);
    countWhileDestroyed = list.Count();
    platform::SleepMs(100);
    destroyed.store(true);
    list.DestructionEnded();
  });
  EXPECT_EQ(0, toolkit.Run());
  EXPECT_TRUE(destroyed.load()) << "the loop ended while the last window was still being destroyed";
  worker.join();
  EXPECT_EQ(1, countWhileDestroyed);
  EXPECT_EQ(0, list.Count());
}
