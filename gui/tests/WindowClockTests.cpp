// The player windows' timed behaviour on the toolkit's own clock, stepped by hand: the toolkit runs
// in this program (the framework serves its class from here), so the clock the test sets is the one
// its windows time their sweeps and slides with.
//
// A status bar line too wide for its area sweeps forward by its overflow at 10 ms a pixel after
// the pause, rests at the far end through the pause, and sweeps back.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "framework/foundation/QorClient.h"
#include "gui/IApplication.h"
#include "gui/IQuarnGui.h"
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
  QorPtr<IQorObject> gui;
  QorClient::CreateInstance(CLSID_Zimbrel2, IID_Application, gui.Out(), nullptr);
  ASSERT_TRUE(gui);
  widgettest::Skin skin;
  ASSERT_EQ(kOk, skin.Load(kStatusSkin));
  widgettest::WithGuiLoop([&] {
    testsupport::ScopedManualClock clock(1000);
    QorPtr<IElement> top = skin.Open("status", "Status");
    ASSERT_TRUE(top);
    const unsigned long window = widgettest::WaitUntilShown(top.Get());
    ASSERT_NE(0u, window);
    gui::StatusBarWindow* bar = gui::StatusBarWindow::From(top.Get());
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
    widgettest::Close(top.Get());
  });
}

}  // namespace
