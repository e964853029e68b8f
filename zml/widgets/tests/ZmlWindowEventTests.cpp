// Generic windows made from a skin as the player makes them, under a private X server: a user's
// presses through XTest run the window's event scripts with the press's point, its init runs on
// its own thread, its scripts are bound first-of-the-document, it is listed with its interface's
// windows and reached by name from its parent, and its intro and extro notifications come back
// with their duration.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testsupport/Bounded.h"
#include "testsupport/x11/ServerView.h"
#include "testsupport/zml/ZmlWidgetTestBed.h"

namespace {

using widgettest::ConsoleLines;
using widgettest::RunScript;

// The window at (20, 20) of the screen, 200 x 100, active everywhere; its child "inner" at
// (10, 10) of it, 40 x 30. The console lines name each event.
const std::string kSkin = widgettest::ZmlText(R"(
<hitstyle name="all" default_hitcode="ACTIVE"/>
<window name="main" offset="20,20,220,120" hitstyle="all">
  <imagestyle name="background"><color_fill color="#FF305080"/></imagestyle>
  <script name="OnInit">:console.Write("init main\n");</script>
  <script name="OnLeftButtonDown">:console.Write("left down " | $params[0]["x"] | "," | $params[0]["y"] | "\n");</script>
  <script name="OnLeftButtonUp">:console.Write("left up " | $params[0]["x"] | "," | $params[0]["y"] | "\n");</script>
  <script name="OnRightButtonDown">:console.Write("OnRightButtonDown\n");</script>
  <script name="OnRightButtonUp">:console.Write("OnRightButtonUp\n");</script>
  <script name="OnIntro">:console.Write("intro " | $params[0] | " " | $params[1] | "\n");</script>
  <script name="OnExtro">:console.Write("extro " | $params[0] | " " | $params[1] | "\n");</script>
  <window name="inner" offset="10,10,50,40">
    <script name="OnInit">:console.Write("init inner\n");</script>
  </window>
</window>
)");

class ZmlWindowEvents : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(kOk, m_skin.Load(kSkin)); }
  widgettest::Skin m_skin;
};

// A left click runs "OnLeftButtonDown" and "OnLeftButtonUp", each with the point in the window; a
// right press and release run their two scripts in that order. (A plain window has no click of its
// own: buttons make clicks.)
TEST_F(ZmlWindowEvents, PressesRunTheirScriptsWithThePoint) {
  widgettest::WithGuiLoop([&] {
    ConsoleLines console;
    QorPtr<IElement> top = m_skin.Open("main");
    ASSERT_TRUE(top);
    const unsigned long handle = widgettest::WaitUntilShown(top.Get());
    ASSERT_NE(0u, handle);
    ASSERT_TRUE(console.WaitFor("init main\n"));
    // Presses are taken once the window has painted.
    ASSERT_TRUE(widgettest::WaitUntilShowing(handle, 130, 60, 0x305080));
    testsupport::FakeInput input(std::getenv("DISPLAY"));
    ASSERT_TRUE(input.IsOpen());
    input.MoveTo(20 + 130, 20 + 60);
    input.Click(1);
    ASSERT_TRUE(console.WaitFor("left up")) << console.Since();
    input.Button(3, true);
    input.Button(3, false);
    ASSERT_TRUE(console.WaitFor("OnRightButtonUp\n"));
    const std::string lines = console.Since();
    EXPECT_NE(std::string::npos, lines.find("left down 130,60\nleft up 130,60\n")) << lines;
    EXPECT_NE(std::string::npos, lines.find("OnRightButtonDown\nOnRightButtonUp\n")) << lines;
    widgettest::Close(top.Get());
  });
}

// Init runs once per window, on the window's own thread; the child is a member of its parent's
// script object by name; intro and extro come back with the duration as signed and unsigned text.
TEST_F(ZmlWindowEvents, InitChildrenIntroAndExtro) {
  widgettest::WithGuiLoop([&] {
    ConsoleLines console;
    QorPtr<IElement> top = m_skin.Open("main");
    ASSERT_TRUE(top);
    ASSERT_TRUE(console.WaitFor("init inner\n"));
    EXPECT_EQ(1u, widgettest::Count(console.Since(), "init main\n"));
    EXPECT_EQ("inner", RunScript(top.Get(), "return(inner.Name());"));
    EXPECT_EQ("", RunScript(top.Get(), "return(StartIntro(250));"));
    ASSERT_TRUE(console.WaitFor("intro 250 250\n"));
    EXPECT_EQ("", RunScript(top.Get(), "return(StartExtro(\"4294967295\"));"));
    ASSERT_TRUE(console.WaitFor("extro -1 4294967295\n"));
    widgettest::Close(top.Get());
  });
}

}  // namespace
