// Buttons and check boxes of a skin under a private X server: a user's click through XTest runs
// the button's "OnClick" once, presses of the right button run their scripts, and the button
// methods answer and report as skins know them; the check box's box rectangle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testsupport/Bounded.h"
#include "testsupport/x11/ServerView.h"
#include "testsupport/zml/ZmlWidgetTestBed.h"

namespace {

using widgettest::ConsoleLines;
using widgettest::RunScript;

// A panel at (20, 20) holding the button "Play" at (30, 30) of it, 60 x 30, with three states;
// and a check box.
const std::string kSkin = widgettest::ZmlText(R"(
<window name="main" offset="20,20,220,120">
  <imagestyle name="background"><color_fill color="#FF202020"/></imagestyle>
  <window name="Play" type="Button" offset="30,30,90,60">
    <property text="Play" font_color="#FFFFFFFF"/>
    <imagestyle name="state0"><color_fill color="#FF3060A0"/></imagestyle>
    <imagestyle name="state1"><color_fill color="#FF60A030"/></imagestyle>
    <imagestyle name="state2"><color_fill color="#FFA03060"/></imagestyle>
    <script name="OnClick">:console.Write("OnClick\n");</script>
    <script name="OnClick">:console.Write("the second OnClick\n");</script>
    <script name="OnLeftButtonDown">:console.Write("press " | $params[0]["x"] | "," | $params[0]["y"] | "\n");</script>
    <script name="OnRightButtonDown">:console.Write("OnRightButtonDown\n");</script>
    <script name="OnRightButtonUp">:console.Write("OnRightButtonUp\n");</script>
  </window>
  <window name="Check" type="DlgCheckBox" offset="100,30,200,50" transparent="true">
    <property text="Loop" font_color="#FFE0E0E0" checkbox_alignment="0,0,0,1" checkbox_offset="2,2,18,-2"
              text_alignment="0,0,1,1" text_offset="22,0,0,0"/>
    <imagestyle name="state0"><color_fill color="#FF808080"/></imagestyle>
  </window>
</window>
)");

class ZmlButtons : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(kOk, m_skin.Load(kSkin)); }
  widgettest::Skin m_skin;
};

TEST_F(ZmlButtons, AClickRunsOnClickOnceAndRightPressesTheirScripts) {
  widgettest::WithGuiLoop([&] {
    ConsoleLines console;
    QorPtr<IElement> top = m_skin.Open("main");
    ASSERT_TRUE(top);
    const unsigned long handle = widgettest::WaitUntilShown(top.Get());
    ASSERT_NE(0u, handle);
    // The button takes presses once it is in its window: once it shows.
    ASSERT_TRUE(widgettest::WaitUntilShowing(handle, 32, 32, 0x3060A0));
    // The button's first state image with its caption, and the check box's box at (2, 2, 18, 18)
    // of it with its caption beside, as the reference shows them (once the captions are drawn).
    ASSERT_TRUE(widgettest::WaitUntilShowing(handle, 103, 33, 0x808080));
    ASSERT_TRUE(widgettest::WaitUntilShowing(handle, 196, 48, 0x202020));
    widgettest::ExpectLikeReference(widgettest::Screenshot(handle), "button_panel", 2);
    testsupport::FakeInput input(std::getenv("DISPLAY"));
    ASSERT_TRUE(input.IsOpen());
    input.MoveTo(20 + 30 + 12, 20 + 30 + 7);
    input.Click(1);
    ASSERT_TRUE(console.WaitFor("OnClick\n")) << console.Since();
    input.Button(3, true);
    input.Button(3, false);
    ASSERT_TRUE(console.WaitFor("OnRightButtonUp\n")) << console.Since();
    const std::string lines = console.Since();
    EXPECT_EQ(1u, widgettest::Count(lines, "OnClick\n")) << lines;
    EXPECT_EQ(std::string::npos, lines.find("the second OnClick")) << lines;
    EXPECT_NE(std::string::npos, lines.find("press 12,7\n")) << lines;
    EXPECT_NE(std::string::npos, lines.find("OnRightButtonDown\nOnRightButtonUp\n")) << lines;
    widgettest::Close(top.Get());
  });
}

TEST_F(ZmlButtons, TheButtonMethods) {
  widgettest::WithGuiLoop([&] {
    QorPtr<IElement> top = m_skin.Open("main");
    ASSERT_TRUE(top);
    ASSERT_NE(0u, widgettest::WaitUntilShown(top.Get()));
    ConsoleLines console;
    EXPECT_EQ("(failed)", RunScript(top.Get(), "return(Play.SetButtonState(4));"));
    EXPECT_NE(std::string::npos, console.Since().find("SetButtonState: Not a valid logic state: \"0\" - \"3\".\n"))
        << console.Since();
    EXPECT_EQ("2", RunScript(top.Get(), "Play.SetButtonState(2, false); return(Play.GetButtonState());"));
    EXPECT_EQ("2", RunScript(top.Get(), "Play.SetButtonState(3); return(Play.GetButtonState());"))
        << "three state images make three states";
    EXPECT_EQ("0", RunScript(top.Get(), "return(Play.GetToggle());"));
    EXPECT_EQ("1", RunScript(top.Get(), "return(Check.GetToggle());"));
    EXPECT_EQ("1", RunScript(top.Get(), "Play.SetToggle(true); return(Play.GetToggle());"));
    EXPECT_EQ("0", RunScript(top.Get(), "return(Play.GetHover());"));
    EXPECT_EQ("1", RunScript(top.Get(), "return(Check.GetHover());"));
    EXPECT_EQ("", RunScript(top.Get(), "return(Play.SetText(\"Stop\"));"));
    EXPECT_EQ("{60,30}", RunScript(top.Get(), "return(Play.GetSize());")) << "the window methods too";
    widgettest::Close(top.Get());
  });
}

}  // namespace
