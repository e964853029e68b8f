// Key scripts under X: Ctrl+Shift+F5 pressed through XTest in a toolkit window on the screen runs
// the script bound to it, through the window's own input: its dispatcher hands a key no element
// consumes to the window's key dispatch, and from there to the window list's global hooks, the
// app's table among them. Each press must reach a script exactly once.
#include <X11/keysym.h>

#include <memory>
#include <string>
#include <vector>

#include "testsupport/Bounded.h"
#include "testsupport/x11/ServerView.h"
#include "zml/script/builtins/tests/AppKeyTestBed.h"

using appkeytest::AppKeyTest;
using appkeytest::DisplayName;
using appkeytest::ShownWindow;
using appkeytest::WithGuiLoop;

namespace {

using LineList = std::vector<std::string>;

// What a user's hands do for Ctrl+Shift+F5.
bool PressCtrlShiftF5(testsupport::FakeInput& user) {
  const unsigned long keys[] = {XK_Control_L, XK_Shift_L, XK_F5};
  for (unsigned long k : keys)
    if (!user.Key(k, true)) return false;
  for (int i = 2; i >= 0; --i)
    if (!user.Key(keys[i], false)) return false;
  return true;
}

}  // namespace

class AppKeyInput : public AppKeyTest {
 protected:
  bool LinesAre(const LineList& expected) {
    return testsupport::WaitUntil([&] { return Lines() == expected; });
  }
};

TEST_F(AppKeyInput, AGlobalKeyScriptRunsOnCtrlShiftF5InAToolkitWindow) {
  EXPECT_EQ("registered",
            Value(":app.RegisterGlobalKeyScript(\"ctrl-shift-F5\", \":console.Write(\\\"global key\\\")\")"));
  m_log->Clear();
  WithGuiLoop([&] {
    ShownWindow window("window");
    ASSERT_TRUE(window.Open());
    testsupport::FakeInput user(DisplayName());
    ASSERT_TRUE(PressCtrlShiftF5(user));
    EXPECT_TRUE(LinesAre({"global key"})) << m_log->All();
  });
}

// The window entry, registered first, runs in its window; in another window the global entry for
// the same key runs instead.
TEST_F(AppKeyInput, AWindowKeyScriptRunsOnlyInItsWindow) {
  WithGuiLoop([&] {
    ShownWindow first("first");
    ShownWindow second("second");
    ASSERT_TRUE(first.Open());
    const std::string handle = first.Object()->Attach();
    EXPECT_EQ("registered", Value(":app.RegisterWindowKeyScript(\"ctrl-shift-F5\", \":console.Write(\\\"first\\\")\", "
                                  "\"\", \"" +
                                  handle + "\")"));
    EXPECT_EQ("registered",
              Value(":app.RegisterGlobalKeyScript(\"ctrl-shift-F5\", \":console.Write(\\\"elsewhere\\\")\")"));
    m_log->Clear();
    testsupport::FakeInput user(DisplayName());
    ASSERT_TRUE(PressCtrlShiftF5(user));
    ASSERT_TRUE(LinesAre({"first"})) << m_log->All();
    // Shown last, the second window has the keyboard now.
    ASSERT_TRUE(second.Open());
    ASSERT_TRUE(PressCtrlShiftF5(user));
    EXPECT_TRUE(LinesAre({"first", "elsewhere"})) << m_log->All();
  });
}
