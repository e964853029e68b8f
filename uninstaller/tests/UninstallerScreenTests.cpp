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

// The place of the package list (window coordinates). The markup has no selection list window
// type yet, so the window is made without it: its place is left out of the comparison with the
// reference, filled with one colour in both, until the list is drawn there.
constexpr int kListLeft = 18, kListTop = 86, kListRight = 382, kListBottom = 302;

testsupport::PngPicture WithoutTheList(testsupport::PngPicture picture) {
  for (int y = kListTop; y < kListBottom; ++y)
    for (int x = kListLeft; x < kListRight; ++x)
      picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)] =
          0xFFFF00FFu;
  return picture;
}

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
    EXPECT_TRUE(child.Start({install.Path("zb2_uninstaller")}, std::string(), false, testsupport::ChildErrors::Capture));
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
  // the bottom drawn over the background (their faces are lighter than its dark body).
  testsupport::PngPicture SettledPicture(unsigned long window) {
    testsupport::ServerView view(s_server->DisplayName());
    testsupport::PngPicture last;
    testsupport::PngPicture shot;
    testsupport::WaitUntil([&] {
      const testsupport::ServerImage image = view.Image(window, {0, 0, kSide, kSide});
      if (image.width != kSide || image.height != kSide) return false;
      shot = testsupport::PngPicture{kSide, kSide, {}};
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) shot.pixels.push_back(image.Argb(x, y) | 0xFF000000u);
      const bool settled = last.pixels == shot.pixels && shot.At(kCancel.x, kCancel.y) != shot.At(200, 392);
      last = shot;
      if (!settled) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return settled;
    }, kMapMs);
    return shot;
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
    const unsigned long window = StartAndAwaitWindow();
    ASSERT_NE(0u, window) << "the program ended with " << child.Wait(0) << ":\n" << child.ErrorOutput();
    const testsupport::WindowFacts facts = testsupport::ServerView(s_server->DisplayName()).Facts(window);
    EXPECT_EQ(kSide, facts.width);
    EXPECT_EQ(kSide, facts.height);
    const testsupport::PngPicture shot = SettledPicture(window);
    testsupport::ExpectLikeReferenceFile(WithoutTheList(shot),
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
