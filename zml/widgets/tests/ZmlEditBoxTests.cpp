// Edit boxes of a skin under a private X server: what a user types into a secret box shows as
// masks while GetText answers the typed text (kept out of the console), Enter runs "OnEditSend"
// once, and GetText and SetText answer and refuse as skins know them.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <string>

#include "testsupport/Bounded.h"
#include "testsupport/x11/ServerView.h"
#include "testsupport/zml/ZmlWidgetTestBed.h"

namespace {

using widgettest::ConsoleLines;
using widgettest::RunScript;

// A panel at (20, 20) with a secret box "Password" at (10, 10) of it, 160 x 24, drawn from its two
// background styles with a caret that does not blink (both caret colours alike), and a plain box
// "Name" at (10, 50) without background styles (the toolkit's own look).
const std::string kSkin = widgettest::ZmlText(R"(
<fontstyle name="entry" face="DejaVu Sans" size="14"/>
<hitstyle name="all" default_hitcode="ACTIVE"/>
<window name="main" offset="20,20,200,100">
  <imagestyle name="background"><color_fill color="#FF202020"/></imagestyle>
  <window name="Password" type="EditBox" offset="10,10,170,34" hitstyle="all">
    <property secret="true" font_style="entry" font_color="#FFF0F0F0" cursor_on_color="#FFFF8000"
              cursor_off_color="#FFFF8000" text_offset_rect="4,0,-4,0"/>
    <imagestyle name="background_inactive"><color_fill color="#FF303060"/></imagestyle>
    <imagestyle name="background_active"><color_fill color="#FF306030"/></imagestyle>
    <script name="OnEditSend">:console.Write("sent\n"); :console.Write(this.GetText() | "\n");</script>
  </window>
  <window name="Name" type="EditBox" offset="10,50,170,74" hitstyle="all">
    <property font_style="entry" text="Zimbrel"/>
  </window>
</window>
)");

// The first column of the row showing the caret's colour, or -1.
int CaretColumn(const testsupport::PngPicture& picture, int row) {
  for (int x = 0; x < picture.width; ++x)
    if ((picture.At(x, row) & 0xFFFFFFu) == 0xFF8000u) return x;
  return -1;
}

class ZmlEditBoxes : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(kOk, m_skin.Load(kSkin)); }
  widgettest::Skin m_skin;
};

TEST_F(ZmlEditBoxes, ASecretBoxShowsMasksAnswersTheTextAndSendsOnce) {
  widgettest::WithGuiLoop([&] {
    QorPtr<IElement> top = m_skin.Open("main");
    ASSERT_TRUE(top);
    const unsigned long handle = widgettest::WaitUntilShown(top.Get());
    ASSERT_NE(0u, handle);
    ASSERT_TRUE(widgettest::WaitUntilShowing(handle, 12, 12, 0x303060));
    testsupport::FakeInput input(std::getenv("DISPLAY"));
    ASSERT_TRUE(input.IsOpen());
    // A click gives the box the keyboard: its active background shows.
    input.MoveTo(20 + 10 + 80, 20 + 10 + 12);
    input.Click(1);
    ASSERT_TRUE(widgettest::WaitUntilShowing(handle, 12, 12, 0x306030));
    for (unsigned long key : {XK_s, XK_3, XK_c, XK_r, XK_e, XK_t}) ASSERT_TRUE(input.Tap(key));
    ConsoleLines console;
    ASSERT_TRUE(input.Tap(XK_Return));
    ASSERT_TRUE(console.WaitFor("sent\n")) << console.Since();
    EXPECT_EQ("s3cret", RunScript(top.Get(), "return(Password.GetText());"));
    // Six masks and the caret after them, as the reference shows them; the typed text is kept
    // out of the console line the send script wrote.
    // The caret has moved past six masks once the box has drawn what was typed.
    testsupport::PngPicture shown;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      shown = widgettest::Screenshot(handle);
      return CaretColumn(shown, 22) > 50;
    }));
    widgettest::ExpectLikeReference(shown, "edit_box_secret", 2);
    const std::string lines = console.Since();
    EXPECT_EQ(1u, widgettest::Count(lines, "sent\n")) << lines;
    EXPECT_NE(std::string::npos, lines.find("(secret)")) << lines;
    EXPECT_EQ(std::string::npos, lines.find("s3cret")) << lines;
    widgettest::Close(top.Get());
  });
}

TEST_F(ZmlEditBoxes, TheTextMethods) {
  widgettest::ExpectAnswers(m_skin, {
                                        {"return(Name.GetText());", "Zimbrel"},
                                        {"return(Name.GetText(1));", "(failed)"},
                                        {"return(Name.SetText());", "(failed)"},
                                        {"Name.SetText(\"Zim\"); return(Name.GetText());", "Zim"},
                                        {"return(Password.GetText());", ""},
                                    });
}

}  // namespace
