// The launcher's windows under a private X server, looked at and driven as a user would: the splash
// while the player starts (its place and picture, a click, its end with the start), and the box that
// says the framework is missing (closed with OK, or with the Return key).
#include <X11/keysym.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/Process.h"
#include "testsupport/PngFile.h"
#include "testsupport/x11/ServerView.h"
#include "testsupport/x11/XvfbServer.h"
#include "zb2_stub_exe/Launcher.h"
#include "zb2_stub_exe/SplashPicture.h"
#include "zb2_stub_exe/tests/LauncherTestBed.h"

namespace {

struct TopWindow {
  unsigned long id = 0;  // 0: no top-level window has the name
  testsupport::WindowFacts facts;
};

constexpr int kScreenWidth = 800, kScreenHeight = 600;

struct WindowTest : launchertest::LauncherTest {
  void SetUp() override {
    ASSERT_TRUE(server.Start(kScreenWidth, kScreenHeight));
    display = std::make_unique<testsupport::ScopedEnv>("DISPLAY", server.DisplayName().c_str());
    place = FindInstancePlace();  // named after the display now
  }
  // The top-level window of the name (its WM_NAME), as the server has it now.
  TopWindow FindTopWindow(const std::string& name) {
    testsupport::ServerView view(server.DisplayName());
    for (unsigned long w : view.TopWindows())
      if (view.TextProperty(w, "WM_NAME") == name) return TopWindow{w, view.Facts(w)};
    return TopWindow{};
  }
  TopWindow WaitForWindow(const std::string& name, uint32_t timeoutMs = 10000) {
    TopWindow w;
    testsupport::WaitUntil([&] { return (w = FindTopWindow(name)).facts.viewable; }, timeoutMs);
    return w;
  }
  bool Gone(const std::string& name) { return !FindTopWindow(name).facts.viewable; }
  void ClickAt(int x, int y) {
    testsupport::FakeInput hand(server.DisplayName());
    ASSERT_TRUE(hand.IsOpen());
    hand.MoveTo(x, y);
    hand.Click(1);
  }
  // What the window shows, as ARGB words; the last one of each name is also kept beside the build
  // for a person to look at (put there whole, as suites may run side by side).
  std::vector<uint32_t> Screenshot(const TopWindow& w, const std::string& name) {
    const int width = w.facts.width, height = w.facts.height;
    testsupport::ServerImage image = testsupport::ServerView(server.DisplayName()).Image(w.id, {0, 0, width, height});
    std::vector<uint32_t> pixels;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) pixels.push_back(image.Argb(x, y));
    EXPECT_EQ(size_t(width) * size_t(height), pixels.size());
    const std::string kept = std::string(ZB_BINARY_DIR) + "/tests/" + name + ".png";
    const std::string part = kept + ".part" + std::to_string(getpid());
    if (pixels.size() == size_t(width) * size_t(height) &&
        testsupport::WritePng(part, width, height, false,
                              [&](int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }))
      std::filesystem::rename(part, kept);
    return pixels;
  }
  // Compared with the picture kept beside this test, per channel: anti-aliased edges and text of
  // other font builds may move a little, nothing more. ZB2_WRITE_REFERENCES=1 writes it anew.
  void CompareWithReference(const std::vector<uint32_t>& pixels, int width, int height, const std::string& name) {
    const std::string reference = std::string(ZB_SOURCE_DIR) + "/zb2_stub_exe/tests/reference/" + name + ".png";
    std::string update;
    if (platform::GetEnvironment("ZB2_WRITE_REFERENCES", &update) && update == "1") {
      ASSERT_TRUE(testsupport::WritePng(reference, width, height, false,
                                        [&](int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }));
      return;
    }
    testsupport::PngPicture expected;
    ASSERT_TRUE(testsupport::ReadPng(reference, &expected)) << reference;
    ASSERT_EQ(width, expected.width);
    ASSERT_EQ(height, expected.height);
    testsupport::PngPicture actual;
    actual.width = width;
    actual.height = height;
    actual.pixels = pixels;
    for (uint32_t& pixel : actual.pixels) pixel |= 0xFF000000u;
    const testsupport::PictureDifference difference = testsupport::ComparePictures(expected, actual, 6);
    EXPECT_LT(difference.pixels, width * height / 200)
        << name << ": first difference at " << difference.x << "," << difference.y << std::hex << " expected "
        << difference.expected << " got " << difference.actual;
  }

  testsupport::XvfbServer server;
  std::unique_ptr<testsupport::ScopedEnv> display;
};

TEST_F(WindowTest, TheSplashShowsWhileThePlayerStarts) {
  SplashPicture picture;
  ASSERT_TRUE(LoadSplashPicture(std::string(ZB_BINARY_DIR) + "/bin/" + kSplashPictureName, &picture));
  ASSERT_EQ(340, picture.width);
  ASSERT_EQ(271, picture.height);
  {
    testsupport::ScopedEnv slow("ZB2_TEST_APP_START_MS", "3000");
    auto player = Launch({});
    const TopWindow splash = WaitForWindow("Zimbrel2");
    const testsupport::WindowFacts& at = splash.facts;
    ASSERT_TRUE(at.viewable);
    EXPECT_EQ(kScreenWidth / 2 - 340 / 2, at.x);
    EXPECT_EQ(kScreenHeight / 2 - 271 / 2, at.y);
    EXPECT_EQ(340, at.width);
    EXPECT_EQ(271, at.height);
    // It shows the shipped picture exactly (the server may map it a moment before it is painted),
    // and that picture looks as it should.
    auto same = [&](const std::vector<uint32_t>& shown) {
      if (shown.size() != picture.rgb.size() / 3) return size_t(0);
      size_t n = 0;
      for (size_t i = 0; i < shown.size(); ++i) {
        const uint8_t* p = &picture.rgb[3 * i];
        n += shown[i] == (0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
      }
      return n;
    };
    std::vector<uint32_t> shown;
    testsupport::WaitUntil([&] { return same(shown = Screenshot(splash, "splash")) == shown.size(); }, 3000);
    EXPECT_EQ(size_t(340 * 271), same(shown));
    CompareWithReference(shown, 340, 271, "splash");
    // A click takes it down while the player is still starting.
    ClickAt(at.x + 170, at.y + 135);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Gone("Zimbrel2"); }, 2000));
    EXPECT_FALSE(LogHas("Run()")) << Log();
    EXPECT_TRUE(WaitForLog("Run()"));
    Quit(*player);
  }
  // Beside a panel it is centred on what the panels leave, and left alone it goes once the player
  // has started.
  testsupport::ServerView(server.DisplayName()).SetWorkArea({100, 40, 600, 520});
  testsupport::WriteFileBytes(appLog, "");
  testsupport::ScopedEnv slow("ZB2_TEST_APP_START_MS", "1000");
  auto player = Launch({});
  const testsupport::WindowFacts at = WaitForWindow("Zimbrel2").facts;
  EXPECT_TRUE(at.viewable);
  EXPECT_EQ(100 + 600 / 2 - 340 / 2, at.x);
  EXPECT_EQ(40 + 520 / 2 - 271 / 2, at.y);
  ASSERT_TRUE(WaitForLog("Run()"));
  EXPECT_TRUE(Gone("Zimbrel2"));
  Quit(*player);
}

TEST_F(WindowTest, AMissingFrameworkIsToldInABoxTheUserCloses) {
  testsupport::ScopedEnv noHook("ZB2_MESSAGEBOX_LOG", nullptr);
  testsupport::ScopedEnv missing("QOR_SHARED_PATH", (home / "nowhere/qor.so").c_str());
  auto start = Launch({});
  const TopWindow box = WaitForWindow(kPreloadErrorCaption);
  const testsupport::WindowFacts& at = box.facts;
  ASSERT_TRUE(at.viewable);
  EXPECT_TRUE(Gone("Zimbrel2"));  // the splash went before the box came
  EXPECT_EQ((kScreenWidth - at.width) / 2, at.x);
  EXPECT_EQ((kScreenHeight - at.height) / 2, at.y);
  CompareWithReference(Screenshot(box, "preload_error_box"), at.width, at.height, "preload_error_box");
  // Nothing ends it but the user: a click beside the button does not.
  ClickAt(at.x + 5, at.y + at.height - 5);
  EXPECT_EQ(-1, start->Wait(300));
  // The OK button: 80 x 26, centred, 16 pixels above the bottom edge.
  ClickAt(at.x + at.width / 2, at.y + at.height - 16 - 13);
  EXPECT_EQ(0, start->Wait(10000));
  EXPECT_TRUE(Gone(kPreloadErrorCaption));

  auto again = Launch({});
  ASSERT_TRUE(WaitForWindow(kPreloadErrorCaption).facts.viewable);
  testsupport::FakeInput hand(server.DisplayName());
  ASSERT_TRUE(hand.Tap(XK_Return));
  EXPECT_EQ(0, again->Wait(10000));
  EXPECT_EQ("", Log());
}

}  // namespace
