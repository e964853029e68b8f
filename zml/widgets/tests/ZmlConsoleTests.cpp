// The console window of a skin under a private X server: a command typed into its command line
// and sent with Return is echoed at level 4, trimmed, and its result written at level 5; "? path"
// asks for the path's help; SetMinDisplayType hides the lower levels and the lines above close the gap.
// The console's font is the program-wide one (the toolkit's global "font").
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/foundation/QorClient.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/log/IConsoleLog.h"
#include "surface/IFont.h"
#include "surface/IFontManager.h"
#include "surface/ISurface.h"
#include "testsupport/Bounded.h"
#include "testsupport/x11/ServerView.h"
#include "testsupport/zml/ZmlWidgetTestBed.h"
#include "toolkit/IWindowList.h"

namespace {

using widgettest::ConsoleLines;
using widgettest::RunScript;
using Text = TString<unsigned short>;

// Pure hues, told apart in screenshots by their channel.
constexpr uint32_t kInfo = 0x00FF00, kWarning = 0x0000FF, kError = 0xFF0000;

// A panel at (20, 20), 300 x 160, that is all console.
const std::string kSkin = widgettest::ZmlText(R"(
<fontstyle name="console" face="DejaVu Sans" size="13"/>
<hitstyle name="all" default_hitcode="ACTIVE"/>
<window name="main" offset="20,20,320,180">
  <imagestyle name="background"><color_fill color="#FF101010"/></imagestyle>
  <window name="Log" type="Console" offset="0,0,300,160" hitstyle="all">
    <property color_info="#FF00FF00" color_logtext="#FFC0C0C0" color_commandtext="#FF6080FF"
              color_commandresult="#FFFFC040" color_warning="#FF0000FF" color_error="#FFFF0000"/>
  </window>
</window>
)");

template <class I>
QorPtr<I> Make(const Guid& clsid, const Guid& iid) {
  void* made = nullptr;
  if (QorClient::CreateInstance(clsid, iid, &made, nullptr) != kOk) return QorPtr<I>();
  return QorPtr<I>(static_cast<I*>(made));
}

// The level of the newest log line that is text, or 0.
int LevelOf(const std::string& text) {
  QorPtr<IConsoleLog> log = Make<IConsoleLog>(CLSID_IoWorksModule, IID_ConsoleLog);
  int last = 0, count = 0;
  log->GetLineRange(&last, &count);
  for (int n = last; n > last - count; --n) {
    Text line;
    int level = 0;
    log->GetLine(line, n, &level);
    if (testsupport::Narrow(line) == text) return level;
  }
  return 0;
}

// The rows of the picture holding a pixel of that pure colour's hue (0xFF0000, 0x00FF00 or
// 0x0000FF): its channel well lit, the other two far below it (text edges are blended with the
// dark background, which keeps the hue).
std::vector<int> RowsOf(const testsupport::PngPicture& picture, uint32_t rgb) {
  const int shift = rgb == 0xFF0000u ? 16 : rgb == 0x00FF00u ? 8 : 0;
  std::vector<int> rows;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t p = picture.At(x, y);
      const int c = (p >> shift) & 0xFF;
      int others = 0;
      for (int s = 0; s < 24; s += 8)
        if (s != shift) others = std::max(others, static_cast<int>((p >> s) & 0xFF));
      if (c >= 96 && others * 3 < c) {
        rows.push_back(y);
        break;
      }
    }
  return rows;
}

// The picture's first rows.
testsupport::PngPicture Top(const testsupport::PngPicture& picture, int rows) {
  testsupport::PngPicture out;
  out.width = picture.width;
  out.height = std::min(rows, picture.height);
  out.pixels.assign(picture.pixels.begin(), picture.pixels.begin() + static_cast<size_t>(out.width) * out.height);
  return out;
}

class ZmlConsoles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kOk, m_skin.Load(kSkin));
    // The program-wide font the console and its command line draw with.
    ParseOptions options;
    m_skin.Interface()->GetParseOptions(options);
    FontDesc description;
    ASSERT_GE(m_skin.Interface()->GetFont(testsupport::Wide("console").Chars(), &options.defaultFont, &description), 0);
    QorPtr<IFontManager> fonts = Make<IFontManager>(CLSID_SurfaceModule, IID_FontManager);
    IFont* font = nullptr;
    ASSERT_TRUE(fonts && fonts->GetFont(&description, &font) && font);
    m_font = QorPtr<IFont>(font);
    m_windows = Make<IWindowList>(CLSID_Tovrin, IID_WindowList);
    ASSERT_TRUE(m_windows);
    m_windows->SetGlobalProperty("font", static_cast<IQorObject*>(m_font.Get()), kPropertyCounted);
  }
  void TearDown() override {
    if (m_windows) m_windows->SetGlobalProperty("font", nullptr, kPropertyObject);
  }

  widgettest::Skin m_skin;
  QorPtr<IFont> m_font;
  QorPtr<IWindowList> m_windows;
};

TEST_F(ZmlConsoles, ATypedHelpRequestIsEchoedAndAnswered) {
  widgettest::WithGuiLoop([&] {
    QorPtr<IElement> top = m_skin.Open("main");
    ASSERT_TRUE(top);
    const unsigned long handle = widgettest::WaitUntilShown(top.Get());
    ASSERT_NE(0u, handle);
    testsupport::FakeInput input(std::getenv("DISPLAY"));
    ASSERT_TRUE(input.IsOpen());
    // The command line is a strip near the bottom of the console.
    input.MoveTo(20 + 150, 20 + 160 - 14);
    input.Click(1);
    // The command line has the keyboard once its frame shows the focus colour.
    ASSERT_TRUE(widgettest::WaitUntilShowing(handle, 150, 160 - 25 - 6, 0x00FFFF));
    // The app object has no help text of its own: its help call answers nothing to print.
    ConsoleLines console;
    input.Type("  ? :app  ");
    input.Tap(XK_Return);
    ASSERT_TRUE(console.WaitFor("--> :app.Help()\n")) << console.Since();
    EXPECT_EQ(4, LevelOf("--> :app.Help()"));
    // A method's help call answers its help text (without translations, its key), at level 5.
    input.Type("? :console.Write.");
    input.Tap(XK_Return);
    ASSERT_TRUE(console.WaitFor("/zml/help/console/Write\n")) << console.Since();
    EXPECT_EQ(4, LevelOf("--> :console.Write.Help()"));
    EXPECT_EQ(5, LevelOf("/zml/help/console/Write"));
    widgettest::Close(top.Get());
  });
}

TEST_F(ZmlConsoles, AHigherMinimumHidesTheLowerLevelsAndClosesTheGap) {
  widgettest::WithGuiLoop([&] {
    QorPtr<IElement> top = m_skin.Open("main");
    ASSERT_TRUE(top);
    const unsigned long handle = widgettest::WaitUntilShown(top.Get());
    ASSERT_NE(0u, handle);
    // A word that names no level is refused (its error report goes to the console first).
    EXPECT_EQ("(failed)", RunScript(top.Get(), "return(this.SetMinDisplayType(\"loud\"));"));
    QorPtr<IConsoleLog> log = Make<IConsoleLog>(CLSID_IoWorksModule, IID_ConsoleLog);
    // Enough lines to fill the view, so that only these show; the newest three: a warning, an
    // info line, an error (bars are solid pixels of their colour).
    for (int n = 0; n < 12; ++n) log->Write(7, testsupport::Wide("error ||||\n").Chars(), false);
    log->Write(6, testsupport::Wide("warning ||||\n").Chars(), false);
    log->Write(2, testsupport::Wide("info ||||\n").Chars(), false);
    log->Write(7, testsupport::Wide("error ||||\n").Chars(), true);
    testsupport::PngPicture before;
    const bool infoShown = testsupport::WaitUntil([&] {
      before = widgettest::Screenshot(handle);
      return !RowsOf(before, kInfo).empty() && !RowsOf(before, kWarning).empty();
    });
    ASSERT_TRUE(infoShown);
    const std::vector<int> warningBefore = RowsOf(before, kWarning);
    ASSERT_FALSE(warningBefore.empty());
    EXPECT_LT(warningBefore.back(), RowsOf(before, kInfo).front());

    EXPECT_EQ("", RunScript(top.Get(), "this.SetMinDisplayType(\"WARNING\");"));
    testsupport::PngPicture after;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      after = widgettest::Screenshot(handle);
      return RowsOf(after, kInfo).empty();
    }));
    // The warning moved down into the info line's place, just above the newest error.
    const std::vector<int> warningAfter = RowsOf(after, kWarning);
    ASSERT_FALSE(warningAfter.empty());
    EXPECT_GT(warningAfter.front(), warningBefore.front() + 8);
    EXPECT_FALSE(RowsOf(after, kError).empty());
    // The log rows only: the command line's frame shows whether it has the keyboard, which
    // depends on when the window was activated.
    widgettest::ExpectLikeReference(Top(after, 160 - 25 - 6), "console_warnings", 2);
    widgettest::Close(top.Get());
  });
}

}  // namespace
