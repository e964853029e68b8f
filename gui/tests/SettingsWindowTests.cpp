// The settings window. Its menu for a node of the settings tree is checked as a table over a small
// tree made here. Then zimbrel2 runs from an installation of its own on a private X server, with a
// library configuration that adds one settings item whose page no library makes ("broken page",
// the only item below "visual plugins"), and an interface whose main window has a button opening
// the settings window as a user would. The window opens on the languages page under the menu
// "preferences" > "languages"; the user goes to the broken item, which shows the "noSettings"
// page with the item as a plain entry after the submenu of its parent's siblings; and on the
// network page the user switches the proxy on and types its address, user and password, which the
// program stores: the password shows only masked, and is never written in the clear.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gui/packages/PrefsTree.h"
#include "gui/tests/InstalledProgram.h"
#include "gui/windows/SettingsWindow.h"
#include "testsupport/Bounded.h"
#include "testsupport/PngFile.h"
#include "testsupport/TestSupport.h"
#include "testsupport/x11/ChildProcess.h"
#include "testsupport/x11/ServerView.h"
#include "zb_test_paths.h"

namespace {

using gui::PrefsNode;
using gui::SettingsMenuEntry;

// An entry as text: an item "name#index", a submenu "name[...]".
std::string Describe(const std::vector<SettingsMenuEntry>& entries) {
  std::string text;
  for (const SettingsMenuEntry& e : entries) {
    if (!text.empty()) text += " ";
    text += testsupport::Narrow(e.title);
    text += e.index >= 0 ? "#" + std::to_string(e.index) : "[" + Describe(e.entries) + "]";
  }
  return text;
}

PrefsNode* Add(PrefsNode* parent, const char* name) {
  auto node = std::make_unique<PrefsNode>();
  node->name = testsupport::Wide(name);
  node->parent = parent;
  parent->children.push_back(std::move(node));
  return parent->children.back().get();
}

// root > single > {x, y, z > {q}}; root > other.
TEST(SettingsMenuPlan, ANodeWithoutSiblingsIsAPlainItemAndSiblingsOpenASubmenu) {
  PrefsNode root;
  PrefsNode* single = Add(&root, "single");
  PrefsNode* x = Add(single, "x");
  PrefsNode* y = Add(single, "y");
  PrefsNode* z = Add(single, "z");
  PrefsNode* q = Add(z, "q");
  PrefsNode lone;
  PrefsNode* only = Add(&lone, "only");
  PrefsNode* below = Add(only, "below");
  const struct Case {
    const PrefsNode* node;
    std::string menu;
    std::vector<const PrefsNode*> nodes;
  } cases[] = {
      // Three siblings: a submenu of the three, z nesting its own child.
      {x, "single#0 x[x#1 y#2 z[q#3]]", {single, x, y, q}},
      // q has no sibling: after the submenus of its ancestors it is a plain item.
      {q, "single#0 z[x#1 y#2 z[q#3]] q#4", {single, x, y, q, q}},
      {single, "single#0", {single}},
      {below, "only#0 below#1", {only, below}},
      {&root, "", {}},
      {nullptr, "", {}},
  };
  for (const Case& c : cases) {
    std::vector<const PrefsNode*> nodes{&root};
    EXPECT_EQ(c.menu, Describe(gui::PlanSettingsMenu(c.node, &nodes))) << c.menu;
    EXPECT_EQ(c.nodes, nodes) << c.menu;
  }
}

// The main window of 200 x 60 is a button that opens the settings window.
constexpr char kIndex[] = R"(<?zml version="0.5"?>
<zml>
<interface unique_name="teamzimbrel/settings_window_test/1">
<exports><zimbrel2_frame name="main" window="main"/></exports>
<window name="main" offset="0,0,200,60">
  <imagestyle name="background"><color_fill color="#FF203040"/></imagestyle>
  <window name="Open" type="Button" offset="10,10,190,50" hitstyle="ACTIVE">
    <imagestyle name="state0"><color_fill color="#FF405060"/></imagestyle>
    <script name="OnClick">:zimbrel.LaunchSettingsPopup();</script>
  </window>
</window>
</interface>
</zml>
)";

// {5E77A0B1-2C3D-4E5F-8A9B-0C1D2E3F4A5B}: a settings item no library serves.
constexpr char kBrokenPage[] = "analog CFCA84C5-81E3-4C3C-8AD6-1761B146EA3C 5E77A0B1-2C3D-4E5F-8A9B-0C1D2E3F4A5B "
                               "\"broken page\"\n";

constexpr int kTolerance = 8;
// The settings window's own area inside the popup window.
constexpr int kInsetX = 8, kInsetY = 36;

class SettingsWindowInProgram : public InstalledProgramTest {
 protected:
  void SetUp() override {
    InstallProgram();
    std::filesystem::create_directories(app + "/interfaces/settings");
    testsupport::WriteFileBytes(app + "/interfaces/settings/index.zml", kIndex);
    testsupport::WriteFileBytes(config, testsupport::ReadFileBytes(testsupport::TestLibraryConfig()) + kBrokenPage);
    // The console's lines go to a file too, where the pages' script errors would stand.
    testsupport::WriteFileBytes(app + "/quarn.xrc",
                                "<?xml version=\"1.0\"?>\n<init><script>:console.EnableDiskLogging(true);</script></init>\n");
  }

  // Starts the program, clicks the main window's button and waits for the settings window to show
  // its first page; its window, 0 when it did not come (the program then asked to close).
  unsigned long OpenSettings() {
    if (!child.Start({app + "/zimbrel2"}, std::string(), false, testsupport::ChildErrors::Capture)) return 0;
    int code = -1;
    main = AwaitMainOrEnd(child, &code);
    EXPECT_NE(0u, main) << "the program ended (" << code << "): " << child.ErrorOutput();
    if (!main) return 0;
    // Once shown, the button's colour stands in the middle.
    testsupport::WaitUntil([&] { return (view.Image(main, {100, 30, 1, 1}).Argb(0, 0) & 0xFFFFFF) == 0x405060; },
                           kStartMs);
    auto found = [&] {
      for (unsigned long w : view.TopWindows())
        if (w != main && view.Facts(w).viewable && view.TextProperty(w, "WM_CLASS").rfind(kToolkitClass, 0) == 0)
          settings = w;
      return settings != 0;
    };
    // A click that came before the window took input is given again, as a user would.
    for (int attempt = 0; attempt < 10 && !found(); ++attempt) {
      // Where the window stands now (the program places it after mapping it).
      const testsupport::WindowFacts facts = view.Facts(main);
      input.MoveTo(facts.x + 100, facts.y + 30);
      input.Click(1);
      // Away from both windows, so no entry is shown hovered.
      input.MoveTo(790, 590);
      testsupport::WaitUntil(found, 3000);
    }
    if (!settings) {
      view.AskToClose(main);
      child.Wait(kEndMs);
      return 0;
    }
    // Under load the window can be found before it has its size: it is judged once a grab of it
    // comes back whole.
    testsupport::WaitUntil([&] {
      place = view.Facts(settings);
      return place.width > 0 && place.height > 0 && Shot().width == place.width;
    });
    Steady();
    return settings;
  }

  testsupport::PngPicture Shot() {
    return testsupport::OpaquePicture(view.Image(settings, {0, 0, place.width, place.height}));
  }
  // The window's picture once it stopped changing (fades and the page's intro ended).
  testsupport::PngPicture Steady() {
    testsupport::PngPicture shot = Shot();
    while (testsupport::WaitUntil([&] { return Shot().pixels != shot.pixels; }, 1500)) shot = Shot();
    return shot;
  }
  void Expect(const testsupport::PngPicture& shot, const std::string& name) {
    testsupport::ExpectLikeReferenceFile(shot, std::string(ZB_SOURCE_DIR) + "/gui/tests/reference/" + name + ".png",
                                         std::string(ZB_BINARY_DIR) + "/tests/gui_shots/" + name + ".png", kTolerance);
  }
  // A click at a point of the settings window (its own coordinates, below the title).
  void ClickAt(int x, int y) {
    HoverAt(x, y);
    input.Click(1);
  }
  // Where the window stands now: the program places a window after mapping it.
  // A user clicks into a field, types once it shows its caret and sees the text come.
  void TypeInto(int x, int y, const std::string& text) {
    const testsupport::PngPicture before = Steady();
    ClickAt(x, y);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Shot().pixels != before.pixels; })) << "no caret";
    const testsupport::PngPicture focused = Steady();
    input.Type(text);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Shot().pixels != focused.pixels; })) << "nothing typed";
  }
  // ... and sends it with Return.
  void Enter(int x, int y, const std::string& text) {
    TypeInto(x, y, text);
    input.Tap(0xFF0D);
  }
  void HoverAt(int x, int y) {
    place = view.Facts(settings);
    input.MoveTo(place.x + kInsetX + x, place.y + kInsetY + y);
  }

  // Both windows closed: the program ends and stores its settings.
  void CloseAll() {
    view.AskToClose(settings);
    testsupport::WaitUntil([&] { return !view.Facts(settings).exists; });
    view.AskToClose(main);
    EXPECT_EQ(0, child.Wait(kEndMs)) << child.ErrorOutput();
  }
  std::string Console() { return testsupport::ReadFileBytes(home / "config/Team Zimbrel/consolelog.txt"); }
  std::string Settings() { return testsupport::ReadFileBytes(home / "config/Team Zimbrel/zimbrel2/settings.xml"); }

  std::string config = home / "qorlib.conf";
  testsupport::ScopedEnv withBrokenPage{"QOR_LIBRARY_PATH", config.c_str()};
  testsupport::ChildProcess child;
  testsupport::ServerView view{s_server ? s_server->DisplayName() : std::string()};
  testsupport::FakeInput input{s_server ? s_server->DisplayName() : std::string()};
  unsigned long main = 0;
  unsigned long settings = 0;
  testsupport::WindowFacts place;
};

TEST_F(SettingsWindowInProgram, TheMenuFollowsTheTreeAndABrokenPageFallsBackToNoSettings) {
  ASSERT_TRUE(input.IsOpen());
  ASSERT_NE(0u, OpenSettings()) << "no settings window: " << child.ErrorOutput();
  Expect(Steady(), "settings_window");
  // "preferences" has two siblings: its entry opens the root's three children.
  ClickAt(40, 8);
  Expect(Steady(), "settings_menu_root");
  // "visual plugins" holds one item, in a submenu of its own.
  HoverAt(50, 58);
  Expect(Steady(), "settings_menu_nested");
  // The broken item shows the "noSettings" page; as the only child of its parent it is a plain
  // entry after the submenu of "visual plugins" and its siblings.
  ClickAt(140, 58);
  Expect(Steady(), "settings_no_settings");
  CloseAll();
}

// The network page: the user switches the proxy on, gives its address, asks for a log-in and types
// the user and the password, each sent with Enter. The password field shows only masks while it
// is typed; the program stores the proxy, and the password nowhere in the clear.
TEST_F(SettingsWindowInProgram, TheNetworkPageStoresTheProxyAndNeverShowsThePassword) {
  ASSERT_TRUE(input.IsOpen());
  ASSERT_NE(0u, OpenSettings()) << "no settings window: " << child.ErrorOutput();
  const std::string password = "Pw-s3cret!";
  // "languages" lists the seven preference pages; "network" is the fifth.
  ClickAt(110, 8);
  Steady();
  ClickAt(110, 92);
  Expect(Steady(), "settings_network");
  // Page coordinates: the page stands below the menu.
  const int top = 20;
  ClickAt(20, top + 54);  // Connect through a proxy server
  Enter(200, top + 83, "http://127.0.0.1:3128/");
  ClickAt(20, top + 114);  // The proxy asks for a user name and password
  Enter(200, top + 143, "listener");
  TypeInto(200, top + 173, password);
  // Only masks: the field as typed is like its reference, whatever the password's letters.
  const testsupport::PngPicture typed = Steady();
  Expect(typed, "settings_network_typed");
  input.Tap(0xFF0D);
  Expect(Steady(), "settings_network_stored");
  CloseAll();
  const std::string stored = Settings();
  for (const char* item : {"enabled", "authenabled"})
    EXPECT_NE(std::string::npos, stored.find(std::string("name=\"") + item + "\"")) << stored;
  EXPECT_NE(std::string::npos, stored.find("http://127.0.0.1:3128/")) << stored;
  EXPECT_NE(std::string::npos, stored.find("listener")) << stored;
  EXPECT_NE(std::string::npos, stored.find("AuthPassword")) << stored;
  EXPECT_EQ(std::string::npos, stored.find(password)) << "the password in the clear: " << stored;
  EXPECT_EQ(std::string::npos, child.ErrorOutput().find(password)) << "the password in the program's output";
}

// Every preference page opens from the "languages" submenu and shows its controls, each differing
// from the page before it (the pictures are kept for a look in the build tree's gui_shots), with
// no script error on the console; the playlist page's check box writes its preference.
TEST_F(SettingsWindowInProgram, EveryPreferencePageOpens) {
  ASSERT_TRUE(input.IsOpen());
  ASSERT_NE(0u, OpenSettings()) << "no settings window: " << child.ErrorOutput();
  const char* pages[] = {"languages", "playlist", "visual", "filetypes", "network", "miscellaneous", "audio"};
  testsupport::PngPicture shown = Steady();
  for (int i = 1; i < 7; ++i) {
    ClickAt(100, 8);
    Steady();
    ClickAt(100, 24 + 17 * i);
    HoverAt(300, 300);
    const testsupport::PngPicture page = Steady();
    EXPECT_NE(shown.pixels, page.pixels) << pages[i] << " did not open";
    // On the playlist page the user stops added files from playing at once.
    if (i == 1) ClickAt(20, 20 + 86);
    testsupport::WritePng(std::string(ZB_BINARY_DIR) + "/tests/gui_shots/settings_page_" + pages[i] + ".png",
                          page.width, page.height, false, [&](int x, int y) { return page.At(x, y); });
    shown = page;
  }
  CloseAll();
  // No page's script failed (a script error is one "Error in script" block on the console).
  const std::string console = Console();
  EXPECT_EQ(std::string::npos, console.find("Error")) << console;
  const std::string stored = Settings();
  EXPECT_NE(std::string::npos, stored.find("<item name=\"playimmediately\">0</item>")) << stored;
  EXPECT_NE(std::string::npos, stored.find("<item name=\"append\">true</item>")) << stored;
}

}  // namespace
