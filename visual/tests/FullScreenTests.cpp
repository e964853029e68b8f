// The full-screen visual: the pixel converters for each screen form, the mode steps of the keys, the
// display devices and their GUIDs; and whole outputs on private Xvfb servers driven by XTest: the
// window covering the screen with the pointer hidden, the pattern plug-in's pixels as the screen
// holds them (16-bit and 24-bit screens), Esc, ";" and "." and the launches that are refused.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framework/foundation/QorClient.h"
#include "testsupport/Bounded.h"
#include "testsupport/PngFile.h"
#include "testsupport/TestSupport.h"
#include "testsupport/core/CommandPlayer.h"
#include "testsupport/x11/ServerView.h"
#include "testsupport/x11/XvfbServer.h"
#include "testsupport/zml/ScriptValueText.h"
#include "core/mediacore/IMediaCore.h"
#include "core/managers/IPlayerManager.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptContainer.h"
#include "zml/script/IScriptEngine.h"
#include "zml/script/IScriptFunctionBinding.h"
#include "visual/VisualHandler.h"
#include "visual/fullscreen/DisplayDevices.h"
#include "visual/fullscreen/DisplayModes.h"
#include "visual/fullscreen/FullScreenOutput.h"
#include "visual/fullscreen/FullScreenVis.h"
#include "visual/fullscreen/PixelFormats.h"
#include "visual/tests/plugins/TestPluginLog.h"
#include "zb_test_paths.h"

namespace {

using visual::DisplayModes;
using visual::PixelConverter;
using visual::PixelLayout;

TString<unsigned short> Wide(const std::string& text) {
  TString<unsigned short> wide;
  wide.AssignA(text.c_str());
  return wide;
}

// --- Pixel converters ---------------------------------------------------------------------------

TEST(PixelFormatsTest, EachScreenLayoutHasItsCode) {
  struct Case {
    PixelLayout layout;
    int32_t code;
  } cases[] = {
      {{32, 0xFF0000, 0xFF00, 0xFF, true}, visual::kPixelsRgb32},
      {{32, 0xFF, 0xFF00, 0xFF0000, true}, visual::kPixelsBgr32},
      {{24, 0xFF0000, 0xFF00, 0xFF, true}, visual::kPixelsRgb24},
      {{24, 0xFF, 0xFF00, 0xFF0000, true}, visual::kPixelsBgr24},
      {{16, 0xF800, 0x7E0, 0x1F, true}, visual::kPixels565},
      {{16, 0x1F, 0x7E0, 0xF800, true}, visual::kPixels565Bgr},
      {{15, 0x7C00, 0x3E0, 0x1F, true}, visual::kPixels555},
      {{16, 0x1F, 0x3E0, 0x7C00, true}, visual::kPixels555Bgr},
      {{16, 0xF00, 0xF0, 0xF, true}, visual::kPixelsMasked16},
      {{32, 0x3FF00000, 0xFFC00, 0x3FF, true}, visual::kPixelsUnsupported},  // 10 bits a channel
      {{16, 0xF800, 0x7E0, 0x1F, false}, visual::kPixelsUnsupported},        // colour-mapped
      {{8, 0xE0, 0x1C, 0x3, true}, visual::kPixelsUnsupported},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.code, visual::PixelFormatCodeOf(c.layout)) << c.layout.bitsPerPixel << " bits, red " << std::hex
                                                            << c.layout.redMask;
}

// Every converter on three pixels (an odd width, so the 16-bit ones end on a single pixel) checked
// byte by byte against the screen's form written out by hand.
TEST(PixelFormatsTest, ConvertersWriteTheScreenForm) {
  const uint32_t in[3] = {0xFF123456u, 0x80FFFFFFu, 0x00F08040u};
  auto le16 = [](uint16_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)}; };
  auto cat = [](std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    PixelLayout layout;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {{32, 0xFF0000, 0xFF00, 0xFF, true}, {0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x40, 0x80, 0xF0, 0x00}},
      {{32, 0xFF, 0xFF00, 0xFF0000, true}, {0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0xF0, 0x80, 0x40, 0x00}},
      {{24, 0xFF0000, 0xFF00, 0xFF, true}, {0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0x40, 0x80, 0xF0}},
      {{24, 0xFF, 0xFF00, 0xFF0000, true}, {0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF, 0xF0, 0x80, 0x40}},
      // 565: red 0x12>>3=2, green 0x34>>2=13, blue 0x56>>3=10.
      {{16, 0xF800, 0x7E0, 0x1F, true},
       cat({le16(2 << 11 | 13 << 5 | 10), le16(0xFFFF), le16(30 << 11 | 32 << 5 | 8)})},
      {{16, 0x1F, 0x7E0, 0xF800, true},
       cat({le16(10 << 11 | 13 << 5 | 2), le16(0xFFFF), le16(8 << 11 | 32 << 5 | 30)})},
      {{16, 0x7C00, 0x3E0, 0x1F, true}, cat({le16(2 << 10 | 6 << 5 | 10), le16(0x7FFF), le16(30 << 10 | 16 << 5 | 8)})},
      {{16, 0x1F, 0x3E0, 0x7C00, true}, cat({le16(10 << 10 | 6 << 5 | 2), le16(0x7FFF), le16(8 << 10 | 16 << 5 | 30)})},
      // 4-4-4 at bits 8, 4 and 0: each channel's top four bits.
      {{16, 0xF00, 0xF0, 0xF, true}, cat({le16(0x135), le16(0xFFF), le16(0xF84)})},
  };
  for (const Case& c : cases) {
    PixelConverter converter(c.layout);
    std::vector<uint8_t> out(c.bytes.size() + 4, 0xAA);
    converter.Row(in, out.data(), 3);
    EXPECT_EQ(c.bytes, std::vector<uint8_t>(out.begin(), out.begin() + std::ptrdiff_t(c.bytes.size())))
        << "code " << converter.Code();
    // Nothing is written past the row: an odd 16-bit pixel goes out alone.
    EXPECT_EQ(std::vector<uint8_t>(4, 0xAA), std::vector<uint8_t>(out.end() - 4, out.end())) << converter.Code();
  }
}

TEST(PixelFormatsTest, APictureIsStretchedByTheNearestPixel) {
  // 2 x 2 source over a 5 x 3 destination of 32-bit pixels.
  const uint32_t source[4] = {1, 2, 3, 4};
  std::vector<uint32_t> dest(5 * 3, 0);
  PixelConverter converter(PixelLayout{32, 0xFF0000, 0xFF00, 0xFF, true});
  converter.Picture(visual::PictureIn{source, 2, 2, 2},
                    visual::PictureOut{reinterpret_cast<uint8_t*>(dest.data()), 5, 3, 5 * 4});
  EXPECT_EQ((std::vector<uint32_t>{1, 1, 1, 2, 2, 1, 1, 1, 2, 2, 3, 3, 3, 4, 4}), dest);
}

// --- Mode steps ---------------------------------------------------------------------------------

TEST(DisplayModesTest, SizeStepsStopAtTheEndsAndTurnBack) {
  // Listed out of order, two depths: sizes sort by area, depths ascend.
  DisplayModes modes({{800, 600, 16}, {640, 480, 16}, {1024, 768, 16}, {640, 480, 32}, {1024, 768, 32}});
  const int32_t small16 = 1, middle16 = 0, large16 = 2, small32 = 3, large32 = 4;
  // The first step up from the smallest takes the second size.
  EXPECT_EQ(middle16, modes.StepSize(small16, 1));
  EXPECT_EQ(large16, modes.StepSize(middle16, 1));
  // From the largest, up does nothing; down takes the second-largest.
  EXPECT_EQ(-1, modes.StepSize(large16, 1));
  EXPECT_EQ(middle16, modes.StepSize(large16, -1));
  EXPECT_EQ(-1, modes.StepSize(small16, -1));
  // 32 bits has no 800 x 600: the step skips to the next size that has the depth.
  EXPECT_EQ(large32, modes.StepSize(small32, 1));
  EXPECT_EQ(small32, modes.StepDepth(small16, 1));
  EXPECT_EQ(-1, modes.StepDepth(middle16, 1));
  EXPECT_EQ(large16, modes.StepDepth(large32, -1));
  EXPECT_EQ(-1, modes.StepDepth(large16, -1));
}

TEST(DisplayModesTest, AMonitorOffersTheUsualSizesThatFitAndItsOwn) {
  const DisplayModes modes = DisplayModes::ForMonitor(1000, 700, 24);
  std::vector<std::string> sizes;
  for (const visual::DisplayMode& m : modes.Modes()) {
    EXPECT_EQ(24, m.bitsPerPixel);
    sizes.push_back(std::to_string(m.width) + "x" + std::to_string(m.height));
  }
  EXPECT_EQ((std::vector<std::string>{"320x240", "400x300", "512x384", "640x400", "640x480", "800x600", "1000x700"}),
            sizes);
  // The size asked for, else the largest inside it, else the first.
  EXPECT_EQ(4, modes.Starting(640, 480));
  EXPECT_EQ(5, modes.Starting(900, 650));
  EXPECT_EQ(0, modes.Starting(100, 100));
  EXPECT_TRUE(DisplayModes::ForMonitor(0, 700, 24).Empty());
}

// --- Display devices ----------------------------------------------------------------------------

TEST(DisplayDevicesTest, ThePrimaryIsAllZerosAndOthersKeepTheirGuidInAnyOrder) {
  using platform::x11::NamedMonitor;
  const NamedMonitor left{{{0, 0, 1920, 1080}, 32, 8, 8, 8, 1}, "DP-1", false};
  const NamedMonitor right{{{1920, 0, 3200, 1024}, 32, 8, 8, 8, 2}, "HDMI-A-0", true};
  const auto devices = visual::DisplayDevicesOf({right, left});
  ASSERT_EQ(2u, devices.size());
  EXPECT_EQ(kNullGuid, devices[0].guid);
  EXPECT_EQ("Primary monitor, 1280 x 1024 at 1920, 0", devices[0].description);
  EXPECT_NE(kNullGuid, devices[1].guid);
  EXPECT_EQ(devices[1].guid, visual::DeviceGuidOfName("DP-1"));
  EXPECT_NE(visual::DeviceGuidOfName("DP-1"), visual::DeviceGuidOfName("DP-2"));
  // A stored GUID picks its device; one no longer listed falls back to the primary.
  EXPECT_EQ(1, visual::ChooseDevice(devices, visual::DeviceGuidOfName("DP-1")));
  EXPECT_EQ(0, visual::ChooseDevice(devices, visual::DeviceGuidOfName("DP-9")));
  EXPECT_EQ(0, visual::ChooseDevice(devices, kNullGuid));
  EXPECT_EQ(-1, visual::ChooseDevice({}, kNullGuid));
}

// --- Whole outputs on a private server ----------------------------------------------------------

constexpr char kWindowTitle[] = "FullscreenWindow";

class FullScreenXTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_root = new testsupport::ScopedTempDir();
    Env("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig());
    Env("QOR_SHARED_PATH", ZB_QOR_SO);
    Env("XDG_DATA_HOME", s_root->dir + "/data");
    Env("XDG_CONFIG_HOME", s_root->dir + "/config");
    ASSERT_TRUE(QorClient::Attach(nullptr, nullptr));
    s_handler = visual::VisualHandler::Instance();
    ASSERT_NE(nullptr, s_handler);
  }
  static void TearDownTestSuite() {
    visual::FullScreenOutput::StopAll();
    visual::VisualHandler::DestroyInstance();
    QorClient::Detach();
    for (testsupport::ScopedEnv* e : s_env) delete e;
    s_env.clear();
    delete s_root;
  }
  static void Env(const char* name, const std::string& value) {
    s_env.push_back(new testsupport::ScopedEnv(name, value.c_str()));
  }

  void SetUp() override {
    // The pattern's two modules ("Test Pattern", "Pattern Component"), then the spectrum.
    for (const char* path : {ZB_PATTERN_SO, ZB_SPECTRUM_SO}) ASSERT_EQ(kOk, s_handler->LoadModules(Wide(path).Chars()));
    m_player.SetInt("instanceid", 7);
    m_player.SetReal("heardbytes", 0);
  }
  void TearDown() override {
    visual::FullScreenOutput::StopAll();
    // The renderers of the modules hold the player until the modules go.
    EXPECT_EQ(kOk, s_handler->UnloadModules(true));
    EXPECT_EQ(0, m_player.refs.load()) << "every output let the player go";
    ASSERT_TRUE(visual::FullScreenVis::StoreDevice(kNullGuid));
  }

  // A server of the size and depth, named by DISPLAY for what the test launches.
  void StartServer(int width, int height, int depth) {
    ASSERT_TRUE(m_server.Start(width, height, depth));
    m_display = std::make_unique<testsupport::ScopedEnv>("DISPLAY", m_server.DisplayName().c_str());
    m_view = std::make_unique<testsupport::ServerView>(m_server.DisplayName());
    m_input = std::make_unique<testsupport::FakeInput>(m_server.DisplayName());
    ASSERT_TRUE(m_view->IsOpen());
    ASSERT_TRUE(m_input->IsOpen());
  }

  bool Launch(const char* visualName, int32_t width, int32_t height) {
    return visual::FullScreenVis::LaunchOn(s_handler, Wide(visualName), &m_player, width, height);
  }

  // The output's window once the server shows it over the whole screen; 0 when it does not.
  unsigned long CoveringWindow(int width, int height) {
    unsigned long found = 0;
    testsupport::WaitUntil([&] {
      for (unsigned long w : m_view->TopWindows()) {
        if (m_view->TextProperty(w, "WM_NAME") != kWindowTitle) continue;
        const testsupport::WindowFacts f = m_view->Facts(w);
        if (f.viewable && f.x == 0 && f.y == 0 && f.width == width && f.height == height) found = w;
      }
      return found != 0;
    });
    return found;
  }

  // Whether the screen shows the pattern plug-in's first-version picture of silence, stretched
  // from the work surface's size over the screen's, in the screen's form: each sampled pixel is
  // the converter's form of the pattern pixel the nearest-pixel stretch takes it from.
  bool ShowsPattern(int screenWidth, int screenHeight, int workWidth, int workHeight, std::string* why) {
    const testsupport::ServerImage image = m_view->Image(0, testsupport::WindowRect{0, 0, screenWidth, screenHeight});
    if (image.width != screenWidth) return false;
    PixelConverter converter(PixelLayout{image.depth == 16 ? 16 : 32, image.redMask, image.greenMask, image.blueMask,
                                         true});
    VisData silence;
    std::memset(&silence, 0, sizeof silence);
    for (int y = 0; y < screenHeight; y += 7) {
      for (int x = 0; x < screenWidth; x += 5) {
        const uint32_t work = PatternPixel(int32_t(int64_t(x) * workWidth / screenWidth),
                                           int32_t(int64_t(y) * workHeight / screenHeight), &silence);
        uint32_t expected = 0;
        converter.Row(&work, reinterpret_cast<uint8_t*>(&expected), 1);
        if (image.depth != 16) expected &= 0xFFFFFF;
        if (image.Raw(x, y) != expected) {
          if (why)
            *why = "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(image.Raw(x, y)) +
                   " instead of " + std::to_string(expected);
          return false;
        }
      }
    }
    return true;
  }

  static testsupport::ScopedTempDir* s_root;
  static std::vector<testsupport::ScopedEnv*> s_env;
  static visual::VisualHandler* s_handler;
  testsupport::CommandPlayer m_player;
  testsupport::XvfbServer m_server;
  std::unique_ptr<testsupport::ScopedEnv> m_display;
  std::unique_ptr<testsupport::ServerView> m_view;
  std::unique_ptr<testsupport::FakeInput> m_input;
};

testsupport::ScopedTempDir* FullScreenXTest::s_root = nullptr;
std::vector<testsupport::ScopedEnv*> FullScreenXTest::s_env;
visual::VisualHandler* FullScreenXTest::s_handler = nullptr;

// The whole path a user takes: launch, the window over the screen with the pointer hidden, the
// pattern's pixels, ";" to the next plug-in and "." back, Esc to leave.
TEST_F(FullScreenXTest, ALaunchCoversTheScreenSwitchesVisualsByKeyAndEndsOnEscape) {
  StartServer(640, 480, 24);
  m_input->MoveTo(320, 240);
  ASSERT_TRUE(Launch("Test Pattern", 640, 480));
  const unsigned long window = CoveringWindow(640, 480);
  ASSERT_NE(0u, window);
  EXPECT_TRUE(m_view->Facts(window).overrideRedirect);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return m_view->Focus() == window; }));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return m_view->CursorInvisible(); })) << "the pointer is hidden";
  std::string why;
  EXPECT_TRUE(testsupport::WaitUntil([&] { return ShowsPattern(640, 480, 640, 480, &why); })) << why;
  ASSERT_TRUE(testsupport::SaveScreenshotPng(m_server.DisplayName(), 0, "fullscreen-pattern.png"));

  // ";": the next plug-in, the pattern's component visual, draws instead; ".": the pattern again
  // (its renderer, left without a window meanwhile, draws afresh).
  ASSERT_TRUE(m_input->Tap(XK_semicolon));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !ShowsPattern(640, 480, 640, 480, nullptr); }));
  ASSERT_TRUE(testsupport::SaveScreenshotPng(m_server.DisplayName(), 0, "fullscreen-next.png"));
  ASSERT_TRUE(m_input->Tap(XK_period));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return ShowsPattern(640, 480, 640, 480, &why); })) << why;

  // While it runs the device takes no second output.
  EXPECT_FALSE(Launch("Test Pattern", 640, 480));
  EXPECT_EQ(1, visual::FullScreenOutput::RunningCount());

  ASSERT_TRUE(m_input->Tap(XK_Escape));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !m_view->Facts(window).exists; }));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return visual::FullScreenOutput::RunningCount() == 0; }));
  EXPECT_FALSE(m_view->CursorInvisible()) << "the pointer shows again";
  // The device is free again.
  ASSERT_TRUE(Launch("", 640, 480));
  EXPECT_NE(0u, CoveringWindow(640, 480));
}

// On a 16-bit screen the presented pixels are the 565 form of the work surface; a work surface
// smaller than the screen is stretched over all of it.
TEST_F(FullScreenXTest, ASixteenBitScreenShowsThe565FormOfTheWorkSurface) {
  StartServer(800, 600, 16);
  ASSERT_EQ(0xF800u, m_view->Image(0, testsupport::WindowRect{0, 0, 1, 1}).redMask);
  ASSERT_TRUE(Launch("Test Pattern", 800, 600));
  ASSERT_NE(0u, CoveringWindow(800, 600));
  std::string why;
  EXPECT_TRUE(testsupport::WaitUntil([&] { return ShowsPattern(800, 600, 800, 600, &why); })) << why;
  // "-" takes the next smaller size, 640 x 480, stretched over the screen.
  ASSERT_TRUE(m_input->Tap(XK_minus));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return ShowsPattern(800, 600, 640, 480, &why); })) << why;
  ASSERT_TRUE(testsupport::SaveScreenshotPng(m_server.DisplayName(), 0, "fullscreen-16bit-stretched.png"));
}

// A visual no window has shown yet has no name until it starts: the launch by name still finds it.
// The shipped spectrum draws music heard meanwhile, stretched from 640 x 480 over the screen.
TEST_F(FullScreenXTest, ALaunchByNameFindsAVisualNotShownBefore) {
  StartServer(1024, 768, 24);
  IVisAudioStore* store = s_handler->Store();
  store->SetFormat(7, 2, 44100, 16, false, 0);
  ASSERT_TRUE(Launch("spectrum and scope", 640, 480));
  ASSERT_NE(0u, CoveringWindow(1024, 768));
  // Pixels of the bars and the scope: some channel brighter than half.
  auto bright = [&] {
    const testsupport::ServerImage image = m_view->Image(0, testsupport::WindowRect{0, 0, 1024, 768});
    return std::count_if(image.raw.begin(), image.raw.end(), [](uint32_t p) {
      return ((p >> 16) & 0xFF) > 0x80 || ((p >> 8) & 0xFF) > 0x80 || (p & 0xFF) > 0x80;
    });
  };
  // A chord of three tones played block by block, heard one block behind what is stored (as the
  // tap stores audio before it is heard: the block that ends at the position heard is complete only
  // once the next one has begun).
  uint64_t frames = 0;
  bool shown = false;
  for (int block = 0; block < 200 && !shown; ++block) {
    std::vector<int16_t> samples(1024 * 2);
    for (uint32_t i = 0; i < 1024; ++i) {
      const double t = double(frames + i) / 44100.0;
      const double v = 0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 1760 * t) +
                       0.1 * std::sin(2 * M_PI * 5000 * t);
      samples[2 * i] = int16_t(v * 32000);
      samples[2 * i + 1] = int16_t(-v * 30000);
    }
    store->Append(7, samples.data(), uint32_t(samples.size() * 2));
    m_player.SetReal("heardbytes", double(frames * 4));
    frames += 1024;
    std::this_thread::sleep_for(std::chrono::milliseconds(23));
    shown = block >= 20 && bright() > 1024 * 768 / 50;
  }
  EXPECT_TRUE(shown) << bright() << " bright pixels";
  EXPECT_FALSE(ShowsPattern(1024, 768, 640, 480, nullptr));
  ASSERT_TRUE(testsupport::SaveScreenshotPng(m_server.DisplayName(), 0, "fullscreen-spectrum.png"));
  store->RemoveInstance(7);
}

// The player's keys go by the keys' virtual-key codes: the arrows move through the playlist and
// the volume, while the characters that share those codes ("%", "&", "'", "(") do nothing.
TEST_F(FullScreenXTest, ArrowKeysAndLettersCommandThePlayer) {
  StartServer(640, 480, 24);
  ASSERT_TRUE(Launch("Test Pattern", 640, 480));
  const unsigned long window = CoveringWindow(640, 480);
  ASSERT_NE(0u, window);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return m_view->Focus() == window; }));
  for (unsigned long key : {XK_percent, XK_ampersand, XK_apostrophe, XK_parenleft, XK_Left, XK_Right, XK_x, XK_C})
    ASSERT_TRUE(m_input->Tap(key));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return m_player.Commands().size() == 4; }));
  EXPECT_EQ((std::vector<std::string>{"previous", "next", "play", "stop"}), m_player.Commands());
  // Up six times from 0.5 stops at 1; down goes by 0.1.
  for (unsigned long key : {XK_Up, XK_Up, XK_Up, XK_Up, XK_Up, XK_Up, XK_Down})
    ASSERT_TRUE(m_input->Tap(key));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return std::abs(m_player.Volume() - 0.9) < 1e-9; })) << m_player.Volume();
  EXPECT_EQ(4u, m_player.Commands().size());
}

TEST_F(FullScreenXTest, TheDeviceListHasThePrimaryWithTheAllZeroGuid) {
  StartServer(640, 480, 24);
  std::vector<visual::DisplayDevice> devices;
  ASSERT_TRUE(visual::FullScreenVis::Devices(&devices));
  ASSERT_FALSE(devices.empty());
  EXPECT_EQ("00000000-0000-0000-0000-000000000000", std::string(devices[0].guid.ToStringA().Chars()));
  EXPECT_EQ(640, devices[0].rect.right - devices[0].rect.left);
  // A stored device that is not there means the primary.
  ASSERT_TRUE(visual::FullScreenVis::StoreDevice(visual::DeviceGuidOfName("gone")));
  ASSERT_TRUE(Launch("Test Pattern", 640, 480));
  EXPECT_NE(0u, CoveringWindow(640, 480));
}

// The three script methods on a script object, with the players of the media core.
TEST_F(FullScreenXTest, TheScriptMethodsListDevicesStoreOneAndLaunch) {
  StartServer(640, 480, 24);
  testsupport::ScopedEnv sink("ZB2_AUDIO_SINK", ("file:" + s_root->dir + "/sink.raw").c_str());
  auto make = [](const Guid& clsid) {
    void* out = nullptr;
    EXPECT_EQ(kOk, QorClient::CreateInstance(CLSID_ZmlModule, clsid, &out, nullptr));
    return out;
  };
  QorPtr<IScriptEngine> engine(static_cast<IScriptEngine*>(make(CLSID_ScriptEngine)));
  QorPtr<IScriptObject> visuals(static_cast<IScriptObject*>(make(CLSID_ScriptObject)));
  ASSERT_TRUE(engine && visuals);
  visuals->SetName(Wide("visuals"));
  ASSERT_TRUE(engine->RegisterGlobal(visuals.Get(), TString<unsigned short>()));
  {
    QorPtr<IFullScreenVis> fullScreen;
    ASSERT_EQ(kOk, (HandOutNew<visual::FullScreenVis, IFullScreenVis>(fullScreen.Out())));
    void* face = nullptr;
    EXPECT_EQ(kErrUnknownType, fullScreen->QueryInterface(IID_FullScreenVis, &face, true, nullptr));
    ASSERT_EQ(kOk, fullScreen->AddScriptMethods(visuals.Get()));
  }  // the methods outlive the object that registered them
  void* made = nullptr;
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_MediaCore, IID_MediaCore, &made, nullptr));
  QorPtr<IMediaCore> core(static_cast<IMediaCore*>(made));
  ASSERT_EQ(kOk, core->GetPlayerManager()->Manipulate(Wide("default"), true));

  auto run = [&](const std::string& script, std::string* value) {
    IScriptObject* result = nullptr;
    const int answer = engine->Execute(Wide(script), &result, nullptr, nullptr, nullptr);
    *value = result ? testsupport::ScriptValueText(result) : "(none)";
    if (result) result->Release();
    return answer;
  };
  std::string value;
  ASSERT_EQ(kOk, run(":visuals.GetDeviceList()", &value));
  EXPECT_NE(std::string::npos, value.find("{{id:0,name:")) << value;
  EXPECT_NE(std::string::npos, value.find(",GUID:00000000-0000-0000-0000-000000000000}}")) << value;
  EXPECT_NE(kOk, run(":visuals.SetDisplayDevice(\"not a GUID\")", &value));
  ASSERT_EQ(kOk, run(":visuals.SetDisplayDevice(\"12345678-9ABC-DEF0-1234-56789ABCDEF0\")", &value));
  Guid stored = kNullGuid;
  visual::FullScreenVis::StoredDevice(&stored);
  EXPECT_EQ("12345678-9ABC-DEF0-1234-56789ABCDEF0", std::string(stored.ToStringA().Chars()));

  // A player that is not there is refused; the default player's launch covers the screen (the
  // stored device is not listed, so the primary's). That player has played nothing, so it cannot
  // say what is heard: each frame's render fails and the frame is black, not a stale picture.
  ASSERT_EQ(kOk, run(":visuals.LaunchFullScreenVis(\"Test Pattern\", \"nobody\", {640, 480})", &value));
  EXPECT_EQ("false", value);
  EXPECT_EQ(0, visual::FullScreenOutput::RunningCount());
  ASSERT_EQ(kOk, run(":visuals.LaunchFullScreenVis(\"Test Pattern\")", &value));
  EXPECT_EQ("true", value);
  EXPECT_NE(0u, CoveringWindow(640, 480));
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    const testsupport::ServerImage image = m_view->Image(0, testsupport::WindowRect{0, 0, 640, 480});
    return image.width == 640 &&
           std::all_of(image.raw.begin(), image.raw.end(), [](uint32_t p) { return (p & 0xFFFFFF) == 0; });
  }));
  ASSERT_EQ(kOk, run(":visuals.LaunchFullScreenVis(\"\")", &value));
  EXPECT_EQ("false", value) << "the device shows one already";
  EXPECT_NE(kOk, run(":visuals.LaunchFullScreenVis()", &value)) << "bad arguments";

  visual::FullScreenOutput::StopAll();
  EXPECT_EQ(kOk, s_handler->UnloadModules(true));
  core->GetPlayerManager()->Manipulate(Wide("default"), false);
  core->Shutdown();
  engine->UnregisterGlobal(Wide("visuals"));
}

TEST_F(FullScreenXTest, RefusedLaunchesAnswerFalseAndKeepNothing) {
  // No server: no devices.
  {
    testsupport::ScopedEnv nowhere("DISPLAY", ":9999");
    std::vector<visual::DisplayDevice> devices;
    EXPECT_FALSE(visual::FullScreenVis::Devices(&devices));
    EXPECT_FALSE(Launch("Test Pattern", 640, 480));
  }
  StartServer(640, 480, 24);
  // No player of that name.
  EXPECT_FALSE(visual::FullScreenVis::Launch(Wide("Test Pattern"), Wide("nobody"), 640, 480));
  EXPECT_EQ(0, visual::FullScreenOutput::RunningCount());
  EXPECT_EQ(0, m_player.refs.load());
}

}  // namespace
