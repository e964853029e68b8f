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
#include "testsupport/x11/XvfbServer.h"
#include "zb2_stub_exe/Launcher.h"
#include "zb2_stub_exe/SplashPicture.h"
#include "zb2_stub_exe/tests/LauncherTestBed.h"
#include "zb2_stub_exe/tests/XProbe.h"

namespace {

using launchertest::FindTopWindow;
using launchertest::TopWindow;

constexpr int kScreenWidth = 800, kScreenHeight = 600;

struct WindowTest : launchertest::LauncherTest {
  void SetUp() override {
    ASSERT_TRUE(server.Start(kScreenWidth, kScreenHeight));
    display = std::make_unique<testsupport::ScopedEnv>("DISPLAY", server.DisplayName().c_str());
    place = FindInstancePlace();  // named after the display now
  }
  TopWindow WaitForWindow(const std::string& name, uint32_t timeoutMs = 10000) {
    TopWindow w;
    testsupport::WaitUntil([&] { return (w = FindTopWindow(server.DisplayName(), name)).viewable; }, timeoutMs);
    return w;
  }
  bool Gone(const std::string& name) { return !FindTopWindow(server.DisplayName(), name).viewable; }
  // What the window shows, as ARGB words; the last one of each name is also kept beside the build
  // for a person to look at (put there whole, as suites may run side by side).
  std::vector<uint32_t> Screenshot(const TopWindow& w, const std::string& name) {
    const std::string path = home / (name + ".png");
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    EXPECT_TRUE(testsupport::SaveScreenshotPng(server.DisplayName(), w.id, path));
    EXPECT_TRUE(testsupport::ReadPng(path, &width, &height, &pixels));
    EXPECT_EQ(w.width, width);
    EXPECT_EQ(w.height, height);
    const std::string kept = std::string(ZB_BINARY_DIR) + "/tests/" + name + ".png";
    std::error_code error;
    std::filesystem::copy_file(path, kept + ".part" + std::to_string(getpid()),
                               std::filesystem::copy_options::overwrite_existing, error);
    std::filesystem::rename(kept + ".part" + std::to_string(getpid()), kept, error);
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
    std::vector<uint32_t> expected;
    int w = 0, h = 0;
    ASSERT_TRUE(testsupport::ReadPng(reference, &w, &h, &expected)) << reference;
    ASSERT_EQ(width, w);
    ASSERT_EQ(height, h);
    int differing = 0, worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      int most = 0;
      for (int shift = 0; shift < 24; shift += 8)
        most = std::max(most, std::abs(int((pixels[i] >> shift) & 0xFF) - int((expected[i] >> shift) & 0xFF)));
      worst = std::max(worst, most);
      if (most > 6) ++differing;
    }
    EXPECT_LT(differing, width * height / 200) << name << ": worst difference " << worst;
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
    TopWindow splash = WaitForWindow("Zimbrel2");
    ASSERT_TRUE(splash.viewable);
    EXPECT_EQ(kScreenWidth / 2 - 340 / 2, splash.x);
    EXPECT_EQ(kScreenHeight / 2 - 271 / 2, splash.y);
    EXPECT_EQ(340, splash.width);
    EXPECT_EQ(271, splash.height);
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
    ASSERT_TRUE(launchertest::ClickAt(server.DisplayName(), splash.x + 170, splash.y + 135));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Gone("Zimbrel2"); }, 2000));
    EXPECT_FALSE(LogHas("Run()")) << Log();
    EXPECT_TRUE(WaitForLog("Run()"));
    Quit(*player);
  }
  // Left alone, it goes once the player has started.
  testsupport::WriteFileBytes(appLog, "");
  testsupport::ScopedEnv slow("ZB2_TEST_APP_START_MS", "1000");
  auto player = Launch({});
  EXPECT_TRUE(WaitForWindow("Zimbrel2").viewable);
  ASSERT_TRUE(WaitForLog("Run()"));
  EXPECT_TRUE(Gone("Zimbrel2"));
  Quit(*player);
}

TEST_F(WindowTest, AMissingFrameworkIsToldInABoxTheUserCloses) {
  testsupport::ScopedEnv noHook("ZB2_MESSAGEBOX_LOG", nullptr);
  testsupport::ScopedEnv missing("QOR_SHARED_PATH", (home / "nowhere/qor.so").c_str());
  auto start = Launch({});
  TopWindow box = WaitForWindow(kPreloadErrorCaption);
  ASSERT_TRUE(box.viewable);
  EXPECT_TRUE(Gone("Zimbrel2"));  // the splash went before the box came
  EXPECT_EQ((kScreenWidth - box.width) / 2, box.x);
  EXPECT_EQ((kScreenHeight - box.height) / 2, box.y);
  CompareWithReference(Screenshot(box, "preload_error_box"), box.width, box.height, "preload_error_box");
  // Nothing ends it but the user: a click beside the button does not.
  ASSERT_TRUE(launchertest::ClickAt(server.DisplayName(), box.x + 5, box.y + box.height - 5));
  EXPECT_EQ(-1, start->Wait(300));
  // The OK button: 80 x 26, centred, 16 pixels above the bottom edge.
  ASSERT_TRUE(launchertest::ClickAt(server.DisplayName(), box.x + box.width / 2, box.y + box.height - 16 - 13));
  EXPECT_EQ(0, start->Wait(10000));
  EXPECT_TRUE(Gone(kPreloadErrorCaption));

  auto again = Launch({});
  ASSERT_TRUE(WaitForWindow(kPreloadErrorCaption).viewable);
  ASSERT_TRUE(launchertest::TapKey(server.DisplayName(), XK_Return));
  EXPECT_EQ(0, again->Wait(10000));
  EXPECT_EQ("", Log());
}

}  // namespace
