// Key scripts under X: Ctrl+Shift+F5 pressed through XTest in a toolkit window on the screen runs
// the script bound to it. The window's own input dispatcher does not hand key records on to the
// window's key dispatch: until it does, the presses the window receives are seen on the test's own
// connection (KeyWatch) and given, as the system's key codes, to the window's root element, as the
// dispatcher gives a key no element consumes; from there they go to the window's key dispatch and
// the window list's global hooks, the app's table among them. Once the dispatcher hands keys on,
// each press here would reach the scripts twice: the stand-in goes then.
#include <X11/keysym.h>

#include <memory>
#include <string>
#include <vector>

#include "testsupport/Bounded.h"
#include "testsupport/x11/KeyWatch.h"
#include "testsupport/x11/ServerView.h"
#include "zml/script/builtins/tests/AppKeyTestBed.h"

using appkeytest::AppKeyTest;
using appkeytest::DisplayName;
using appkeytest::ShownWindow;
using appkeytest::WithGuiLoop;

namespace {

using LineList = std::vector<std::string>;

// Hands every key press of the windows to the root element of the window it went to.
class KeyRoutes {
 public:
  bool Add(ShownWindow* window) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_windows.push_back(window);
    }
    return m_watch.Watch(window->Handle());
  }

 private:
  void Press(unsigned long handle, int32_t key, int32_t modifiers) {
    IElement* root = nullptr;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      for (ShownWindow* w : m_windows)
        if (w->Handle() == handle) root = w->Object()->Element();
    }
    if (root) root->KeyInput(kKeyDown, static_cast<uint32_t>(modifiers) << kModifierShift, key);
  }

  std::mutex m_lock;
  std::vector<ShownWindow*> m_windows;
  testsupport::KeyWatch m_watch{DisplayName(), [this](unsigned long w, int32_t k, int32_t m) { Press(w, k, m); }};
};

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
    KeyRoutes routes;
    ASSERT_TRUE(routes.Add(&window));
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
    KeyRoutes routes;
    ASSERT_TRUE(routes.Add(&first));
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
    ASSERT_TRUE(routes.Add(&second));
    ASSERT_TRUE(PressCtrlShiftF5(user));
    EXPECT_TRUE(LinesAre({"first", "elsewhere"})) << m_log->All();
  });
}
