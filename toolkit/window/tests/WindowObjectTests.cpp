// The window object's own parts: its property bag over the global table, its key hooks before the
// global ones, the frame rate over the ring of pass times, scratch surfaces per thread and key, the
// notification broadcast, keep-on-screen, the monitors of a 24-bit screen and the monitor corner
// dock points the first window makes, the title on the native window.
#include <atomic>
#include <thread>

#include "surface/ISurface.h"
#include "testsupport/Bounded.h"
#include "testsupport/ManualClock.h"
#include "toolkit/ToolkitContext.h"
#include "toolkit/element/tests/ElementTestBed.h"
#include "toolkit/window/Placement.h"
#include "toolkit/window/tests/WindowTestBed.h"

using windowtest::OnWindowThread;
using windowtest::TopWindow;
using windowtest::WithGuiLoop;

namespace {

// A window of the factory (not started: no thread, no native window).
struct PlainWindow {
  IWindow* face = static_cast<IToolkitWindow*>(ToolkitContext::Instance().MakeWindow())->Face();
  ~PlainWindow() { face->Release(); }
};

// A counted object whose count the test reads.
struct Counted final : IQorObject {
  int QueryInterface(const Guid&, void** out, bool, void*) override {
    if (out) *out = nullptr;
    return kErrUnknownType;
  }
  int AddRef() override { return ++refs; }
  int Release() override { return --refs; }
  std::atomic<int> refs{1};
};

struct Hook final : IWindowKeyHook {
  Hook(std::vector<std::string>* log, const char* name, bool consume) : log(log), name(name), consume(consume) {}
  int QueryInterface(const Guid&, void**, bool, void*) override { return kErrUnknownType; }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
  bool OnGlobalKey(int32_t key, bool pressed, int32_t modifiers, IWindow* window) override {
    log->push_back(std::string(name) + ":" + std::to_string(key) + (pressed ? "+" : "-") + std::to_string(modifiers) +
                   (window ? "" : " without window"));
    return consume;
  }
  std::vector<std::string>* log;
  const char* name;
  bool consume;
};

}  // namespace

TEST(WindowObject, PropertiesByLowerCasedNameOverTheGlobalTable) {
  PlainWindow w;
  IWindow* window = w.face;
  int32_t type = -1;
  EXPECT_TRUE(window->SetProperty("Speed", reinterpret_cast<void*>(7), kPropertyInteger, false));
  EXPECT_EQ(reinterpret_cast<void*>(7), window->GetProperty("SPEED", &type, false));
  EXPECT_EQ(kPropertyInteger, type);
  // The global table answers what the window has not; the window's own entry comes first.
  EXPECT_TRUE(window->SetProperty("Shared", reinterpret_cast<void*>(1), kPropertyInteger, true));
  EXPECT_EQ(reinterpret_cast<void*>(1), window->GetProperty("shared", nullptr, false));
  EXPECT_TRUE(window->SetProperty("shared", reinterpret_cast<void*>(2), kPropertyInteger, false));
  EXPECT_EQ(reinterpret_cast<void*>(2), window->GetProperty("Shared", nullptr, false));
  type = -1;
  EXPECT_EQ(nullptr, window->GetProperty("missing", &type, false));
  EXPECT_EQ(-1, type);
  EXPECT_FALSE(window->SetProperty("", reinterpret_cast<void*>(1), kPropertyInteger, false));
  // A counted value: held once, once more for a caller that asks, let go when replaced.
  Counted object;
  EXPECT_TRUE(window->SetProperty("object", &object, kPropertyCounted, false));
  EXPECT_EQ(2, object.refs);
  EXPECT_EQ(&object, window->GetProperty("object", nullptr, true));
  EXPECT_EQ(3, object.refs);
  object.Release();
  EXPECT_TRUE(window->SetProperty("object", reinterpret_cast<void*>(3), kPropertyInteger, false));
  EXPECT_EQ(1, object.refs);
  // And when the window goes.
  {
    PlainWindow other;
    EXPECT_TRUE(other.face->SetProperty("object", &object, kPropertyCounted, false));
    EXPECT_EQ(2, object.refs);
  }
  EXPECT_EQ(1, object.refs);
  ToolkitContext::Instance().Windows().ClearGlobalProperties();
}

TEST(WindowObject, KeyHooksInOrderBeforeTheGlobalOnes) {
  PlainWindow w;
  IWindow* window = w.face;
  std::vector<std::string> log;
  Hook first(&log, "first", false), second(&log, "second", true), global(&log, "global", false);
  EXPECT_EQ(kOk, window->SetKeyHook(&first, true));
  EXPECT_EQ(kOk, window->SetKeyHook(&second, true));
  EXPECT_EQ(kErrAlreadyExists, window->SetKeyHook(&first, true));
  EXPECT_EQ(kErrNotFound, window->SetKeyHook(&global, false));
  EXPECT_EQ(kErrInvalidParameter, window->SetKeyHook(nullptr, true));
  ASSERT_EQ(kOk, ToolkitContext::Instance().Windows().SetGlobalKeyHook(&global, true));
  EXPECT_EQ(0, window->DispatchKey(0x41, true, 16));
  EXPECT_EQ((std::vector<std::string>{"first:65+16", "second:65+16"}), log);
  // Without the consuming hook the key goes on to the global hooks.
  log.clear();
  EXPECT_EQ(kOk, window->SetKeyHook(&second, false));
  window->DispatchKey(0x21, false, 0);
  EXPECT_EQ((std::vector<std::string>{"first:33-0", "global:33-0"}), log);
  EXPECT_EQ(kOk, ToolkitContext::Instance().Windows().SetGlobalKeyHook(&global, false));
}

TEST(WindowObject, FrameRateOverTheLastPasses) {
  {
    PlainWindow w;
    Window* window = Window::Resolve(w.face);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(60, w.face->SetDesiredFrameRate(0));
    EXPECT_EQ(30, w.face->SetDesiredFrameRate(30));
    EXPECT_EQ(30, w.face->SetDesiredFrameRate(-5));
    // No rate before two passes, nor while no time passed between them.
    EXPECT_EQ(0.0, w.face->GetFrameRate());
    window->AppendFrameStamp(1000);
    EXPECT_EQ(0.0, w.face->GetFrameRate());
    window->AppendFrameStamp(1000);
    EXPECT_EQ(0.0, w.face->GetFrameRate());
    // n stamps are n - 1 periods: 3 over 30 ms.
    window->AppendFrameStamp(1010);
    window->AppendFrameStamp(1030);
    EXPECT_DOUBLE_EQ(100.0, w.face->GetFrameRate());
    // The ring keeps the last 24 (across the clock's wrap): 23 periods of 10 ms.
    for (uint32_t t = 0xFFFFFF00u, i = 0; i < 30; ++i, t += 10) window->AppendFrameStamp(t);
    EXPECT_DOUBLE_EQ(100.0, w.face->GetFrameRate());
    for (int i = 0; i < 12; ++i) window->AppendFrameStamp(0xFFFFFF00u + 290 + 40 * (i + 1));
    EXPECT_DOUBLE_EQ(23 * 1000.0 / (11 * 10 + 12 * 40), w.face->GetFrameRate());
    window->Release();
  }
  // A running window stamps its passes.
  WithGuiLoop([] {
    testsupport::ScopedManualClock clock;
    TopWindow running(true, false);
    ASSERT_TRUE(running.Attached());
    for (int i = 0; i < 3; ++i) OnWindowThread(running.Face(), [&] { clock.Advance(10); });
    EXPECT_GT(running.Face()->GetFrameRate(), 0.0);
  });
}

TEST(WindowObject, ScratchSurfacesPerThreadAndKey) {
  PlainWindow w;
  IWindow* window = w.face;
  ISurface* a = window->GetScratchSurface(40, 30, 1);
  ASSERT_NE(nullptr, a);
  TRect bounds{};
  EXPECT_EQ(40, a->GetBounds(&bounds)->right);
  // Same thread and key: the same surface, never smaller, its clip reset.
  const TRect small{0, 0, 5, 5};
  a->SetClip(&small);
  EXPECT_EQ(a, window->GetScratchSurface(20, 60, 1));
  a->GetBounds(&bounds);
  EXPECT_EQ((std::vector<int>{40, 60}), (std::vector<int>{bounds.right, bounds.bottom}));
  TRect clip{};
  a->GetClip(&clip);
  EXPECT_EQ(60, clip.bottom);
  ISurface* b = window->GetScratchSurface(10, 10, 2);
  EXPECT_NE(a, b);
  ISurface* other = nullptr;
  std::thread([&] { other = window->GetScratchSurface(10, 10, 1); }).join();
  EXPECT_NE(a, other);
  EXPECT_NE(b, other);
}

TEST(WindowObject, BroadcastReachesTheTreeParentsFirst) {
  WithGuiLoop([] {
    testsupport::RecordingKind* kinds[4];
    for (auto*& k : kinds) k = elementtest::NewKind();
    TopWindow window(true, false, kinds[0]);  // the root's reference goes with it; the others' stay here
    ASSERT_TRUE(window.Attached());
    // root > (a > c), b
    auto attach = [](IElement* child, IElement* parent) {
      ElementEvent record{};
      record.parent = parent;
      return child->HandleEvent(kEventAttach, 0, 0, &record, nullptr, 0, 0);
    };
    ASSERT_TRUE(attach(kinds[1], kinds[0]));
    ASSERT_TRUE(attach(kinds[3], kinds[1]));
    ASSERT_TRUE(attach(kinds[2], kinds[0]));
    OnWindowThread(window.Face(), [] {});  // the attaches were processed before it
    auto told = [&](int code) {
      std::vector<int> order;
      for (int i = 0; i < 4; ++i)
        for (const auto& note : kinds[i]->Notes())
          if (note.code == code) order.push_back(i * 1000 + static_cast<int>(note.value));
      return order;
    };
    EXPECT_EQ(4, window.Face()->BroadcastNotification(nullptr, 7001, 5));
    EXPECT_EQ((std::vector<int>{5, 1005, 2005, 3005}), told(7001));
    EXPECT_EQ(2, window.Face()->BroadcastNotification(kinds[1], 7002, 6));
    EXPECT_EQ((std::vector<int>{1006, 3006}), told(7002));
    window.Close();
    for (int i = 1; i < 4; ++i) kinds[i]->Release();
  });
}

TEST(WindowObject, KeepOnScreen) {
  PlainWindow w;
  TArray<MonitorRecord> monitors;
  ASSERT_EQ(1, w.face->EnumerateMonitors(&monitors));
  struct Case {
    TRect in;
    TRect out;
  };
  const Case cases[] = {
      {{580, 100, 650, 150}, {570, 100, 640, 150}},  // 10 past the right edge: 10 back
      {{-20, -5, 30, 40}, {0, 0, 50, 45}},           // past the upper-left corner
      {{600, 470, 700, 500}, {540, 450, 640, 480}},  // past the lower-right corner
      {{10, 10, 100, 100}, {10, 10, 100, 100}},      // on the screen already
      {{-100, 0, 700, 100}, {-100, 0, 700, 100}},    // wider than the screen: nowhere fits
  };
  for (const Case& c : cases) {
    TRect r = c.in;
    w.face->KeepOnScreen(&r);
    EXPECT_EQ((std::vector<int>{c.out.left, c.out.top, c.out.right, c.out.bottom}),
              (std::vector<int>{r.left, r.top, r.right, r.bottom}))
        << c.in.left << "," << c.in.top;
  }
}

TEST(WindowObject, MonitorsOfATrueColourScreenAndTheirCornerPoints) {
  WindowList& list = ToolkitContext::Instance().Windows();
  list.ClearGlobalProperties();  // the corners earlier windows made
  ASSERT_EQ(0, list.MonitorCorners().Count());
  WithGuiLoop([&] {
    TopWindow first(false);
    ASSERT_TRUE(first.Attached());
    TArray<MonitorRecord> monitors;
    ASSERT_EQ(1, first.Face()->EnumerateMonitors(&monitors));
    const MonitorRecord& m = monitors[0];
    EXPECT_EQ((std::vector<int>{0, 0, windowtest::kScreenWidth, windowtest::kScreenHeight, 32, 8, 8, 8}),
              (std::vector<int>{m.rect.left, m.rect.top, m.rect.right, m.rect.bottom, m.bitsPerPixel, m.redBits,
                                m.greenBits, m.blueBits}));
    EXPECT_EQ(0u, m.handle);
    ASSERT_TRUE(first.Present(10, 10, 50, 50, [](int, int) { return 0xFF808080u; }));
    EXPECT_FALSE(first.Impl()->State() & kWindowDither);
    // The first window made the corners of its monitor; the second makes none.
    auto corners = [&] {
      std::vector<std::string> names;
      for (Placement* p : list.MonitorCorners()) names.push_back(TString<char>(p->name).Chars());
      return names;
    };
    const std::vector<std::string> four{"MonitorUL", "MonitorUR", "MonitorLL", "MonitorLR"};
    EXPECT_EQ(four, corners());
    TopWindow second(true);
    ASSERT_TRUE(second.Attached());
    EXPECT_EQ(four, corners());
  });
}

TEST(WindowObject, TitleKeptUntilTheNativeWindowExists) {
  WithGuiLoop([] {
    PlainWindow made;
    const unsigned short title[] = {'Z', 0x17E, 'e', 'r', 'a', 'v', ' ', 0x0416, 0};
    made.face->SetTitle(title);
    EXPECT_EQ(0u, made.face->GetHandle());
    void* none = &made;
    EXPECT_EQ(kErrUnknownType, made.face->QueryInterface(IID_Window, &none, true, nullptr));
    EXPECT_EQ(nullptr, none);
    TopWindow window(false, true, nullptr, made.face);
    ASSERT_EQ(made.face, window.Face());
    const unsigned long id = window.Handle();
    ASSERT_NE(0u, id);
    testsupport::ServerView view(windowtest::DisplayName());
    EXPECT_EQ(
        "Z\xC5\xBE"
        "erav \xD0\x96",
        view.TextProperty(id, "_NET_WM_NAME"));
    const unsigned short again[] = {'a', 0};
    window.Face()->SetTitle(again);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return view.TextProperty(id, "_NET_WM_NAME") == "a"; }));
  });
}
