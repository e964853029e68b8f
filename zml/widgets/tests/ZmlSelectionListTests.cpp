// Selection lists of a skin under a private X server: the list methods answer and report as skins
// know them (selection by index and by text, "index out of range", "item with the specified text
// not found in the list" ...), a second configuration keeps the items, and a user's click on the
// third item selects it and raises "OnItemSelected" with "2".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "testsupport/Bounded.h"
#include "testsupport/x11/ServerView.h"
#include "testsupport/zml/ZmlWidgetTestBed.h"

namespace {

using widgettest::ConsoleLines;
using widgettest::RunScript;

// A panel at (20, 20) with the list "Tracks" at (10, 10) of it, 160 x 100; items are drawn with
// their off look and, selected, fade to their on look.
const std::string kSkin = widgettest::ZmlText(R"(
<fontstyle name="item" face="DejaVu Sans" size="13"/>
<hitstyle name="all" default_hitcode="ACTIVE"/>
<imagestyle name="off"><color_fill color="#FF303030"/></imagestyle>
<imagestyle name="on"><color_fill color="#FF2060C0"/></imagestyle>
<imagestyle name="back"><color_fill color="#FF181818"/></imagestyle>
<window name="main" offset="20,20,200,140">
  <imagestyle name="background"><color_fill color="#FF101010"/></imagestyle>
  <window name="Tracks" type="SelectionList" offset="10,10,170,110" hitstyle="all">
    <property background="back" img_item_off_first="off" img_item_off_middle="off" img_item_off_last="off"
              img_item_on="on" font_style="item" font_color1="#FFFFFFFF" font_color2="#FFFFFFFF"
              textshadow="false"/>
    <script name="OnItemSelected">:console.Write("selected " | $params[0] | "\n");</script>
  </window>
</window>
)");

// What the server shows of the window once two pictures taken 50 ms apart agree (the scroll bar's
// arrows are drawn a pass after the bar appears).
testsupport::PngPicture Settled(unsigned long window) {
  testsupport::PngPicture last = widgettest::Screenshot(window);
  testsupport::WaitUntil([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    testsupport::PngPicture now = widgettest::Screenshot(window);
    const bool same = testsupport::ComparePictures(last, now, 0).pixels == 0;
    last = now;
    return same;
  });
  return last;
}

class ZmlSelectionLists : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(kOk, m_skin.Load(kSkin)); }
  widgettest::Skin m_skin;
};

TEST_F(ZmlSelectionLists, TheListMethods) {
  widgettest::WithGuiLoop([&] {
    QorPtr<IElement> top = m_skin.Open("main");
    ASSERT_TRUE(top);
    ASSERT_NE(0u, widgettest::WaitUntilShown(top.Get()));
    widgettest::ExpectReports(
        top.Get(), {
                       {"return(Tracks.SetItems({\"Intro\", \"\", \"Theme\", \"Coda\"}));", "set", ""},
                       {"return(Tracks.SetItems(\"Intro\"));", "(failed)", "parameter is not an array"},
                       {"return(Tracks.SelectItemIndex(1, true));", "set", ""},
                       {"return(Tracks.GetSelectionArray());",
                        "{{name:Intro,selected:false},{name:Theme,selected:true},{name:Coda,selected:false}}", ""},
                       {"return(Tracks.IsItemIndexSelected(1) | Tracks.IsItemSelected(\"coda\"));", "truefalse", ""},
                       {"return(Tracks.IsItemIndexSelected(3));", "(failed)", "index out of range"},
                       {"return(Tracks.IsItemSelected(\"Outro\"));", "(failed)",
                        "item with the specified text not found in the list"},
                       {"return(Tracks.SelectItemIndex(5, true));", "(failed)", "index out of range"},
                       {"return(Tracks.SelectItem(\"THEME\", false) | Tracks.IsItemIndexSelected(1));", "setfalse", ""},
                       {"return(Tracks.SelectItem(\"Outro\", true));", "(failed)",
                        "item with the specified text not found in the list"},
                       {"return(Tracks.AddItem({text: \"Bonus\", data: \"b\"}));", "added", ""},
                       {"return(Tracks.GetItem(3));", "{data:b,text:Bonus}", ""},
                       {"return(Tracks.GetItem(4));", "(failed)", "index out of range"},
                       {"return(Tracks.SetItem(0, \"Overture\"));", "set", ""},
                       {"return(Tracks.InsertItem(1, \"Prelude\"));", "inserted", ""},
                       {"return(Tracks.RemoveItem(\"0x1\"));", "removed", ""},
                       {"return(Tracks.RemoveItem(\"coda\"));", "removed", ""},
                       {"return(Tracks.RemoveItem(\"Outro\"));", "(failed)", "item not found"},
                       {"return(Tracks.RemoveItem(9));", "(failed)", "index out of range"},
                       {"return(Tracks.GetItems());", "{{text:Overture},{text:Theme},{text:Bonus,data:b}}", ""},
                   });
    widgettest::Close(top.Get());
  });
}

TEST_F(ZmlSelectionLists, AClickOnTheThirdItemSelectsItAndRaisesOnItemSelected) {
  widgettest::WithGuiLoop([&] {
    QorPtr<IElement> top = m_skin.Open("main");
    ASSERT_TRUE(top);
    const unsigned long handle = widgettest::WaitUntilShown(top.Get());
    ASSERT_NE(0u, handle);
    ASSERT_EQ("set", RunScript(top.Get(), "return(Tracks.SetItems({\"Intro\", \"Theme\", \"Coda\"}));"));
    // The items stand one below the other from the list's top, each as high as an item needs.
    const int itemHeight = 22;
    ASSERT_TRUE(widgettest::WaitUntilShowing(handle, 12, 10 + 2 * itemHeight + 2, 0x303030));
    testsupport::FakeInput input(std::getenv("DISPLAY"));
    ASSERT_TRUE(input.IsOpen());
    ConsoleLines console;
    input.MoveTo(20 + 10 + 100, 20 + 10 + 2 * itemHeight + itemHeight / 2);
    input.Click(1);
    ASSERT_TRUE(console.WaitFor("selected 2\n")) << console.Since();
    EXPECT_EQ(1u, widgettest::Count(console.Since(), "selected "));
    EXPECT_EQ("true", RunScript(top.Get(), "return(Tracks.IsItemIndexSelected(2));"));
    // The third item fades to its on look.
    ASSERT_TRUE(widgettest::WaitUntilShowing(handle, 12, 10 + 2 * itemHeight + 2, 0x2060C0));
    widgettest::ExpectLikeReference(widgettest::Screenshot(handle), "selection_list", 2);
    widgettest::Close(top.Get());
  });
}

// Ten items: more than the list shows, so its vertical scroll bar appears along the right edge.
constexpr char kTenItems[] =
    "return(Tracks.SetItems({\"One\", \"Two\", \"Three\", \"Four\", \"Five\", \"Six\", \"Seven\", \"Eight\", "
    "\"Nine\", \"Ten\"}));";

TEST_F(ZmlSelectionLists, ALongListScrollsWithTheToolkitColoursAndAPressOnTheTrackPages) {
  widgettest::WithGuiLoop([&] {
    QorPtr<IElement> top = m_skin.Open("main");
    ASSERT_TRUE(top);
    const unsigned long handle = widgettest::WaitUntilShown(top.Get());
    ASSERT_NE(0u, handle);
    ASSERT_EQ("set", RunScript(top.Get(), kTenItems));
    // Without a "ZB2_Scrollbar" set: the bar at rest in 0xA0A0A0 below the first arrow, at the top
    // of its track (the list's window coordinates: the bar is x 160 to 170 of the panel).
    ASSERT_TRUE(widgettest::WaitUntilShowing(handle, 10 + 155, 10 + 10 + 6, 0xA0A0A0));
    const testsupport::PngPicture first = Settled(handle);
    widgettest::ExpectLikeReference(first, "selection_list_scrolled_top", 2);
    // A press on the track below the bar pages the list: another item stands at the top.
    testsupport::FakeInput input(std::getenv("DISPLAY"));
    ASSERT_TRUE(input.IsOpen());
    input.MoveTo(20 + 10 + 155, 20 + 10 + 60);
    input.Click(1);
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      const testsupport::PngPicture now = widgettest::Screenshot(handle);
      return testsupport::ComparePictures(first, now, 2).pixels > 0 &&
             (now.At(10 + 155, 10 + 10 + 6) & 0xFFFFFFu) != 0xA0A0A0u;
    }));
    widgettest::Close(top.Get());
  });
}

// An interface with the set "ZB2_Scrollbar": the vertical bar takes img_bar_vertical over img_bar,
// and img_background for its track.
TEST(ZmlScrollBars, AScrollBarSetGivesTheBarAndTrackImages) {
  widgettest::Skin skin;
  ASSERT_EQ(kOk, skin.Load(widgettest::ZmlText(R"(
<fontstyle name="item" face="DejaVu Sans" size="13"/>
<imagestyle name="track"><color_fill color="#FF402040"/></imagestyle>
<imagestyle name="bar"><color_fill color="#FF00A000"/></imagestyle>
<imagestyle name="vbar"><color_fill color="#FFE0A000"/></imagestyle>
<property name="ZB2_Scrollbar" img_background="track" img_bar="bar" img_bar_vertical="vbar"/>
<window name="main" offset="20,20,200,140">
  <imagestyle name="background"><color_fill color="#FF101010"/></imagestyle>
  <window name="Tracks" type="SelectionList" offset="10,10,170,110">
    <property font_style="item"/>
  </window>
</window>
)")));
  widgettest::WithGuiLoop([&] {
    QorPtr<IElement> top = skin.Open("main");
    ASSERT_TRUE(top);
    const unsigned long handle = widgettest::WaitUntilShown(top.Get());
    ASSERT_NE(0u, handle);
    ASSERT_EQ("set", RunScript(top.Get(), kTenItems));
    ASSERT_TRUE(widgettest::WaitUntilShowing(handle, 10 + 155, 10 + 10 + 6, 0xE0A000));
    // The track below the bar.
    EXPECT_TRUE(widgettest::WaitUntilShowing(handle, 10 + 155, 10 + 70, 0x402040));
    widgettest::ExpectLikeReference(Settled(handle), "selection_list_styled_bar", 2);
    widgettest::Close(top.Get());
  });
}

}  // namespace
