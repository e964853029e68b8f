// Fill bars of a skin under a private X server: a user's drag through XTest moves the position
// with "OnPosChange" at every step and "OnPosFinalized" once at the release; a vetoing
// "OnQueryPosChange" keeps the position; the slider methods answer and refuse as skins know them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/x11/ServerView.h"
#include "testsupport/zml/ZmlWidgetTestBed.h"

namespace {

using widgettest::ConsoleLines;
using widgettest::RunScript;

// A panel at (20, 20) with two 200 x 20 bars at (20, 20) and (20, 60) of it: "Volume" reports its
// changes, "Locked" refuses every pointer-driven change (its query script returns nothing).
const std::string kSkin = widgettest::ZmlText(R"(
<window name="main" offset="20,20,260,100">
  <imagestyle name="background"><color_fill color="#FF202020"/></imagestyle>
  <window name="Volume" type="FillBar" offset="20,20,220,40">
    <property orientation="left_to_right"/>
    <imagestyle name="barempty"><color_fill color="#FF404040"/></imagestyle>
    <imagestyle name="barfilled"><color_fill color="#FF30A060"/></imagestyle>
    <script name="OnPosChange">:console.Write("pos " | $params[0]["int"] | " " | $params[0]["real"] | "\n");</script>
    <script name="OnPosFinalized">:console.Write("final\n");</script>
  </window>
  <window name="Locked" type="FillBar" offset="20,50,220,70">
    <imagestyle name="barempty"><color_fill color="#FF404040"/></imagestyle>
    <imagestyle name="barfilled"><color_fill color="#FFA03060"/></imagestyle>
    <script name="OnQueryPosChange">:console.Write("asked\n");</script>
    <script name="OnPosChange">:console.Write("locked moved\n");</script>
  </window>
</window>
)");

class ZmlFillBars : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(kOk, m_skin.Load(kSkin)); }
  widgettest::Skin m_skin;
};

// The "pos <int> <real>" lines, in order.
std::vector<std::pair<long, double>> Positions(const std::string& lines) {
  std::vector<std::pair<long, double>> out;
  std::istringstream in(lines);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("pos ", 0) != 0) continue;
    std::istringstream fields(line.substr(4));
    long value = 0;
    double real = 0;
    fields >> value >> real;
    out.emplace_back(value, real);
  }
  return out;
}

TEST_F(ZmlFillBars, ADragReportsRisingPositionsAndEndsOnce) {
  widgettest::WithGuiLoop([&] {
    QorPtr<IElement> top = m_skin.Open("main");
    ASSERT_TRUE(top);
    const unsigned long handle = widgettest::WaitUntilShown(top.Get());
    ASSERT_NE(0u, handle);
    // Position 0 of a "left_to_right" bar: the empty image over the whole bar; the other bar
    // (no orientation) shows its filled image there.
    ASSERT_TRUE(widgettest::WaitUntilShowing(handle, 30, 30, 0x404040));
    ASSERT_TRUE(widgettest::WaitUntilShowing(handle, 30, 60, 0xA03060));
    ConsoleLines console;
    testsupport::FakeInput input(std::getenv("DISPLAY"));
    ASSERT_TRUE(input.IsOpen());
    // The bar's left end and middle on the screen.
    const int x0 = 20 + 20, y = 20 + 20 + 10;
    input.MoveTo(x0 + 10, y);
    input.Button(1, true);
    for (int x : {50, 100, 150}) {
      input.MoveTo(x0 + x, y);
      ASSERT_TRUE(console.WaitFor("pos " + std::to_string(x * 65536 / 200) + " ")) << console.Since();
    }
    input.Button(1, false);
    ASSERT_TRUE(console.WaitFor("final\n")) << console.Since();
    const std::string lines = console.Since();
    const auto positions = Positions(lines);
    ASSERT_GE(positions.size(), 4u) << lines;
    for (size_t i = 1; i < positions.size(); ++i) {
      EXPECT_GT(positions[i].first, positions[i - 1].first) << lines;
      EXPECT_GT(positions[i].second, positions[i - 1].second) << lines;
    }
    EXPECT_NEAR(0.75, positions.back().second, 0.01) << lines;
    EXPECT_EQ(1u, widgettest::Count(lines, "final\n")) << lines;
    EXPECT_EQ(std::to_string(positions.back().first), RunScript(top.Get(), "return(Volume.GetIntPos());"));
    // The filled image now covers the bar up to three quarters (window coordinates).
    EXPECT_TRUE(widgettest::WaitUntilShowing(handle, 20 + 145, 30, 0x30A060));
    EXPECT_TRUE(widgettest::WaitUntilShowing(handle, 20 + 155, 30, 0x404040));

    // The locked bar is asked and refuses: its position stays.
    ConsoleLines locked;
    input.MoveTo(x0 + 100, 20 + 50 + 10);
    input.Click(1);
    ASSERT_TRUE(locked.WaitFor("asked\n")) << locked.Since();
    EXPECT_EQ("0", RunScript(top.Get(), "return(Locked.GetIntPos());"));
    EXPECT_EQ(std::string::npos, locked.Since().find("locked moved")) << locked.Since();
    widgettest::ExpectLikeReference(widgettest::Screenshot(handle), "fill_bars", 2);
    widgettest::Close(top.Get());
  });
}

TEST_F(ZmlFillBars, TheSliderMethods) {
  widgettest::ExpectAnswers(m_skin, {
      {"return(Volume.GetMin() | \"-\" | Volume.GetMax());", "0-65536"},
      {"return(Volume.GetRealPos(1));", "(failed)"},
      {"return(Volume.SetRealPos(1.5));", "(failed)"},
      {"return(Volume.SetRealPos(-0.1));", "(failed)"},
      {"Volume.SetRealPos(0.5); return(Volume.GetIntPos());", "32768"},
      {"Volume.SetRealPos(1); return(Volume.GetRealPos());", "1"},
      {"Volume.SetMax(100); return(Volume.SetIntPos(200) | Volume.GetIntPos());", "65536"},
      {"Volume.SetIntPos(40); return(Volume.GetIntPos() | \" \" | Volume.GetRealPos());", "40 0.4"},
      {"Volume.SetMin(100); return(Volume.GetRealPos());", "0"},
      {"return(Volume.GetHover());", "0"},
      {"return(Volume.GetSize());", "{200,20}"},
  });
}

}  // namespace
