// The packed program's first phase on a private X server, as a user meets it: its window
// "uninstall" drawn from the program's own archive, and its buttons clicked through XTest.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/BoundSuite.h"
#include "testsupport/Bounded.h"
#include "testsupport/PngFile.h"
#include "testsupport/x11/ChildProcess.h"
#include "testsupport/x11/ServerView.h"
#include "testsupport/x11/XvfbServer.h"
#include "uninstaller/UninstallLog.h"
#include "uninstaller/tests/UninstallerTestSupport.h"
#include "zb_test_paths.h"

namespace {

using uninstallertest::FixtureInstall;

constexpr int kSide = 400;  // the window is 400 by 400
constexpr char kToolkitClass[] = "tovrin";
constexpr uint32_t kMapMs = 60000;
constexpr uint32_t kEndMs = 30000;

// Points of the window a user clicks (window coordinates, the buttons' centres).
struct Spot {
  const char* name;
  int x;
  int y;
};
constexpr Spot kCancel{"cancel", 334, 370};
constexpr Spot kClose{"close", 378, 24};
// The body between "Select all" and "ok", level with the buttons' centres: the background's
// shading runs from top to bottom only, so it matches a button's centre until the button is drawn.
constexpr Spot kBodyBesideButtons{"body", 146, 370};
constexpr Spot kOkButton{"ok", 226, 370};
constexpr Spot kSecondPackage{"Orange skin", 120, 116};  // the list's second row

class UninstallerOnScreen : public testsupport::BoundSuite {
 protected:
  static void SetUpTestSuite() {
    testsupport::BoundSuite::SetUpTestSuite();
    s_server = new testsupport::XvfbServer;
    ASSERT_TRUE(s_server->Start(800, 600));
  }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
    testsupport::BoundSuite::TearDownTestSuite();
  }

  void SetUp() override {
    install.AddFile("zimbrel2");
    install.AddFile("skins/orange.zip");
    install.AddFile("OrvaneUnInstall.xml", install.WithRoot(uninstallertest::kTwoPackageLog));
    const std::string program = install.Path("zb2_uninstaller");
    testsupport::WriteFileBytes(program, testsupport::ReadFileBytes(ZB_UNINSTALLER_EXE));
    ASSERT_EQ(0, chmod(program.c_str(), 0755));
    before = FixtureInstall::Tree(install.Root());
  }

  // Starts the installation's copy of the program (the first phase) and waits for its window; 0
  // when the program ended first or mapped nothing in time.
  unsigned long StartAndAwaitWindow() {
    EXPECT_TRUE(
        child.Start({install.Path("zb2_uninstaller")}, std::string(), false, testsupport::ChildErrors::Capture));
    unsigned long window = 0;
    testsupport::WaitUntil(
        [&] {
          if (child.Wait(20) != -1 || child.Pid() <= 0) return true;
          window = MappedWindow();
          return window != 0;
        },
        kMapMs);
    return window;
  }

  // The toolkit's mapped top-level window (0 while there is none).
  unsigned long MappedWindow() {
    testsupport::ServerView view(s_server->DisplayName());
    for (unsigned long window : view.TopWindows())
      if (view.Facts(window).viewable && view.TextProperty(window, "WM_CLASS").rfind(kToolkitClass, 0) == 0)
        return window;
    return 0;
  }

  // The window's picture once drawing has settled: two reads 100 ms apart alike, and the buttons at
  // the bottom drawn over the background (a face unlike the body beside it).
  testsupport::PngPicture SettledPicture(unsigned long window) {
    testsupport::ServerView view(s_server->DisplayName());
    testsupport::PngPicture last;
    testsupport::PngPicture shot;
    testsupport::WaitUntil(
        [&] {
          const testsupport::ServerImage image = view.Image(window, {0, 0, kSide, kSide});
          if (image.width != kSide || image.height != kSide) return false;
          shot = testsupport::OpaquePicture(image);
          const bool settled = last.pixels == shot.pixels &&
                               shot.At(kCancel.x, kCancel.y) != shot.At(kBodyBesideButtons.x, kBodyBesideButtons.y);
          last = shot;
          if (!settled) std::this_thread::sleep_for(std::chrono::milliseconds(100));
          return settled;
        },
        kMapMs);
    return shot;
  }

  // The drawn window's picture with the pointer taken off it first, so that no button shows its
  // hover look. The pointer leaves only once the window is drawn: a window the pointer leaves while
  // it is still being drawn for the first time may stay without its parts.
  testsupport::PngPicture PictureWithoutPointer(unsigned long window) {
    SettledPicture(window);
    {
      const testsupport::WindowFacts facts = testsupport::ServerView(s_server->DisplayName()).Facts(window);
      testsupport::FakeInput input(s_server->DisplayName());
      if (input.IsOpen()) input.MoveTo(facts.x + facts.width + 20, facts.y + facts.height + 20);
    }
    return SettledPicture(window);
  }

  // A click on the spot of the window, as a user makes it: the pointer moved there, then pressed.
  void Click(unsigned long window, const Spot& spot) {
    const testsupport::WindowFacts facts = testsupport::ServerView(s_server->DisplayName()).Facts(window);
    testsupport::FakeInput input(s_server->DisplayName());
    ASSERT_TRUE(input.IsOpen());
    input.MoveTo(facts.x + spot.x, facts.y + spot.y);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    input.Click(1);
  }

  testsupport::ScopedEnv display{"DISPLAY", s_server ? s_server->DisplayName().c_str() : nullptr};
  FixtureInstall install;
  std::vector<std::string> before;
  testsupport::ChildProcess child;
  static testsupport::XvfbServer* s_server;
};

testsupport::XvfbServer* UninstallerOnScreen::s_server = nullptr;

}  // namespace

// The window "uninstall" is mapped at its size and drawn from the program's archive; cancel and the
// close button each end the first phase with status 0, no second phase (no script folder, no
// working copy) and the installation as it was.
TEST_F(UninstallerOnScreen, TheWindowShowsAndCancelOrCloseRemovesNothing) {
  for (const Spot& button : {kCancel, kClose}) {
    SCOPED_TRACE(button.name);
    // The pointer leaves where the last run's click left it: a button under it would show its hover.
    testsupport::FakeInput(s_server->DisplayName()).MoveTo(0, 0);
    const unsigned long window = StartAndAwaitWindow();
    ASSERT_NE(0u, window) << "the program ended with " << child.Wait(0) << ":\n" << child.ErrorOutput();
    const testsupport::WindowFacts facts = testsupport::ServerView(s_server->DisplayName()).Facts(window);
    EXPECT_EQ(kSide, facts.width);
    EXPECT_EQ(kSide, facts.height);
    const testsupport::PngPicture shot = PictureWithoutPointer(window);
    testsupport::ExpectLikeReferenceFile(shot,
                                         std::string(ZB_SOURCE_DIR) + "/uninstaller/tests/reference/uninstall.png",
                                         std::string(ZB_BINARY_DIR) + "/tests/uninstaller_shots/uninstall.png", 8);
    Click(window, button);
    EXPECT_EQ(0, child.Wait(kEndMs)) << child.ErrorOutput();
    EXPECT_EQ("", install.Boxes());
    EXPECT_EQ(before, FixtureInstall::Tree(install.Root())) << "nothing removed, no working copy";
    EXPECT_TRUE(install.TempEntries().empty()) << "no script folder: no second phase";
  }
}

// The window is dragged by its body: a press between the bar and the buttons, moved by (60, 40)
// and let go, takes the window along by as much.
TEST_F(UninstallerOnScreen, TheWindowIsDraggedByItsBody) {
  const unsigned long window = StartAndAwaitWindow();
  ASSERT_NE(0u, window) << "the program ended with " << child.Wait(0) << ":\n" << child.ErrorOutput();
  SettledPicture(window);
  testsupport::ServerView view(s_server->DisplayName());
  const testsupport::WindowFacts start = view.Facts(window);
  {
    testsupport::FakeInput input(s_server->DisplayName());
    ASSERT_TRUE(input.IsOpen());
    input.MoveTo(start.x + 200, start.y + 340);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    input.Button(1, true);
    for (int step = 1; step <= 4; ++step) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      input.MoveTo(start.x + 200 + 15 * step, start.y + 340 + 10 * step);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    input.Button(1, false);
  }
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    const testsupport::WindowFacts now = view.Facts(window);
    return now.x == start.x + 60 && now.y == start.y + 40;
  })) << "at " << view.Facts(window).x << "," << view.Facts(window).y << " from " << start.x << "," << start.y;
  Click(window, kCancel);
  EXPECT_EQ(0, child.Wait(kEndMs)) << child.ErrorOutput();
  EXPECT_EQ(before, FixtureInstall::Tree(install.Root()));
}

// A user's removal of one package: the list shows the log's packages, none chosen; a click on the
// second row chooses "Orange skin" alone (its row lit, its box ticked), and "ok" writes the script
// and ends the first phase with status 0. The second phase it started removes that package's file
// and folder and nothing else, replaces the log by one that lists the other package only, takes
// its script folder away and says "Uninstall successful.".
TEST_F(UninstallerOnScreen, ChoosingOnePackageAndOkRemovesItAlone) {
  const unsigned long window = StartAndAwaitWindow();
  ASSERT_NE(0u, window) << "the program ended with " << child.Wait(0) << ":\n" << child.ErrorOutput();
  const testsupport::PngPicture listed = PictureWithoutPointer(window);
  Click(window, kSecondPackage);
  testsupport::PngPicture chosen;
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    chosen = PictureWithoutPointer(window);
    return chosen.pixels != listed.pixels;
  })) << "the row shows no choice";
  testsupport::ExpectLikeReferenceFile(chosen,
                                       std::string(ZB_SOURCE_DIR) + "/uninstaller/tests/reference/uninstall_chosen.png",
                                       std::string(ZB_BINARY_DIR) + "/tests/uninstaller_shots/uninstall_chosen.png", 8);
  Click(window, kOkButton);
  EXPECT_EQ(0, child.Wait(kEndMs)) << child.ErrorOutput();

  // The second phase runs on its own after the first has ended: its box is its last step.
  const std::string done = uninstallertest::BoxRecord("Complete", "Uninstall successful.");
  EXPECT_TRUE(testsupport::WaitUntil([&] { return install.Boxes() == done; }, kEndMs)) << install.Boxes();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return install.TempEntries().empty(); }, kEndMs))
      << "the script folder is left";
  const std::vector<std::string> after = FixtureInstall::Tree(install.Root());
  EXPECT_EQ((std::vector<std::string>{"OrvaneUnInstall.xml", "zb2_uninstaller", "zimbrel2"}), after);
  const StringArrayW left = ReadPackageAttributes(install.Places().log, "ID");
  ASSERT_EQ(1, left.Count());
  EXPECT_EQ("core", testsupport::Narrow(left[0]));
}
