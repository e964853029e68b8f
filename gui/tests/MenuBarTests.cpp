// The menu bar inside the program: zimbrel2 started from an installation of its own on a private X
// server, with test interfaces whose main window holds a display window. The display window opens
// the program's default displays, the first of them the "menu" component: the bar along its top.
// A user opens the bar's menus with the pointer; File > Exit ends the program, and the Interfaces
// sub-menu lists every installed interface and switches to the one chosen.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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
// entries whose first is lighter, and white texts.
std::string BarSkin(const std::string& name, const std::string& background, const std::string& more = std::string()) {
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
         "<property name=\"ZB2_TopMenu\" img_top_background=\"bar\" img_top_item_first=\"menu\""
         " img_top_item_middle=\"menu\" img_top_item_last=\"menu\" text_offset_top=\"6,2,-6,-2\""
         " top_font_color1=\"#FFF28C28\" top_font_color2=\"#FFD8D8D8\""
         " img_drop_item_first=\"firstentry\" img_drop_item_middle=\"entry\" img_drop_item_last=\"entry\""
         " text_offset_drop=\"8,0,-8,0\" drop_font_color1=\"#FFFFFFFF\" drop_font_color2=\"#FFFFFFFF\""
         " img_checkoff=\"boxoff\" img_checkon=\"boxon\" checkbox_offset=\"4,5,12,13\" text_offset_toggle=\"16,0,0,0\""
         " img_notselected=\"boxoff\" img_selected=\"boxon\" selecticon_offset=\"4,5,12,13\""
         " text_offset_select=\"16,0,0,0\"/>"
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

  void InstallSkin(const std::string& name, const std::string& background, const std::string& more = std::string()) {
    Made(app + "/interfaces/" + name);
    testsupport::WriteFileBytes(app + "/interfaces/" + name + "/index.zml", BarSkin(name, background, more));
  }

  static uint32_t Rgb(const testsupport::PngPicture& p, int x, int y) { return p.At(x, y) & 0xFFFFFFu; }

  testsupport::PngPicture Shot(testsupport::ServerView& view, unsigned long window) {
    return testsupport::OpaquePicture(view.Image(window, {0, 0, 400, 300}));
  }

  // Waits for the program's main window in that background (0xRRGGBB, below the bar), centred,
  // with its bar drawn; the window (0 when none comes) and the bar's height.
  unsigned long AwaitBar(testsupport::ServerView& view, uint32_t background, testsupport::WindowFacts* facts,
                         int* barHeight) {
    unsigned long window = 0;
    testsupport::WaitUntil([&] {
      window = MainWindow();
      if (!window) return false;
      const testsupport::PngPicture p = Shot(view, window);
      if (p.width != 400 || Rgb(p, 200, 250) != background || Rgb(p, 5, 2) != kBarColour) return false;
      int h = 0;
      while (h < p.height && Rgb(p, 5, h) == kBarColour) ++h;
      *barHeight = h;
      *facts = view.Facts(window);
      return facts->x == 400 - facts->width / 2 && facts->y == 300 - facts->height / 2;
    }, kStartMs);
    return window;
  }

  // Starts the program and waits for the first interface's (slate's) bar, as AwaitBar.
  unsigned long StartToBar(testsupport::ChildProcess& child, testsupport::ServerView& view,
                           testsupport::WindowFacts* facts, int* barHeight) {
    if (!child.Start({app + "/zimbrel2"}, std::string(), false, testsupport::ChildErrors::Capture)) return 0;
    return AwaitBar(view, 0x102030u, facts, barHeight);
  }

  // Waits until the picture changes from before and then holds still; the last picture.
  testsupport::PngPicture Changed(const std::function<testsupport::PngPicture()>& shot,
                                  const std::vector<uint32_t>& before, bool* changed) {
    testsupport::PngPicture now;
    *changed = testsupport::WaitUntil([&] {
      now = shot();
      return now.pixels != before;
    });
    testsupport::WaitUntil([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      const testsupport::PngPicture again = shot();
      const bool same = again.pixels == now.pixels;
      now = again;
      return same;
    });
    return now;
  }

  // Where a list opened below the bar stands, given its top left corner: its top, its left edge, its entries' height (the
  // first entry's run of its own colour down its left edge) and its right edge. False when no list
  // shows there.
  struct List {
    int left = 0, top = 0, right = 0, entry = 0;
    int Row(int row) const { return top + row * entry + entry / 2; }
  };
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
  bool OpenMenu(testsupport::ServerView& view, testsupport::FakeInput& input, unsigned long window,
                const testsupport::WindowFacts& main, int barHeight, int x, testsupport::PngPicture* picture,
                List* list) {
    auto shot = [&] { return Shot(view, window); };
    const std::vector<uint32_t> closed = shot().pixels;
    input.MoveTo(main.x + x, main.y + barHeight / 2);
    input.Click(1);
    bool changed = false;
    *picture = Changed(shot, closed, &changed);
    if (!changed) return false;
    for (int left = x - 40; left < x; ++left)
      if (left >= 0 && FindList(*picture, left, barHeight, list)) return true;
    return false;
  }
  bool OpenFile(testsupport::ServerView& view, testsupport::FakeInput& input, unsigned long window,
                const testsupport::WindowFacts& main, int barHeight, testsupport::PngPicture* picture, List* list) {
    return OpenMenu(view, input, window, main, barHeight, kFileX, picture, list);
  }
  // The check box of the row of a list: kBoxOn or kBoxOff.
  static uint32_t Box(const testsupport::PngPicture& p, const List& list, int row) {
    return Rgb(p, list.left + kBoxX, list.top + row * list.entry + kBoxY);
  }

  std::string settings = home / "config/Team Zimbrel/zimbrel2/settings.xml";
};

// The bar with its File menu open, as the user sees it: five menus on the charcoal bar, the File
// list below its entry with every fixed entry labelled from the "topmenu" texts.
TEST_F(MenuBarTest, TheBarAndItsFileMenuLookAsTheInterfaceSays) {
  InstallSkin("slate", "102030");
  testsupport::ChildProcess child;
  testsupport::ServerView view(s_server->DisplayName());
  testsupport::WindowFacts main;
  int barHeight = 0;
  const unsigned long window = StartToBar(child, view, &main, &barHeight);
  ASSERT_NE(0u, window) << Console();
  EXPECT_GT(barHeight, 10) << "a bar as high as its entries";
  EXPECT_LT(barHeight, 40);
  testsupport::FakeInput input(s_server->DisplayName());
  ASSERT_TRUE(input.IsOpen());
  testsupport::PngPicture open;
  List file;
  ASSERT_TRUE(OpenFile(view, input, window, main, barHeight, &open, &file)) << "the File menu did not open";
  testsupport::ExpectLikeReferenceFile(open, std::string(ZB_SOURCE_DIR) + "/gui/tests/reference/menu_bar_file.png",
                                       std::string(ZB_BINARY_DIR) + "/tests/gui_shots/menu_bar_file.png", 8);
  view.AskToClose(window);
  EXPECT_EQ(0, child.Wait(kEndMs)) << child.ErrorOutput();
}

// File > Exit ends the program as a clean end does: exit code 0 and the settings written again.
TEST_F(MenuBarTest, FileExitEndsTheProgramAndWritesTheSettings) {
  InstallSkin("slate", "102030");
  testsupport::ChildProcess child;
  testsupport::ServerView view(s_server->DisplayName());
  testsupport::WindowFacts main;
  int barHeight = 0;
  const unsigned long window = StartToBar(child, view, &main, &barHeight);
  ASSERT_NE(0u, window) << Console();
  // The first start wrote the settings; what stands there after the end was written by the end.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return fs::exists(settings); }, kStartMs));
  fs::remove(settings);
  testsupport::FakeInput input(s_server->DisplayName());
  testsupport::PngPicture open;
  List file;
  ASSERT_TRUE(OpenFile(view, input, window, main, barHeight, &open, &file));
  input.MoveTo(main.x + file.left + 30, main.y + file.Row(kExit));
  input.Click(1);
  EXPECT_EQ(0, child.Wait(kEndMs)) << child.ErrorOutput();
  EXPECT_LE(child.Pid(), 0) << "Exit ended the program";
  EXPECT_NE(std::string::npos, testsupport::ReadFileBytes(settings).find("display_state")) << "settings written";
}

// The Interfaces sub-menu lists both installed interfaces in the enumerator's order; choosing the
// second makes "main" again in its look, with a bar of its own whose File > Exit ends the program.
TEST_F(MenuBarTest, TheInterfacesSubMenuListsEveryInterfaceAndSwitchesToTheChosenOne) {
  InstallSkin("slate", "102030");
  InstallSkin("ember", "402010");
  testsupport::ChildProcess child;
  testsupport::ServerView view(s_server->DisplayName());
  testsupport::WindowFacts main;
  int barHeight = 0;
  const unsigned long window = StartToBar(child, view, &main, &barHeight);
  ASSERT_NE(0u, window) << Console();
  testsupport::FakeInput input(s_server->DisplayName());
  testsupport::PngPicture open;
  List file;
  ASSERT_TRUE(OpenFile(view, input, window, main, barHeight, &open, &file));
  // The pointer on Interfaces opens its list beside the entry.
  input.MoveTo(main.x + file.left + 30, main.y + file.Row(kInterfaces));
  bool changed = false;
  const testsupport::PngPicture both =
      Changed([&] { return Shot(view, window); }, open.pixels, &changed);
  ASSERT_TRUE(changed) << "the Interfaces menu did not open";
  List interfaces;
  ASSERT_TRUE(FindList(both, file.right, file.top + kInterfaces * file.entry, &interfaces));
  testsupport::ExpectLikeReferenceFile(both,
                                       std::string(ZB_SOURCE_DIR) + "/gui/tests/reference/menu_bar_interfaces.png",
                                       std::string(ZB_BINARY_DIR) + "/tests/gui_shots/menu_bar_interfaces.png", 8);
  input.MoveTo(main.x + interfaces.left + 20, main.y + interfaces.Row(1));
  input.Click(1);

  testsupport::WindowFacts placed;
  int againHeight = 0;
  const unsigned long again = AwaitBar(view, 0x402010u, &placed, &againHeight);
  ASSERT_NE(0u, again) << "main was not made again in the other interface";
  EXPECT_FALSE(view.Facts(window).exists) << "the first interface's window went";
  ASSERT_TRUE(OpenFile(view, input, again, placed, againHeight, &open, &file)) << "the new bar's File menu";
  input.MoveTo(placed.x + file.left + 30, placed.y + file.Row(kExit));
  input.Click(1);
  EXPECT_EQ(0, child.Wait(kEndMs)) << child.ErrorOutput();
  EXPECT_LE(child.Pid(), 0);
}

// The View entries are checked while a display of their name is open: the status bar frame that
// the display window opened at the start checks "Status bar", and choosing it closes the frame,
// after which the entry shows unchecked.
TEST_F(MenuBarTest, TheViewChecksFollowTheOpenDisplays) {
  InstallSkin("slate", "102030", kStatusFrame);
  testsupport::ChildProcess child;
  testsupport::ServerView view(s_server->DisplayName());
  testsupport::WindowFacts main;
  int barHeight = 0;
  const unsigned long window = StartToBar(child, view, &main, &barHeight);
  ASSERT_NE(0u, window) << Console();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Rgb(Shot(view, window), 200, 290) == 0x30C040u; }))
      << "the status bar frame along the bottom";
  testsupport::FakeInput input(s_server->DisplayName());
  testsupport::PngPicture open;
  List list;
  ASSERT_TRUE(OpenMenu(view, input, window, main, barHeight, kViewX, &open, &list)) << "the View menu did not open";
  EXPECT_EQ(kBoxOn, Box(open, list, kStatusView));
  EXPECT_EQ(kBoxOff, Box(open, list, kPlaylistView));
  testsupport::ExpectLikeReferenceFile(open, std::string(ZB_SOURCE_DIR) + "/gui/tests/reference/menu_bar_view.png",
                                       std::string(ZB_BINARY_DIR) + "/tests/gui_shots/menu_bar_view.png", 8);
  input.MoveTo(main.x + list.left + 30, main.y + list.Row(kStatusView));
  input.Click(1);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Rgb(Shot(view, window), 200, 290) == 0x102030u; }))
      << "ToggleWindow closed the frame";
  ASSERT_TRUE(OpenMenu(view, input, window, main, barHeight, kViewX, &open, &list));
  EXPECT_EQ(kBoxOff, Box(open, list, kStatusView)) << "unchecked once the frame is closed";
  view.AskToClose(window);
  EXPECT_EQ(0, child.Wait(kEndMs)) << child.ErrorOutput();
}

// The save-streams entry shows the preference from the start (on here, as a stored setting), and
// choosing it turns the preference over: unchecked at the next opening, and off in the settings
// the end writes.
TEST_F(MenuBarTest, TheSaveStreamsEntryShowsThePreferenceAndTurnsItOver) {
  InstallSkin("slate", "102030");
  const std::string folder = home / "config/Team Zimbrel/zimbrel2";
  Made(folder);
  testsupport::WriteFileBytes(folder + "/settings.xml",
                              "<?xml version=\"1.0\"?>\n<prefs><section name=\"zimbrel\"><section name=\"player\">"
                              "<item name=\"savestreams\">true</item></section></section></prefs>\n");
  testsupport::ChildProcess child;
  testsupport::ServerView view(s_server->DisplayName());
  testsupport::WindowFacts main;
  int barHeight = 0;
  const unsigned long window = StartToBar(child, view, &main, &barHeight);
  ASSERT_NE(0u, window) << Console();
  testsupport::FakeInput input(s_server->DisplayName());
  testsupport::PngPicture open;
  List list;
  ASSERT_TRUE(OpenMenu(view, input, window, main, barHeight, kAudioX, &open, &list)) << "the Audio menu";
  EXPECT_EQ(kBoxOn, Box(open, list, kSaveStreams)) << "the stored preference";
  input.MoveTo(main.x + list.left + 30, main.y + list.Row(kSaveStreams));
  input.Click(1);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Rgb(Shot(view, window), list.left + 1, list.top) != kFirstEntryColour; }))
      << "the menu closed";
  ASSERT_TRUE(OpenMenu(view, input, window, main, barHeight, kAudioX, &open, &list));
  EXPECT_EQ(kBoxOff, Box(open, list, kSaveStreams)) << "turned over";
  // A press beside the list closes it; then File > Exit.
  input.MoveTo(main.x + 300, main.y + 200);
  input.Click(1);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Rgb(Shot(view, window), list.left + 1, list.top) != kFirstEntryColour; }));
  ASSERT_TRUE(OpenFile(view, input, window, main, barHeight, &open, &list));
  input.MoveTo(main.x + list.left + 30, main.y + list.Row(kExit));
  input.Click(1);
  EXPECT_EQ(0, child.Wait(kEndMs)) << child.ErrorOutput();
  const std::string xml = testsupport::ReadFileBytes(folder + "/settings.xml");
  EXPECT_NE(std::string::npos, xml.find("<item name=\"savestreams\">false</item>")) << xml;
}

}  // namespace
