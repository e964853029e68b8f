// The player windows' timed behaviour on the toolkit's own clock, stepped by hand: the toolkit runs
// in this program (the framework serves its class from here), so the clock the test sets is the one
// its windows time their sweeps and slides with.
//
// A status bar line too wide for its area sweeps forward by its overflow at 10 ms a pixel after
// the pause, rests at the far end through the pause, and sweeps back. Display windows slide their
// displays in from beyond their edges over "AnimationDuration": a top band from above, a centre
// display from the right when opened forward and from the left when the history goes back, the one
// it replaces leaving the other way; a band closed slides back out and then goes.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "framework/foundation/QorClient.h"
#include "gui/IApplication.h"
#include "gui/IQuarnGui.h"
#include "gui/windows/DisplayWindows.h"
#include "gui/windows/StatusBarWindow.h"
#include "platform/Time.h"
#include "testsupport/Bounded.h"
#include "testsupport/ManualClock.h"
#include "testsupport/PngFile.h"
#include "testsupport/TestSupport.h"
#include "testsupport/gui/PlayerHome.h"
#include "testsupport/toolkit/InProgramToolkit.h"
#include "testsupport/x11/ServerView.h"
#include "testsupport/zml/ZmlWidgetTestBed.h"
#include "zb_test_paths.h"

namespace {

using testsupport::Wide;

const testsupport::PlayerHome& g_home = testsupport::ThePlayerHome();
const bool g_toolkitHere =
    widgettest::UseToolkitInProgram(testsupport::InProgramToolkitCreator(), &testsupport::InProgramToolkitTeardown);

void ExpectLikeReference(const testsupport::PngPicture& picture, const std::string& name) {
  testsupport::ExpectLikeReferenceFile(picture, std::string(ZB_SOURCE_DIR) + "/gui/tests/reference/" + name + ".png",
                                       std::string(ZB_BINARY_DIR) + "/tests/window_clock_shots/" + name + ".png", 8);
}

// What the window's thread has drawn once it has had some frames at the clock's present time.
void LetFramesPass() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

// Runs body on the GUI loop with the clock at 1000 and the skin's window open and shown; closes it.
void WithWindowOnClock(const std::string& skinText, const char* name, const char* type,
                       const std::function<void(testsupport::ScopedManualClock&, IElement*, unsigned long)>& body) {
  QorPtr<IQorObject> gui;
  QorClient::CreateInstance(CLSID_Zimbrel2, IID_Application, gui.Out(), nullptr);
  ASSERT_TRUE(gui);
  widgettest::Skin skin;
  ASSERT_EQ(kOk, skin.Load(skinText));
  widgettest::WithGuiLoop([&] {
    testsupport::ScopedManualClock clock(1000);
    QorPtr<IElement> top = skin.Open(name, type);
    ASSERT_TRUE(top);
    const unsigned long window = widgettest::WaitUntilShown(top.Get());
    ASSERT_NE(0u, window);
    body(clock, top.Get(), window);
    widgettest::Close(top.Get());
  });
}

// ---- the status bar ----

const std::string kStatusSkin = widgettest::ZmlText(R"(
<windowtype name="Status" uid="6185AFA7-E1F6-4136-A630-DA9D29CF7EA0"/>
<fontstyle name="line" face="DejaVu Sans" size="13"/>
<rect name="text_offsets">4,2,-4,-2</rect>
<window name="status" type="Status" offset="40,40,240,64">
  <imagestyle name="background"><color_fill color="#FF102030"/></imagestyle>
  <property font_color="#FFFFFFFF" font_style="line" rect_status_offset="text_offsets"
            scroll_mode="horizontal pingpong" scroll_speed="-10" pause_delay="300"/>
</window>
)");

TEST(StatusBarClock, ALineTooWideSweepsForwardRestsThroughThePauseAndSweepsBack) {
  WithWindowOnClock(kStatusSkin, "status", "Status", [](auto& clock, IElement* top, unsigned long window) {
    gui::StatusBarWindow* bar = gui::StatusBarWindow::From(top);
    ASSERT_TRUE(bar);
    gui::StatusMessage line;
    line.priority = 1;
    line.text = Wide("Now playing: a title far too long for this status line");
    clock.Set(2000);
    bar->Offer(line, platform::TickCount());
    const gui::StatusBarWindow::ScrollState state = bar->Scrolling();
    ASSERT_TRUE(state.overflowing);
    EXPECT_EQ(192, state.room) << "200 pixels less the offsets";
    const int32_t overflow = state.extent - state.room;
    ASSERT_GT(overflow, 40);
    const auto offsetAt = [&](uint32_t ms) {
      clock.Set(ms);
      LetFramesPass();
      return bar->Scrolling().offset;
    };
    // The pause first, then a pixel every 10 ms ("scroll_speed" -10 counts as 10).
    EXPECT_EQ(0, offsetAt(2250)) << "moved within the pause";
    EXPECT_EQ(20, offsetAt(2500));
    EXPECT_EQ(40, offsetAt(2700));
    // The forward sweep ends at 2300 + 10 x overflow; the text rests at the far end for the pause.
    const uint32_t forwardEnd = 2300 + 10 * uint32_t(overflow);
    EXPECT_EQ(overflow, offsetAt(forwardEnd));
    EXPECT_EQ(overflow, offsetAt(forwardEnd + 250)) << "came back within the pause";
    ExpectLikeReference(widgettest::Screenshot(window), "status_bar_scrolled");
    // Then back, a pixel every 10 ms.
    EXPECT_EQ(overflow - 15, offsetAt(forwardEnd + 300 + 150));
    const uint32_t backEnd = forwardEnd + 300 + 10 * uint32_t(overflow);
    EXPECT_EQ(0, offsetAt(backEnd));
    EXPECT_EQ(0, offsetAt(backEnd + 250));
    EXPECT_EQ(20, offsetAt(backEnd + 300 + 200)) << "forward again after the pause";

    // A line that fits stays where it is.
    line.text = Wide("Ready");
    bar->Offer(line, platform::TickCount());
    EXPECT_FALSE(bar->Scrolling().overflowing);
    EXPECT_EQ(0, offsetAt(backEnd + 2000));
  });
}

// ---- display windows ----

// A display area of 300 x 200 with a 400 ms animation: a top band 40 high and two centre displays.
const std::string kDisplaySkin = widgettest::ZmlText(R"(
<windowtype name="Display" uid="72811F79-2986-4358-BE4D-20D35DC0BFB5"/>
<windowtype name="Frame" uid="7B86C313-0CA8-43ED-A2FF-0E50A0A421A6"/>
<window name="main" type="Display" offset="40,40,340,240">
  <imagestyle name="background"><color_fill color="#FF000000"/></imagestyle>
</window>
<window name="A" type="Frame"><property title="A"/><imagestyle name="background"><color_fill color="#FF3030C0"/></imagestyle></window>
<window name="B" type="Frame"><property title="B"/><imagestyle name="background"><color_fill color="#FF30C030"/></imagestyle></window>
<window name="Top" type="Frame"><property edge="top" thickness="40"/><imagestyle name="background"><color_fill color="#FFC03030"/></imagestyle></window>
)");

constexpr uint32_t kBlack = 0x000000, kBlue = 0x3030C0, kGreen = 0x30C030, kRed = 0xC03030;

TEST(DisplayWindowSlides, WhereOpeningAndClosingDisplaysStandAcrossTheirSlides) {
  // The place outside each edge, for a display area of 300 x 200.
  struct Case {
    int32_t kind;
    TRect place;
    bool fromRight;
    TRect outside;
  };
  const Case cases[] = {
      {kComponentTop, {0, 0, 300, 40}, true, {0, -40, 300, 0}},
      {kComponentTop, {0, 40, 300, 60}, true, {0, -20, 300, 0}},
      {kComponentLeft, {0, 40, 50, 200}, true, {-50, 40, 0, 200}},
      {kComponentRight, {250, 0, 300, 200}, false, {300, 0, 350, 200}},
      {kComponentBottom, {0, 170, 300, 200}, true, {0, 200, 300, 230}},
      {kComponentCentre, {0, 40, 300, 200}, true, {300, 40, 600, 200}},
      {kComponentCentre, {0, 40, 300, 200}, false, {-300, 40, 0, 200}},
  };
  for (const Case& c : cases) {
    const TRect r = gui::SlideOutside(c.kind, c.place, TPoint{300, 200}, c.fromRight);
    EXPECT_EQ((std::vector<int32_t>{c.outside.left, c.outside.top, c.outside.right, c.outside.bottom}),
              (std::vector<int32_t>{r.left, r.top, r.right, r.bottom}))
        << "kind " << c.kind << " from the right " << c.fromRight;
  }

  WithWindowOnClock(kDisplaySkin, "main", "Display", [](auto& clock, IElement* top, unsigned long window) {
    gui::DisplayWindow* display = gui::DisplayWindow::From(top);
    ASSERT_TRUE(display);
    top->SetProperty("AnimationDuration", reinterpret_cast<void*>(intptr_t{400}), kPropertyInteger);
    // The colour at a point of the area once the window has drawn the clock's present.
    const auto at = [&](uint32_t ms) {
      clock.Set(ms);
      LetFramesPass();
    };
    const auto showing = [&](int x, int y, uint32_t rgb) { return widgettest::WaitUntilShowing(window, x, y, rgb); };

    // The top band comes down from above: half of it shows half way.
    uint32_t t = 2000;
    at(t);
    EXPECT_EQ("1", widgettest::RunScript(top, "return(DisplayWindow(\"Top\"));"));
    at(t + 200);
    EXPECT_TRUE(showing(150, 10, kRed));
    EXPECT_TRUE(showing(150, 30, kBlack)) << "the band's lower half still above the window";
    at(t + 400);
    EXPECT_TRUE(showing(150, 30, kRed));
    EXPECT_TRUE(showing(150, 45, kBlack));

    // A centre display opened forward comes in from the right, over the area the band leaves.
    t += 1000;
    at(t);
    widgettest::RunScript(top, "DisplayWindow(\"A\");");
    at(t + 100);  // a quarter: from 225 on
    EXPECT_TRUE(showing(200, 100, kBlack));
    EXPECT_TRUE(showing(250, 100, kBlue));
    at(t + 400);
    EXPECT_TRUE(showing(10, 100, kBlue));
    EXPECT_TRUE(showing(150, 30, kRed)) << "the band stays";

    // B replaces it: B from the right, A out to the left.
    t += 1000;
    at(t);
    widgettest::RunScript(top, "DisplayWindow(\"B\");");
    at(t + 100);  // A over -75 to 225, B from 225
    EXPECT_TRUE(showing(200, 100, kBlue));
    EXPECT_TRUE(showing(250, 100, kGreen));
    at(t + 400);
    EXPECT_TRUE(showing(10, 100, kGreen));

    // Back through the history: A from the left, B out to the right.
    t += 1000;
    at(t);
    widgettest::RunScript(top, "History(-1);");
    at(t + 100);  // A over -225 to 75, B from 75
    EXPECT_TRUE(showing(50, 100, kBlue));
    EXPECT_TRUE(showing(100, 100, kGreen));
    ExpectLikeReference(widgettest::Screenshot(window), "display_window_sliding");
    at(t + 400);
    EXPECT_TRUE(showing(290, 100, kBlue));
    EXPECT_EQ((std::vector<std::string>{"Top", "A"}), [&] {
      std::vector<std::string> names;
      for (const auto& name : display->OpenNames()) names.push_back(testsupport::Narrow(name));
      return names;
    }());

    // The band closed slides back up; when its slide ends it is gone and the centre display takes
    // the whole area.
    t += 1000;
    at(t);
    widgettest::RunScript(top, "ToggleWindow(\"Top\");");
    at(t + 200);
    EXPECT_TRUE(showing(150, 10, kRed)) << "half of the band still in";
    EXPECT_TRUE(showing(150, 30, kBlue)) << "the centre display grows as the band leaves";
    at(t + 400);
    at(t + 500);
    EXPECT_TRUE(showing(150, 10, kBlue));
    EXPECT_TRUE(showing(150, 30, kBlue));
  });
}

}  // namespace
