// The GUI operations a window's thread asks for: carried out on the GUI thread (the trace names
// both threads), waited for (the server has them when the window thread goes on), shown in the
// server's state; neither thread waits for the other forever, whichever waits first; a wait given
// up never runs its call; a window whose thread cannot start refuses its root; the last window to
// close ends the GUI loop with 0.
#include <regex>
#include <sstream>

#include "platform/Event.h"
#include "platform/Thread.h"
#include "testsupport/Bounded.h"
#include "testsupport/TestSupport.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/element/Element.h"
#include "toolkit/element/tests/ElementTestBed.h"
#include "toolkit/window/WindowThread.h"
#include "toolkit/window/tests/WindowTestBed.h"

using windowtest::GuiThreadId;
using windowtest::Loop;
using windowtest::OnWindowThread;
using windowtest::TopWindow;
using windowtest::WithGuiLoop;

namespace {

uint32_t Opaque(int, int) { return 0xFF30A050; }

// The trace's lines "GUI request <type> asked by thread <asker> ran on thread <runner>".
struct TracedRequest {
  int type;
  uint32_t asker;
  uint32_t runner;
};
std::vector<TracedRequest> TracedRequests(const std::string& path) {
  std::vector<TracedRequest> out;
  std::istringstream lines(testsupport::ReadFileBytes(path));
  const std::regex line("tovrin: GUI request ([0-9]+) asked by thread ([0-9]+) ran on thread ([0-9]+)");
  std::smatch m;
  for (std::string text; std::getline(lines, text);)
    if (std::regex_search(text, m, line))
      out.push_back(
          {std::stoi(m[1]), static_cast<uint32_t>(std::stoul(m[2])), static_cast<uint32_t>(std::stoul(m[3]))});
  return out;
}

int ListedWindows() {
  TArray<IToolkitWindow*> all;
  ToolkitContext::Instance().Windows().CopyWindows(&all);
  for (IToolkitWindow* w : all) w->Release();
  return all.Count();
}

}  // namespace

TEST(GuiOperations, AskedByTheWindowThreadRunOnTheGuiThreadAndAreWaitedFor) {
  testsupport::ScopedTempDir dir;
  const std::string trace = dir / "trace.log";
  testsupport::ScopedEnv debug("ZB2_DEBUG", ("file:" + trace).c_str());
  uint32_t gui = 0, asker = 0;
  WithGuiLoop([&] {
    gui = GuiThreadId();
    TopWindow below(true);
    ASSERT_TRUE(below.Present(20, 20, 100, 100, &Opaque));
    TopWindow window(true);
    ASSERT_TRUE(window.Present(60, 60, 100, 100, &Opaque));
    asker = window.Impl()->ThreadId();
    testsupport::ServerView view(windowtest::DisplayName());
    const unsigned long id = window.Handle();
    ASSERT_GT(view.StackIndex(id), view.StackIndex(below.Handle()));  // the later window on top

    // Asked and waited for: when the request returns, the server has moved the window.
    testsupport::WindowFacts moved;
    OnWindowThread(window.Face(), [&] {
      window.Impl()->RunGuiRequest(GuiRequest{kGuiMove, 0, 0, 200, 150, 0});
      moved = view.Facts(id);
    });
    EXPECT_EQ(200, moved.x);
    EXPECT_EQ(150, moved.y);

    // Through the root's events: each pass raises its GUI request, and a call posted after the
    // event runs once the request was carried out.
    struct Step {
      const char* what;
      IElement* root;
      int32_t event;
      intptr_t on;
      std::function<bool()> holds;
    };
    const Step steps[] = {
        {"minimised", window.Root(), kEventMinimize, 1,
         [&] { return !view.Facts(id).viewable && window.Impl()->IsMinimised(); }},
        {"restored", window.Root(), kEventMinimize, 0,
         [&] { return view.Facts(id).viewable && !window.Impl()->IsMinimised(); }},
        {"the lower window topmost", below.Root(), kEventTopmost, 1,
         [&] { return view.StackIndex(below.Handle()) > view.StackIndex(id) && below.Impl()->IsTopmost(); }},
        {"topmost off", below.Root(), kEventTopmost, 0, [&] { return !below.Impl()->IsTopmost(); }},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      ASSERT_TRUE(step.root->HandleEvent(step.event, 0, 0, reinterpret_cast<void*>(step.on), nullptr, 0, 0));
      bool held = false;
      OnWindowThread(step.root == window.Root() ? window.Face() : below.Face(), [&] { held = step.holds(); });
      EXPECT_TRUE(held);
      EXPECT_EQ(step.on,
                step.root->QueryInfo(step.event == kEventMinimize ? kInfoMinimised : kInfoTopmost, nullptr, 0));
    }
  });
  const std::vector<TracedRequest> traced = TracedRequests(trace);
  std::vector<int> types;
  for (const TracedRequest& t : traced) {
    EXPECT_EQ(gui, t.runner) << "request " << t.type;
    EXPECT_NE(t.asker, t.runner) << "request " << t.type;
    if (t.asker == asker) types.push_back(t.type);
  }
  // This window's: created, moved, its outline, moved, minimised, restored, destroyed.
  EXPECT_EQ((std::vector<int>{kGuiCreate, kGuiMove, kGuiOutline, kGuiMove, kGuiMinimise, kGuiMinimise, kGuiDestroy}),
            types);
}

// The GUI thread waits for a window's thread while that thread waits for a GUI operation, in both
// orders: the GUI thread keeps running the operations asked meanwhile.
TEST(GuiOperations, NeitherThreadWaitsForTheOtherForever) {
  // A loop for each: the first window's end ends its loop.
  WithGuiLoop([] {
    {
      SCOPED_TRACE("the GUI thread waits first");
      TopWindow window(true);
      ASSERT_NE(0u, window.Handle());
      bool joined = false;
      // The detach makes the window thread ask for the native window's destruction while the GUI
      // thread already waits for it to end.
      ASSERT_TRUE(Loop().RunOnGuiThread(
          [&] {
            window.Root()->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0);
            joined = window.Face()->WaitForThread();
          },
          testsupport::kBoundedWaitMs));
      EXPECT_TRUE(joined);
      EXPECT_EQ(0u, window.Face()->GetHandle());
    }
  });
  WithGuiLoop([] {
    {
      SCOPED_TRACE("the window thread waits first");
      TopWindow window(true);
      ASSERT_NE(0u, window.Handle());
      // The GUI thread is busy in a call until release; the window thread asks meanwhile.
      struct Busy {
        platform::Event started{platform::EventReset::Manual};
        platform::Event release{platform::EventReset::Manual};
        ~Busy() { release.Set(); }
      } busy;
      ASSERT_TRUE(Loop().PostCall(
          [](void* arg) {
            auto* b = static_cast<Busy*>(arg);
            b->started.Set();
            b->release.Wait(platform::kInfinite);
          },
          &busy));
      ASSERT_TRUE(busy.started.Wait(testsupport::kBoundedWaitMs));
      std::atomic<bool> asked{false}, moved{false};
      std::thread asking([&] {
        OnWindowThread(window.Face(), [&] {
          asked = true;
          window.Impl()->RunGuiRequest(GuiRequest{kGuiMove, 0, 0, 30, 30, 0});
          moved = true;
        });
      });
      EXPECT_TRUE(testsupport::WaitUntil([&] { return asked.load(); }));
      EXPECT_FALSE(moved);
      // Then the GUI thread waits for the window's thread, which ends once its root has left.
      window.Root()->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0);
      struct Join {
        IWindow* window;
        std::atomic<bool> joined{false};
      } join{window.Face()};
      EXPECT_TRUE(Loop().PostCall(
          [](void* arg) {
            auto* j = static_cast<Join*>(arg);
            j->joined = j->window->WaitForThread();
          },
          &join));
      busy.release.Set();
      asking.join();  // a wait that never ended would have ended the program
      EXPECT_TRUE(moved);
      EXPECT_TRUE(testsupport::WaitUntil([&] { return join.joined.load(); }));
      EXPECT_EQ(0u, window.Face()->GetHandle());
    }
  });
}

namespace {

// Holds the GUI thread in a call until released (or until the holder goes: it waits until the GUI
// thread has left the call, which reads its events until it returns).
struct GuiHold {
  platform::Event started{platform::EventReset::Manual};
  platform::Event release{platform::EventReset::Manual};
  bool Begin() {
    return Loop().PostCall(
               [](void* arg) {
                 auto* h = static_cast<GuiHold*>(arg);
                 h->started.Set();
                 h->release.Wait(platform::kInfinite);
               },
               this) &&
           started.Wait(testsupport::kBoundedWaitMs);
  }
  ~GuiHold() {
    release.Set();
    EXPECT_TRUE(Loop().RunOnGuiThread([] {}, testsupport::kBoundedWaitMs));
  }
};

}  // namespace

TEST(GuiCalls, AWaitGivenUpNeverRunsItsCall) {
  WithGuiLoop([] {
    std::atomic<int> ran{0};
    {
      GuiHold hold;
      ASSERT_TRUE(hold.Begin());
      // Given up by its abandon handle, and by its time-out, before the GUI thread came to them.
      platform::Event abandon(platform::EventReset::Manual);
      abandon.Set();
      EXPECT_EQ(Toolkit::CallResult::Abandoned, Loop().CallOnGuiThread([&] { ++ran; }, &abandon));
      EXPECT_FALSE(Loop().RunOnGuiThread([&] { ++ran; }, 20));
    }
    ASSERT_TRUE(Loop().RunOnGuiThread([] {}, testsupport::kBoundedWaitMs));  // the GUI thread went past both
    EXPECT_EQ(0, ran);

    // A call that runs already when the abandon comes is waited for.
    platform::Event abandon(platform::EventReset::Manual), started(platform::EventReset::Manual),
        finish(platform::EventReset::Manual);
    Toolkit::CallResult result = Toolkit::CallResult::Refused;
    std::thread waiter([&] {
      result = Loop().CallOnGuiThread(
          [&] {
            started.Set();
            finish.Wait(platform::kInfinite);
            ++ran;
          },
          &abandon);
    });
    EXPECT_TRUE(started.Wait(testsupport::kBoundedWaitMs));
    abandon.Set();
    finish.Set();
    waiter.join();
    EXPECT_EQ(Toolkit::CallResult::Ran, result);
    EXPECT_EQ(1, ran);
  });
}

TEST(WindowStart, AThreadThatCannotStartRefusesTheRootAndIsReported) {
  const WindowThread::Starter before =
      WindowThread::SetStarter([](platform::ThreadProc, void*) { return std::unique_ptr<platform::Thread>(); });
  const int windowsBefore = ListedWindows();
  IElement* root = elementtest::NewElement();
  ElementEvent record{};
  record.flags = kFlagLayered;
  testing::internal::CaptureStderr();
  const bool attached = root->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0);
  const std::string reported = testing::internal::GetCapturedStderr();
  WindowThread::SetStarter(before);
  EXPECT_FALSE(attached);
  EXPECT_NE(std::string::npos, reported.find("window's thread could not be started")) << reported;
  // Nothing is left looking started: the element has no window and the window has gone.
  EXPECT_EQ(0, root->QueryInfo(kInfoWindow, nullptr, 0));
  EXPECT_EQ(windowsBefore, ListedWindows());
  // Once threads start again, the same element opens its window.
  WithGuiLoop([&] {
    ASSERT_TRUE(root->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0));
    auto* window = reinterpret_cast<IWindow*>(root->QueryInfo(kInfoWindow, nullptr, 0));
    ASSERT_NE(nullptr, window);
    Window* started = Window::Resolve(window);
    EXPECT_TRUE(started->State() & kWindowStarted);
    started->Release();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return window->GetHandle() != 0; }));
    root->HandleEvent(kEventDetach, 0, 0, nullptr, nullptr, 0, 0);
    window->WaitForThread();
    window->Release();
  });
  root->Release();
}

TEST(WindowLife, ClosingTheLastWindowEndsTheLoopWithZero) {
  const std::vector<int> codes = WithGuiLoop([] {
    testsupport::ServerView view(windowtest::DisplayName());
    auto first = std::make_unique<TopWindow>(false);
    auto last = std::make_unique<TopWindow>(false);
    for (TopWindow* window : {first.get(), last.get()}) {
      const unsigned long id = window->Handle();
      ASSERT_NE(0u, id);
      // The user closes it: the root leaves, the native window goes, the thread ends.
      view.AskToClose(id);
      EXPECT_TRUE(testsupport::WaitUntil([&] { return !view.Facts(id).exists; }));
      EXPECT_TRUE(window->Face()->WaitForThread());
      EXPECT_EQ(0, window->Root()->QueryInfo(kInfoWindow, nullptr, 0));
    }
    first.reset();  // one window left: the loop runs on
    last.reset();
  });
  EXPECT_EQ(std::vector<int>{0}, codes);
}
