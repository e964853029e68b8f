// Pickers of a skin under a private X server: the item methods and the current-item methods
// answer and report as skins know them (indexes read decimal or "0x" hexadecimal, "-1" beyond
// every list, removal by index or by text in any case, "index out of range" ...), and a user's
// choice in the popup raises "OnItemSelected" with the index.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <string>

#include "testsupport/Bounded.h"
#include "testsupport/x11/ServerView.h"
#include "testsupport/zml/ZmlWidgetTestBed.h"

namespace {

using widgettest::ConsoleLines;
using widgettest::RunScript;

// A panel at (20, 20) with the picker "Genre" at (10, 10) of it, 160 x 24.
const std::string kSkin = widgettest::ZmlText(R"(
<fontstyle name="item" face="DejaVu Sans" size="13"/>
<hitstyle name="all" default_hitcode="ACTIVE"/>
<imagestyle name="item"><color_fill color="#FF304050"/></imagestyle>
<imagestyle name="menu"><color_fill color="#FF202830"/></imagestyle>
<imagestyle name="face"><color_fill color="#FF506070"/></imagestyle>
<window name="main" offset="20,20,200,140">
  <imagestyle name="background"><color_fill color="#FF101010"/></imagestyle>
  <window name="Genre" type="Picker" offset="10,10,170,34" hitstyle="all">
    <property img_item="item" img_menu_background="menu" img_picker_background="face" font_style="item"
              font_color1="#FFFFFFFF" font_color2="#FFE0E0E0" textshadow="false"/>
    <script name="OnItemSelected">:console.Write("chosen " | $params[0] | "\n");</script>
  </window>
</window>
)");

class ZmlPickers : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(kOk, m_skin.Load(kSkin)); }
  widgettest::Skin m_skin;
};

TEST_F(ZmlPickers, TheItemMethods) {
  widgettest::WithGuiLoop([&] {
    QorPtr<IElement> top = m_skin.Open("main");
    ASSERT_TRUE(top);
    ASSERT_NE(0u, widgettest::WaitUntilShown(top.Get()));
    widgettest::ExpectReports(
        top.Get(),
        {
            {"return(Genre.GetCurrentItemIndex());", "-1", ""},
            // No current item: the call fails without a message of its own.
            {"return(Genre.GetCurrentItem());", "(failed)", nullptr},
            {"return(Genre.GetCurrentItemIndex(1));", "(failed)", "Invalid Parameters"},
            // An empty text is left out of a new list.
            {"Genre.SetItems({\"Rock\", \"\", \"Jazz\"}); return(Genre.GetItems());", "{{text:Rock},{text:Jazz}}", ""},
            {"return(Genre.SetItems(\"Rock\"));", "(failed)", "parameter is not an array"},
            {"return(Genre.AddItem({text: \"Blues\", data: \"b1\"}));", "added", ""},
            {"return(Genre.GetItem(2));", "{data:b1,text:Blues}", ""},
            {"return(Genre.AddItem({data: \"d\"}));", "(failed)", "no text specified"},
            {"return(Genre.GetItem(3));", "(failed)", "index out of range"},
            {"return(Genre.GetItem(\"two\"));", "(failed)", "parameter is not an integer index"},
            {"return(Genre.InsertItem(0x1, \"Rock\"));", "inserted", ""},
            {"return(Genre.InsertItem(9, \"Folk\"));", "(failed)", "index out of range"},
            {"return(Genre.GetItems());", "{{text:Rock},{text:Rock},{text:Jazz},{text:Blues,data:b1}}", ""},
            // The current item: "0x2" is the third; "-1" lies beyond every list and keeps it.
            {"Genre.SetCurrentItemIndex(\"0x2\"); return(Genre.GetCurrentItemIndex());", "2", ""},
            {"Genre.SetCurrentItemIndex(\"-1\"); return(Genre.GetCurrentItemIndex());", "2", ""},
            {"return(Genre.SetCurrentItemIndex(\"third\"));", "(failed)", "parameter is not an integer index"},
            {"return(Genre.GetCurrentItem());", "{text:Jazz}", ""},
            {"return(Genre.SetCurrentItem({text: \"Swing\", data: \"s\"}));", "set", ""},
            {"return(Genre.GetItem(2));", "{data:s,text:Swing}", ""},
            {"return(Genre.SetItem(0, \"\"));", "(failed)", "no text specified"},
            {"return(Genre.SetItem(7, \"Pop\"));", "(failed)", "error in picker"},
            {"return(Genre.SetItem(0, \"Pop\"));", "set", ""},
            // Removal by text takes the first match in any case; "1" is an index even beside a text.
            {"return(Genre.RemoveItem(\"ROCK\"));", "removed", ""},
            {"return(Genre.GetItems());", "{{text:Pop},{text:Swing,data:s},{text:Blues,data:b1}}", ""},
            {"Genre.AddItem(\"1\"); return(Genre.RemoveItem(1));", "removed", ""},
            {"return(Genre.GetItems());", "{{text:Pop},{text:Blues,data:b1},{text:1}}", ""},
            {"return(Genre.RemoveItem(\"Reggae\"));", "(failed)", "item not found"},
            {"return(Genre.RemoveItem(5));", "(failed)", "index out of range"},
            {"return(Genre.RemoveItem({1, 2}));", "(failed)", "parameter is not an integer index"},
        });
    widgettest::Close(top.Get());
  });
}

TEST_F(ZmlPickers, AChoiceInThePopupBecomesCurrentAndRaisesOnItemSelected) {
  widgettest::WithGuiLoop([&] {
    QorPtr<IElement> top = m_skin.Open("main");
    ASSERT_TRUE(top);
    const unsigned long handle = widgettest::WaitUntilShown(top.Get());
    ASSERT_NE(0u, handle);
    EXPECT_EQ("set", RunScript(top.Get(), "return(Genre.SetItems({\"Rock\", \"Jazz\", \"Blues\"}));"));
    // The current item (the first) drawn over the picker's background.
    ASSERT_TRUE(widgettest::WaitUntilShowing(handle, 12, 12, 0x304050));
    testsupport::FakeInput input(std::getenv("DISPLAY"));
    ASSERT_TRUE(input.IsOpen());
    ConsoleLines console;
    input.MoveTo(20 + 10 + 80, 20 + 10 + 12);
    input.Click(1);
    // The popup opens with the current item over the picker and the others below it, each as high
    // as an item needs (the font's line height and 5); the third is chosen.
    const int itemHeight = 22;
    const int x = 20 + 10 + 80, y = 20 + 10 + 2 * itemHeight + itemHeight / 2;
    // Where the popup's third item stands the panel's dark background showed before.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    const bool opened = widgettest::WaitUntilShowing(DefaultRootWindow(display), x - 70, y + 8, 0x304050);
    XCloseDisplay(display);
    ASSERT_TRUE(opened);
    input.MoveTo(x, y);
    input.Click(1);
    ASSERT_TRUE(console.WaitFor("chosen 2\n")) << console.Since();
    EXPECT_EQ(1u, widgettest::Count(console.Since(), "chosen "));
    EXPECT_EQ("2", RunScript(top.Get(), "return(Genre.GetCurrentItemIndex());"));
    // Once the popup has closed, the picker shows its new current item.
    ASSERT_TRUE(widgettest::WaitUntilShowing(handle, 12, 60, 0x101010));
    widgettest::ExpectLikeReference(widgettest::Screenshot(handle), "picker_chosen", 2);
    widgettest::Close(top.Get());
  });
}

}  // namespace
