// X input as the system's input records, driven through XTest as a user would: clicks in client
// coordinates under the activation rule, the wheel as tenths of a notch, keys as virtual keys with
// the modifier word, and what they type as UTF-16 (beyond the Latin range, and beyond 16 bits);
// the cursor a window shows, the cursor's display count and the pointer's position.
#include <X11/keysym.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/Event.h"
#include "testsupport/Bounded.h"
#include "toolkit/window/tests/WindowTestBed.h"

using windowtest::RecordingInput;
using windowtest::TopWindow;
using windowtest::WithGuiLoop;

namespace {

uint32_t Opaque(int, int) { return 0xFF405060; }

// The entries as (type, x, y) or (type, key), for comparing sequences.
std::vector<std::vector<int32_t>> Points(const std::vector<RecordingInput::Entry>& entries) {
  std::vector<std::vector<int32_t>> out;
  for (const RecordingInput::Entry& e : entries) out.push_back({e.type, e.record.x, e.record.y});
  return out;
}

std::vector<std::vector<int32_t>> Keys(const std::vector<RecordingInput::Entry>& entries) {
  std::vector<std::vector<int32_t>> out;
  for (const RecordingInput::Entry& e : entries)
    if (e.type == kInputKeyDown || e.type == kInputKeyUp || e.type == kInputCharacter)
      out.push_back({e.type, e.record.key});
  return out;
}

bool IsPointer(const RecordingInput::Entry& e) {
  return e.type == kInputMove || e.type == kInputLeftDown || e.type == kInputLeftUp;
}

// Two windows side by side, each with its own recorder; the second, shown last, is active.
struct TwoWindows {
  RecordingInput firstInput, secondInput;
  TopWindow first{true};
  std::unique_ptr<TopWindow> later;  // made once the first is on the screen
  testsupport::FakeInput user{windowtest::DisplayName()};
  testsupport::ServerView view{windowtest::DisplayName()};

  TopWindow& Second() { return *later; }
  bool Open() {
    if (!first.Present(100, 100, 200, 100, &Opaque)) return false;
    later = std::make_unique<TopWindow>(true);
    if (!later->Present(350, 100, 200, 100, &Opaque)) return false;
    first.SetInput(&firstInput);
    later->SetInput(&secondInput);
    // The focus moved to the second window before anything the test does next: the first hears
    // of it first.
    return user.IsOpen() && view.IsOpen() && testsupport::WaitUntil([&] { return view.Focus() == later->Handle(); });
  }
  ~TwoWindows() {
    if (later) later->Close();
    first.Close();
  }
};

}  // namespace

TEST(WindowInput, ClicksInClientCoordinatesUnderTheActivationRule) {
  WithGuiLoop([] {
    TwoWindows w;
    ASSERT_TRUE(w.Open());
    // The first window is inactive: a move over it is dropped.
    w.user.MoveTo(150, 130);
    w.user.MoveTo(160, 140);
    // A press activates it (a move at the pointer comes first), takes the focus and counts.
    w.user.Click(1);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return w.firstInput.Count(kInputLeftUp) == 1; }));
    const auto pointer = w.firstInput.Matching(&IsPointer);
    EXPECT_EQ(
        (std::vector<std::vector<int32_t>>{{kInputMove, 60, 40}, {kInputLeftDown, 60, 40}, {kInputLeftUp, 60, 40}}),
        Points(pointer));
    ASSERT_EQ(3u, pointer.size());
    EXPECT_EQ(kInputLeftButton, pointer[1].record.modifiers);  // held from its press on
    EXPECT_EQ(0u, pointer[2].record.modifiers);
    EXPECT_TRUE(pointer[1].record.inside);
    // Active now: moves count, in client coordinates; the other window lost the focus and hears
    // nothing of this.
    w.user.MoveTo(170, 145);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return w.firstInput.Count(kInputMove) == 2; }));
    EXPECT_EQ(70, w.firstInput.Entries().back().record.x);
    EXPECT_EQ(45, w.firstInput.Entries().back().record.y);
    EXPECT_EQ(0u, w.secondInput.Count(kInputLeftDown));
    EXPECT_EQ(0u, w.secondInput.Count(kInputKeyDown));
  });
}

TEST(WindowInput, TheWheelInTenthsOfANotch) {
  WithGuiLoop([] {
    TwoWindows w;
    ASSERT_TRUE(w.Open());
    // Under the pointer, active or not.
    w.user.MoveTo(150, 130);
    w.user.Click(4);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return w.firstInput.Count(kInputKeyDown, kWheelAway) == 10; }));
    w.user.Click(5);
    w.user.Click(5);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return w.firstInput.Count(kInputKeyDown, kWheelToward) == 20; }));
    EXPECT_EQ(10u, w.firstInput.Count(kInputKeyDown, kWheelAway));
    EXPECT_EQ(30u, w.firstInput.Count(kInputKeyDown));
    EXPECT_EQ(0u, w.secondInput.Count(kInputKeyDown));
  });
}

TEST(WindowInput, KeysAndWhatTheyType) {
  WithGuiLoop([] {
    TwoWindows w;
    ASSERT_TRUE(w.Open());
    RecordingInput& input = w.secondInput;  // the active window has the focus
    struct Case {
      const char* what;
      std::vector<unsigned long> keysyms;  // pressed in order, released in reverse order
      std::vector<std::vector<int32_t>> records;
    };
    const Case cases[] = {
        {"Page Up", {XK_Prior}, {{kInputKeyDown, 0x21}, {kInputKeyUp, 0x21}}},
        {"a", {XK_a}, {{kInputKeyDown, 0x41}, {kInputCharacter, 'a'}, {kInputKeyUp, 0x41}}},
        {"Shift+a",
         {XK_Shift_L, XK_a},
         {{kInputKeyDown, 0x10},
          {kInputKeyDown, 0x41},
          {kInputCharacter, 'A'},
          {kInputKeyUp, 0x41},
          {kInputKeyUp, 0x10}}},
        // Keys of no virtual code still type.
        {"Cyrillic zhe", {XK_Cyrillic_zhe}, {{kInputCharacter, 0x0436}}},
        {"beyond 16 bits", {0x0101F3B5}, {{kInputCharacter, 0xD83C}, {kInputCharacter, 0xDFB5}}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      input.Clear();
      for (unsigned long sym : c.keysyms) ASSERT_TRUE(w.user.Key(sym, true));
      for (auto it = c.keysyms.rbegin(); it != c.keysyms.rend(); ++it) ASSERT_TRUE(w.user.Key(*it, false));
      EXPECT_TRUE(testsupport::WaitUntil([&] { return Keys(input.Entries()).size() >= c.records.size(); }));
      EXPECT_EQ(c.records, Keys(input.Entries()));
    }
    // Shift in the modifier word while it is held, and in the window's answer.
    input.Clear();
    ASSERT_TRUE(w.user.Key(XK_Shift_L, true));
    ASSERT_TRUE(w.user.Tap(XK_b));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return input.Count(kInputCharacter) == 1; }));
    EXPECT_EQ(16, w.Second().Face()->GetModifierKeys());
    ASSERT_TRUE(w.user.Key(XK_Shift_L, false));
    for (const RecordingInput::Entry& e :
         input.Matching([](const RecordingInput::Entry& e) { return e.record.key != 0x10; }))
      EXPECT_EQ(kInputShift, e.record.modifiers & kInputShift) << "record " << e.type;
    EXPECT_TRUE(testsupport::WaitUntil([&] { return w.Second().Face()->GetModifierKeys() == 0; }));
    EXPECT_EQ(0u, w.firstInput.Count(kInputCharacter));
  });
}

TEST(WindowCursor, KindsTheDisplayCountAndThePointer) {
  WithGuiLoop([] {
    TopWindow window(true);
    ASSERT_TRUE(window.Present(100, 100, 200, 100, &Opaque));
    testsupport::FakeInput user(windowtest::DisplayName());
    testsupport::ServerView view(windowtest::DisplayName());
    user.MoveTo(150, 150);
    IWindow* face = window.Face();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return view.CursorName() == "left_ptr"; })) << view.CursorName();
    // An owner's kind shows; released, the arrow is back.
    EXPECT_TRUE(face->SetCursor(kCursorSizeWe, window.Root()));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return view.CursorName() == "sb_h_double_arrow"; })) << view.CursorName();
    EXPECT_TRUE(face->ReleaseCursor(window.Root()));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return view.CursorName() == "left_ptr"; })) << view.CursorName();
    EXPECT_FALSE(face->ReleaseCursor(window.Root()));
    EXPECT_FALSE(face->SetCursor(kCursorCross + 1, nullptr));
    // The display count: hidden below 0.
    const bool shows[] = {false, false, true, true, true, false};
    const int32_t counts[] = {-1, -2, -1, 0, 1, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(counts[i], face->ShowCursor(shows[i])) << "step " << i;
    // The pointer in window coordinates, both ways.
    const TPoint at{12, 34};
    EXPECT_TRUE(face->SetCursorPos(&at, nullptr));
    int x = 0, y = 0;
    EXPECT_TRUE(testsupport::WaitUntil([&] { return view.Pointer(&x, &y) && x == 112 && y == 134; }));
    TPoint back{0, 0};
    EXPECT_TRUE(face->GetCursorPos(&back, nullptr));
    EXPECT_EQ(12, back.x);
    EXPECT_EQ(34, back.y);
    // Off the GUI thread the pointer is told without the GUI thread: a button attached under the
    // input lock asks while the dispatcher on the GUI thread waits for that lock.
    struct Busy {
      platform::Event started{platform::EventReset::Manual};
      platform::Event release{platform::EventReset::Manual};
      ~Busy() { release.Set(); }
    } busy;
    ASSERT_TRUE(windowtest::Loop().PostCall(
        [](void* arg) {
          auto* b = static_cast<Busy*>(arg);
          b->started.Set();
          b->release.Wait(platform::kInfinite);
        },
        &busy));
    ASSERT_TRUE(busy.started.Wait(testsupport::kBoundedWaitMs));
    std::atomic<bool> answered{false};
    TPoint during{0, 0};
    std::thread asking([&] {
      face->GetCursorPos(&during, nullptr);
      answered = true;
    });
    EXPECT_TRUE(testsupport::WaitUntil([&] { return answered.load(); })) << "the pointer waited for the GUI thread";
    busy.release.Set();
    asking.join();
    EXPECT_EQ(12, during.x);
    EXPECT_EQ(34, during.y);
    TPoint client{5, 6};
    face->ClientToScreen(&client);
    EXPECT_EQ(105, client.x);
    EXPECT_EQ(106, client.y);
  });
}
