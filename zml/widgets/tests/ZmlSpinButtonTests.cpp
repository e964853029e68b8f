// Spin buttons of a skin under a private X server: a user's drag through XTest turns the knob by
// its travel times the sensitivity, with the position events; the knob methods answer and refuse
// as skins know them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testsupport/x11/ServerView.h"
#include "testsupport/zml/ZmlWidgetTestBed.h"

namespace {

using widgettest::ConsoleLines;
using widgettest::RunScript;

// A panel at (20, 20) holding the 40 x 40 knob "Gain" at (20, 20) of it, turning 0.005 a pixel;
// its query script lets every other change through to "OnPosChange".
const std::string kSkin = widgettest::ZmlText(R"(
<window name="main" offset="20,20,100,100">
  <imagestyle name="background"><color_fill color="#FF202020"/></imagestyle>
  <window name="Gain" type="SpinButton" offset="20,20,60,60">
    <property sensitivity="500" radialstartangle="30" radialstopangle="330" wrap="FALSE"/>
    <imagestyle name="background"><color_fill color="#FF3060A0"/></imagestyle>
    <script name="OnQueryPosChange">:console.Write("query\n"); return("1");</script>
    <script name="OnPosChange">:console.Write("pos " | $params[0]["int"] | " " | $params[0]["real"] | "\n");</script>
    <script name="OnPosFinalized">:console.Write("final\n");</script>
  </window>
</window>
)");

class ZmlSpinButtons : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(kOk, m_skin.Load(kSkin)); }
  widgettest::Skin m_skin;
};

TEST_F(ZmlSpinButtons, ADragTurnsByTravelTimesSensitivity) {
  widgettest::WithGuiLoop([&] {
    QorPtr<IElement> top = m_skin.Open("main");
    ASSERT_TRUE(top);
    const unsigned long handle = widgettest::WaitUntilShown(top.Get());
    ASSERT_NE(0u, handle);
    ASSERT_TRUE(widgettest::WaitUntilShowing(handle, 40, 40, 0x3060A0));
    widgettest::ExpectLikeReference(widgettest::Screenshot(handle), "spin_button", 2);
    ConsoleLines console;
    testsupport::FakeInput input(std::getenv("DISPLAY"));
    ASSERT_TRUE(input.IsOpen());
    const int cx = 20 + 20 + 20, cy = 20 + 20 + 20;
    input.MoveTo(cx, cy);
    input.Button(1, true);
    // 20 pixels to the right at 500 x 0.00001 a pixel: a tenth of a turn.
    input.MoveTo(cx + 20, cy);
    ASSERT_TRUE(console.WaitFor("pos 6554 0.1\n")) << console.Since();
    input.Button(1, false);
    ASSERT_TRUE(console.WaitFor("final\n")) << console.Since();
    const std::string lines = console.Since();
    EXPECT_NE(std::string::npos, lines.find("query\npos 6554 0.1\n")) << lines;
    EXPECT_EQ(1u, widgettest::Count(lines, "final\n")) << lines;
    EXPECT_EQ("0.1", RunScript(top.Get(), "return(Gain.GetRealPos());"));
    widgettest::Close(top.Get());
  });
}

TEST_F(ZmlSpinButtons, TheKnobMethods) {
  widgettest::ExpectAnswers(m_skin, {
      {"return(Gain.GetMin() | \"-\" | Gain.GetMax());", "0-65535"},
      {"return(Gain.SetRealPos(1.2));", "(failed)"},
      {"return(Gain.GetRealPos());", "0"},
      {"return(Gain.GetIntPos(3));", "(failed)"},
      {"Gain.SetRealPos(0.5); return(Gain.GetIntPos());", "32768"},
      {"Gain.SetIntPos(70000); return(Gain.GetIntPos());", "32768"},
      {"Gain.SetIntPos(0); return(Gain.GetRealPos());", "0"},
      {"return(Gain.SetMin);", "(failed)"},
      {"return(Gain.GetSize());", "{40,40}"},
  });
}

}  // namespace
