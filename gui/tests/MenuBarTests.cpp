// The menu bar inside the program: zimbrel2 started from an installation of its own on a private X
// server, with test interfaces whose main window holds a display window. The display window opens
// the program's default displays, the first of them the "menu" component: the bar along its top.
// A user opens the bar's menus with the pointer; File > Exit ends the program, and the Interfaces
// sub-menu lists every installed interface and switches to the one chosen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gui/tests/InstalledProgram.h"
#include "testsupport/Bounded.h"
#include "testsupport/PngFile.h"
#include "testsupport/TestSupport.h"
#include "testsupport/x11/ChildProcess.h"
#include "testsupport/x11/ServerView.h"
#include "zb_test_paths.h"

namespace {

namespace fs = std::filesystem;

// The bar's and the lists' colours (0xRRGGBB).
constexpr uint32_t kBarColour = 0x2A2D33;
constexpr uint32_t kFirstEntryColour = 0x3A3F47;
constexpr uint32_t kEntryColour = 0x30343B;

// An interface whose "main" (400 x 300, in the background colour given) is a display window over
// the whole window (in that colour too: a display window without a background of its own can show
// black where it stands), with the bar's looks: a charcoal bar with grey menus, lists of charcoal
// entries whose first is lighter, and white texts (unless other looks are given).
constexpr char kBarLooks[] =
    "<property name=\"ZB2_TopMenu\" img_top_background=\"bar\" img_top_item_first=\"menu\""
    " img_top_item_middle=\"menu\" img_top_item_last=\"menu\" text_offset_top=\"6,2,-6,-2\""
    " top_font_color1=\"#FFF28C28\" top_font_color2=\"#FFD8D8D8\""
    " img_drop_item_first=\"firstentry\" img_drop_item_middle=\"entry\" img_drop_item_last=\"entry\""
    " text_offset_drop=\"8,0,-8,0\" drop_font_color1=\"#FFFFFFFF\" drop_font_color2=\"#FFFFFFFF\""
    " img_checkoff=\"boxoff\" img_checkon=\"boxon\" checkbox_offset=\"4,5,12,13\" text_offset_toggle=\"16,0,0,0\""
    " img_notselected=\"boxoff\" img_selected=\"boxon\" selecticon_offset=\"4,5,12,13\""
    " text_offset_select=\"16,0,0,0\"/>";

std::string BarSkin(const std::string& name, const std::string& background, const std::string& more = std::string(),
                    const std::string& looks = kBarLooks) {
  return "<?zml version=\"0.5\"?>\n<zml>\n<interface unique_name=\"teamzimbrel/menubar_" + name +
         "/1\" cosmetic_name=\"" + name + "\">"
         "<exports><zimbrel2_frame name=\"main\" window=\"main\"/></exports>"
         "<windowtype name=\"Display\" uid=\"72811F79-2986-4358-BE4D-20D35DC0BFB5\"/>"
         "<windowtype name=\"Frame\" uid=\"7B86C313-0CA8-43ED-A2FF-0E50A0A421A6\"/>" + more +
         "<imagestyle name=\"bar\"><color_fill color=\"#FF2A2D33\"/></imagestyle>"
         "<imagestyle name=\"menu\"><color_fill color=\"#FF2A2D33\"/></imagestyle>"
         "<imagestyle name=\"firstentry\"><color_fill color=\"#FF3A3F47\"/></imagestyle>"
         "<imagestyle name=\"entry\"><color_fill color=\"#FF30343B\"/></imagestyle>"
         "<imagestyle name=\"boxoff\"><color_fill color=\"#FF202020\"/></imagestyle>"
         "<imagestyle name=\"boxon\"><color_fill color=\"#FFF28C28\"/></imagestyle>"
         + looks +
         "<window name=\"main\" offset=\"0,0,400,300\">"
         "<imagestyle name=\"background\"><color_fill color=\"#FF" + background + "\"/></imagestyle>"
         "<window name=\"display\" type=\"Display\" offset=\"0,0,400,300\">"
         "<imagestyle name=\"background\"><color_fill color=\"#FF" + background + "\"/></imagestyle></window>"
         "</window></interface>\n</zml>\n";
}

// Rows of the File, View and Audio menus, in their order.
enum FileRow { kOpen = 0, kAddFolder, kInterfaces, kRemotes, kCloseWindow, kMinimise, kExit };
enum ViewRow { kPlayerView = 0, kPlaylistView, kSettingsView, kConsoleView, kStatusView };
enum AudioRow { kSaveStreams = 2 };
// The middles of the bar's File, View and Audio entries, and where a check box stands in an entry
// (the skin's checkbox_offset).
constexpr int kFileX = 40, kViewX = 90, kAudioX = 145;
constexpr int kBoxX = 8, kBoxY = 9;
constexpr uint32_t kBoxOn = 0xF28C28, kBoxOff = 0x202020;
// A status bar frame along the display's bottom: the display window opens it at the start (one of
// the program's default displays) and the View menu's "Status bar" toggles it.
constexpr char kStatusFrame[] =
    "<window name=\"ZB2_StatusBar\" type=\"Frame\"><property edge=\"bottom\" thickness=\"20\" title=\"Status\"/>"
    "<imagestyle name=\"background\"><color_fill color=\"#FF30C040\"/></imagestyle></window>";

class MenuBarTest : public InstalledProgramTest {
 protected:
  void SetUp() override {
    InstallProgram();
    // The console's lines from the start on go to disk, for the failure messages.
    testsupport::WriteFileBytes(app + "/quarn.xrc",
                                "<?xml version=\"1.0\"?>\n<init><script>:console.EnableDiskLogging(true);</script></init>\n");
  }
  std::string Console() const { return testsupport::ReadFileBytes(home / "config/Team Zimbrel/consolelog.txt"); }

  void InstallSkin(const std::string& name, const std::string& background, const std::string& more = std::string(),
                   const std::string& looks = kBarLooks) {
    Made(app + "/interfaces/" + name);
    testsupport::WriteFileBytes(app + "/interfaces/" + name + "/index.zml", BarSkin(name, background, more, looks));
  }

  static uint32_t Rgb(const testsupport::PngPicture& p, int x, int y) { return p.At(x, y) & 0xFFFFFFu; }

  // A main window with its bar: the window (0: none), where it stands and the bar's height.
  struct Bar {
    unsigned long window = 0;
    testsupport::WindowFacts facts;
    int height = 0;
  };
  // Where a list opened from the bar stands: its left edge, its top, its entries' height (the first
  // entry's run of its own colour down its left edge) and its right edge.
  struct List {
    int left = 0, top = 0, right = 0, entry = 0;
    int Row(int row) const { return top + row * entry + entry / 2; }
  };

  testsupport::PngPicture Shot(const Bar& bar) {
    return testsupport::OpaquePicture(view.Image(bar.window, {0, 0, 400, 300}));
  }

  // Waits for the program's main window in that background (0xRRGGBB, below the bar), centred,
  // with its bar drawn.
  Bar AwaitBar(uint32_t background) {
    Bar bar;
    testsupport::WaitUntil([&] {
      bar.window = MainWindow();
      if (!bar.window) return false;
      const testsupport::PngPicture p = Shot(bar);
      if (p.width != 400 || Rgb(p, 200, 250) != background || Rgb(p, 5, 2) != kBarColour) return false;
      bar.height = 0;
      while (bar.height < p.height && Rgb(p, 5, bar.height) == kBarColour) ++bar.height;
      bar.facts = view.Facts(bar.window);
      return bar.facts.x == 400 - bar.facts.width / 2 && bar.facts.y == 300 - bar.facts.height / 2;
    }, kStartMs);
    return bar;
  }

  // Starts the program and waits for the first interface's (slate's) bar.
  Bar StartToBar() {
    if (!child.Start({app + "/zimbrel2"}, std::string(), false, testsupport::ChildErrors::Capture)) return Bar{};
    return AwaitBar(0x102030u);
  }

  // Waits until the picture changes from before and then holds still; the last picture.
  testsupport::PngPicture Changed(const Bar& bar, const std::vector<uint32_t>& before, bool* changed) {
    testsupport::PngPicture now;
    *changed = testsupport::WaitUntil([&] {
      now = Shot(bar);
      return now.pixels != before;
    });
    testsupport::WaitUntil([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      const testsupport::PngPicture again = Shot(bar);
      const bool same = again.pixels == now.pixels;
      now = again;
      return same;
    });
    return now;
  }

  // The list whose top left corner is at (left, top); false when none shows there.
  static bool FindList(const testsupport::PngPicture& p, int left, int top, List* out) {
    if (top >= p.height || left >= p.width || Rgb(p, left, top) != kFirstEntryColour) return false;
    out->left = left;
    out->top = top;
    int y = top;
    while (y < p.height && Rgb(p, left, y) == kFirstEntryColour) ++y;
    out->entry = y - top;
    int x = left;
    while (x < p.width && Rgb(p, x, top) == kFirstEntryColour) ++x;
    out->right = x;
    return out->entry > 4;
  }

  // Opens the bar's menu whose entry stands at x and finds its list below the bar.
  bool OpenMenu(const Bar& bar, int x, testsupport::PngPicture* picture, List* list) {
    const std::vector<uint32_t> closed = Shot(bar).pixels;
    input.MoveTo(bar.facts.x + x, bar.facts.y + bar.height / 2);
    input.Click(1);
    bool changed = false;
    *picture = Changed(bar, closed, &changed);
    if (!changed) return false;
    for (int left = std::max(0, x - 40); left < x; ++left)
      if (FindList(*picture, left, bar.height, list)) return true;
    return false;
  }
  // Opens File and, with the pointer on its Interfaces entry, the list beside the entry.
  bool OpenInterfaces(const Bar& bar, testsupport::PngPicture* picture, List* list) {
    testsupport::PngPicture open;
    List file;
    if (!OpenMenu(bar, kFileX, &open, &file)) return false;
    input.MoveTo(bar.facts.x + file.left + 30, bar.facts.y + file.Row(kInterfaces));
    bool changed = false;
    *picture = Changed(bar, open.pixels, &changed);
    return changed && FindList(*picture, file.right, file.top + kInterfaces * file.entry, list);
  }
  // Moves the pointer onto the row of the list and clicks there.
  void Choose(const Bar& bar, const List& list, int row) {
    input.MoveTo(bar.facts.x + list.left + 30, bar.facts.y + list.Row(row));
    input.Click(1);
  }
  // Waits until the list is gone.
  bool AwaitClosed(const Bar& bar, const List& list) {
    return testsupport::WaitUntil([&] { return Rgb(Shot(bar), list.left, list.top) != kFirstEntryColour; });
  }
  // File > Exit, and the end it makes: whether the program ended with 0.
  bool Exit(const Bar& bar) {
    testsupport::PngPicture open;
    List file;
    if (!OpenMenu(bar, kFileX, &open, &file)) return false;
    Choose(bar, file, kExit);
    const int code = child.Wait(kEndMs);
    EXPECT_EQ(0, code) << child.ErrorOutput();
    return code == 0 && child.Pid() <= 0;
  }
  // The check box of the row of a list: kBoxOn or kBoxOff.
  static uint32_t Box(const testsupport::PngPicture& p, const List& list, int row) {
    return Rgb(p, list.left + kBoxX, list.top + row * list.entry + kBoxY);
  }

  std::string settings = home / "config/Team Zimbrel/zimbrel2/settings.xml";
  testsupport::ChildProcess child;
  testsupport::ServerView view{s_server ? s_server->DisplayName() : std::string()};
  testsupport::FakeInput input{s_server ? s_server->DisplayName() : std::string()};
};

// The bar with its File menu open, as the user sees it: five menus on the charcoal bar, the File
// list below its entry with every fixed entry labelled from the "topmenu" texts.
TEST_F(MenuBarTest, TheBarAndItsFileMenuLookAsTheInterfaceSays) {
  InstallSkin("slate", "102030");
  const Bar bar = StartToBar();
  ASSERT_NE(0u, bar.window) << Console();
  EXPECT_GT(bar.height, 10) << "a bar as high as its entries";
  EXPECT_LT(bar.height, 40);
  ASSERT_TRUE(input.IsOpen());
  testsupport::PngPicture open;
  List file;
  ASSERT_TRUE(OpenMenu(bar, kFileX, &open, &file)) << "the File menu did not open";
  testsupport::ExpectLikeReferenceFile(open, std::string(ZB_SOURCE_DIR) + "/gui/tests/reference/menu_bar_file.png",
                                       std::string(ZB_BINARY_DIR) + "/tests/gui_shots/menu_bar_file.png", 8);
  view.AskToClose(bar.window);
  EXPECT_EQ(0, child.Wait(kEndMs)) << child.ErrorOutput();
}

// File > Exit ends the program as a clean end does: exit code 0 and the settings written again.
TEST_F(MenuBarTest, FileExitEndsTheProgramAndWritesTheSettings) {
  InstallSkin("slate", "102030");
  const Bar bar = StartToBar();
  ASSERT_NE(0u, bar.window) << Console();
  // The first start wrote the settings; what stands there after the end was written by the end.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return fs::exists(settings); }, kStartMs));
  fs::remove(settings);
  EXPECT_TRUE(Exit(bar)) << "Exit ended the program";
  EXPECT_NE(std::string::npos, testsupport::ReadFileBytes(settings).find("display_state")) << "settings written";
}

// The Interfaces sub-menu lists both installed interfaces in the enumerator's order; choosing the
// second makes "main" again in its look, with a bar of its own whose File > Exit ends the program.
TEST_F(MenuBarTest, TheInterfacesSubMenuListsEveryInterfaceAndSwitchesToTheChosenOne) {
  InstallSkin("slate", "102030");
  InstallSkin("ember", "402010");
  const Bar bar = StartToBar();
  ASSERT_NE(0u, bar.window) << Console();
  testsupport::PngPicture both;
  List interfaces;
  ASSERT_TRUE(OpenInterfaces(bar, &both, &interfaces)) << "the Interfaces menu did not open";
  testsupport::ExpectLikeReferenceFile(both,
                                       std::string(ZB_SOURCE_DIR) + "/gui/tests/reference/menu_bar_interfaces.png",
                                       std::string(ZB_BINARY_DIR) + "/tests/gui_shots/menu_bar_interfaces.png", 8);
  input.MoveTo(bar.facts.x + interfaces.left + 20, bar.facts.y + interfaces.Row(1));
  input.Click(1);

  const Bar again = AwaitBar(0x402010u);
  ASSERT_NE(0u, again.window) << "main was not made again in the other interface";
  EXPECT_FALSE(view.Facts(bar.window).exists) << "the first interface's window went";
  EXPECT_TRUE(Exit(again)) << "the new bar's File > Exit";
}

// An interface installed while the program runs (a second start's "-installskin", handed over)
// joins the Interfaces sub-menu of the open bar: the GUI object's news that the list changed
// fills it again.
TEST_F(MenuBarTest, AnInterfaceInstalledWhileTheBarIsOpenJoinsItsInterfacesMenu) {
  InstallSkin("slate", "102030");
  const std::string extra = Made(home / "extra/ember");
  testsupport::WriteFileBytes(extra + "/index.zml", BarSkin("ember", "402010"));
  const Bar bar = StartToBar();
  ASSERT_NE(0u, bar.window) << Console();
  testsupport::ChildProcess second;
  ASSERT_TRUE(second.Start({app + "/zimbrel2", "-installskin", extra}, std::string(), false,
                           testsupport::ChildErrors::Capture));
  EXPECT_EQ(0, second.Wait(kEndMs)) << second.ErrorOutput();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Console().find("ember") != std::string::npos; }, kEndMs))
      << Console();
  testsupport::PngPicture both;
  List interfaces;
  ASSERT_TRUE(OpenInterfaces(bar, &both, &interfaces)) << "the Interfaces menu did not open";
  // The same two entries, in the same order, as with both installed at the start.
  testsupport::ExpectLikeReferenceFile(both,
                                       std::string(ZB_SOURCE_DIR) + "/gui/tests/reference/menu_bar_interfaces.png",
                                       std::string(ZB_BINARY_DIR) + "/tests/gui_shots/menu_bar_installed.png", 8);
  view.AskToClose(bar.window);
  EXPECT_EQ(0, child.Wait(kEndMs)) << child.ErrorOutput();
}

// The View entries are checked while a display of their name is open: the status bar frame that
// the display window opened at the start checks "Status bar", and choosing it closes the frame,
// after which the entry shows unchecked.
TEST_F(MenuBarTest, TheViewChecksFollowTheOpenDisplays) {
  InstallSkin("slate", "102030", kStatusFrame);
  const Bar bar = StartToBar();
  ASSERT_NE(0u, bar.window) << Console();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Rgb(Shot(bar), 200, 290) == 0x30C040u; }))
      << "the status bar frame along the bottom";
  testsupport::PngPicture open;
  List list;
  ASSERT_TRUE(OpenMenu(bar, kViewX, &open, &list)) << "the View menu did not open";
  EXPECT_EQ(kBoxOn, Box(open, list, kStatusView));
  EXPECT_EQ(kBoxOff, Box(open, list, kPlaylistView));
  testsupport::ExpectLikeReferenceFile(open, std::string(ZB_SOURCE_DIR) + "/gui/tests/reference/menu_bar_view.png",
                                       std::string(ZB_BINARY_DIR) + "/tests/gui_shots/menu_bar_view.png", 8);
  Choose(bar, list, kStatusView);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Rgb(Shot(bar), 200, 290) == 0x102030u; }))
      << "ToggleWindow closed the frame";
  ASSERT_TRUE(OpenMenu(bar, kViewX, &open, &list));
  EXPECT_EQ(kBoxOff, Box(open, list, kStatusView)) << "unchecked once the frame is closed";
  view.AskToClose(bar.window);
  EXPECT_EQ(0, child.Wait(kEndMs)) << child.ErrorOutput();
}

// The save-streams entry shows the preference from the start (on here, as a stored setting), and
// choosing it turns the preference over: unchecked at the next opening, and off in the settings
// the end writes.
TEST_F(MenuBarTest, TheSaveStreamsEntryShowsThePreferenceAndTurnsItOver) {
  InstallSkin("slate", "102030");
  Made(fs::path(settings).parent_path().string());
  testsupport::WriteFileBytes(settings,
                              "<?xml version=\"1.0\"?>\n<prefs><section name=\"zimbrel\"><section name=\"player\">"
                              "<item name=\"savestreams\">true</item></section></section></prefs>\n");
  const Bar bar = StartToBar();
  ASSERT_NE(0u, bar.window) << Console();
  testsupport::PngPicture open;
  List list;
  ASSERT_TRUE(OpenMenu(bar, kAudioX, &open, &list)) << "the Audio menu";
  EXPECT_EQ(kBoxOn, Box(open, list, kSaveStreams)) << "the stored preference";
  Choose(bar, list, kSaveStreams);
  ASSERT_TRUE(AwaitClosed(bar, list)) << "the menu closed";
  ASSERT_TRUE(OpenMenu(bar, kAudioX, &open, &list));
  EXPECT_EQ(kBoxOff, Box(open, list, kSaveStreams)) << "turned over";
  // A press beside the list closes it.
  input.MoveTo(bar.facts.x + 300, bar.facts.y + 200);
  input.Click(1);
  ASSERT_TRUE(AwaitClosed(bar, list));
  EXPECT_TRUE(Exit(bar));
  const std::string xml = testsupport::ReadFileBytes(settings);
  EXPECT_NE(std::string::npos, xml.find("<item name=\"savestreams\">false</item>")) << xml;
}

// An interface without the bar's style set gets a flat half-clear grey bar and lists, its entries
// without images (and so, as the markup's items draw, without labels).
TEST_F(MenuBarTest, WithoutItsStyleSetTheBarAndItsListsAreFlatGrey) {
  InstallSkin("slate", "102030", std::string(), std::string());
  ASSERT_TRUE(child.Start({app + "/zimbrel2"}, std::string(), false, testsupport::ChildErrors::Capture));
  // The fill 0x88888888 replaces what stood there (the screen shows its colour channels).
  constexpr uint32_t kGrey = 0x888888;
  Bar bar;
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    bar.window = MainWindow();
    if (!bar.window) return false;
    const testsupport::PngPicture p = Shot(bar);
    bar.facts = view.Facts(bar.window);
    return p.width == 400 && Rgb(p, 5, 2) == kGrey && Rgb(p, 200, 250) == 0x102030u &&
           bar.facts.x == 400 - bar.facts.width / 2;
  }, kStartMs)) << Console();
  const testsupport::PngPicture closed = Shot(bar);
  while (bar.height < closed.height && Rgb(closed, 5, bar.height) == kGrey) ++bar.height;
  EXPECT_GT(bar.height, 10);
  input.MoveTo(bar.facts.x + 30, bar.facts.y + bar.height / 2);
  input.Click(1);
  bool changed = false;
  const testsupport::PngPicture open = Changed(bar, closed.pixels, &changed);
  ASSERT_TRUE(changed) << "the File menu did not open";
  EXPECT_EQ(kGrey, Rgb(open, 30, bar.height + 10)) << "the File list";
  view.AskToClose(bar.window);
  EXPECT_EQ(0, child.Wait(kEndMs)) << child.ErrorOutput();
}

// In devtest mode the bar has no Audio menu, File no Interfaces entry, and View no Player,
// Navigation bar or Online entries.
TEST_F(MenuBarTest, DevtestModeLeavesTheInterfacesAudioAndViewerEntriesOut) {
  InstallSkin("slate", "102030", "<property name=\"devtest\" devtestmode=\"true\"/>");
  const Bar bar = StartToBar();
  ASSERT_NE(0u, bar.window) << Console();
  testsupport::PngPicture open;
  List list;
  ASSERT_TRUE(OpenMenu(bar, kFileX, &open, &list));
  // Six entries: the first, then five more of the middle and last look, then the window below.
  const int below = list.top + 6 * list.entry;
  EXPECT_EQ(kEntryColour, Rgb(open, list.left, below - 1));
  EXPECT_EQ(0x102030u, Rgb(open, list.left, below + 1)) << "File has six entries";
  input.MoveTo(bar.facts.x + 300, bar.facts.y + 200);
  input.Click(1);
  ASSERT_TRUE(AwaitClosed(bar, list));
  ASSERT_TRUE(OpenMenu(bar, kViewX, &open, &list));
  testsupport::ExpectLikeReferenceFile(open, std::string(ZB_SOURCE_DIR) + "/gui/tests/reference/menu_bar_devtest.png",
                                       std::string(ZB_BINARY_DIR) + "/tests/gui_shots/menu_bar_devtest.png", 8);
  view.AskToClose(bar.window);
  EXPECT_EQ(0, child.Wait(kEndMs)) << child.ErrorOutput();
}

}  // namespace
