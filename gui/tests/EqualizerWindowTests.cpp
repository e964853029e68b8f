// Equalizer windows of a test skin on a private X server, driven by their own scripts over the
// core's player "default" and its equalizer control: the window shows one grid line per band the
// scripts report (none when they report more than a hundred), and a user's drag through XTest
// above the graph sets the band under the pointer to +1 through "SetBandGain", which the player's
// equalizer then holds. The band and gain a point selects are checked as a table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "audio/filters/dsps/IDspControlPeer.h"
#include "core/player/IPlayerSettingsSink.h"
#include "framework/foundation/QorClient.h"
#include "gui/IGuiClasses.h"
#include "gui/IQuarnGui.h"
#include "gui/visual/IVisualControl.h"
#include "zml/markup/IZmlWindowClass.h"
#include "gui/windows/EqualizerWindow.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/File.h"
#include "testsupport/Bounded.h"
#include "testsupport/PngFile.h"
#include "testsupport/TestSupport.h"
#include "testsupport/core/PlayingCore.h"
#include "testsupport/x11/ServerView.h"
#include "testsupport/zml/ZmlWidgetTestBed.h"
#include "zb_test_paths.h"
#include "zml/IZmlModule.h"
#include "zml/script/IScriptContainer.h"

namespace {

using testsupport::Wide;

struct Home {
  Home() {
    setenv("XDG_CONFIG_HOME", (dir.dir + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir.dir + "/data").c_str(), 1);
  }
  testsupport::ScopedTempDir dir;
};
Home g_home;

constexpr const char* kScripts = R"(
  <script name="GetBandFreqString">return("b" | $params[0]);</script>
  <script name="GetBandGain">return(:zimbrel.players.default.equalizer.GetBandGain($params[0]));</script>
  <script name="SetBandGain">:console.Write("SetBandGain " | $params[0] | " " | $params[1] | "\n");
    :zimbrel.players.default.equalizer.SetBandGain($params[0], $params[1]);</script>
)";

// Two windows of 400 x 200 at (20, 20): one over the player's equalizer, one whose count script
// answers 101.
const std::string kSkin = widgettest::ZmlText(std::string(R"(
<fontstyle name="labels" face="DejaVu Sans" size="10"/>
<windowtype name="Equalizer" uid="2902361A-A4D9-4CDA-855B-B13BA8C6956C"/>
<window name="eq" type="Equalizer" offset="20,20,420,220" hitstyle="ACTIVE"><property font="labels"/>
  <script name="GetNumBands">return(:zimbrel.players.default.equalizer.GetNumBands());</script>)") +
                                                   kScripts + R"(</window>
<window name="tooMany" type="Equalizer" offset="20,20,420,220"><property font="labels"/>
  <script name="GetNumBands">return("101");</script>)" + kScripts + R"(</window>
)");

constexpr int kLeft = 20, kTop = 20;

// Kept for a look in the build tree's tests/widget_shots.
void Keep(const testsupport::PngPicture& picture, const std::string& name) {
  const std::string folder = std::string(ZB_BINARY_DIR) + "/tests/widget_shots";
  platform::MakePrivateFolders(folder.c_str());
  testsupport::WritePng(folder + "/" + name + ".png", picture.width, picture.height, false,
                        [&](int x, int y) { return picture.At(x, y); });
}

// The columns of the row whose pixel is the grid's colour (0x4040F0), each run of neighbours
// counted once.
int GridLinesInRow(const testsupport::PngPicture& picture, int y) {
  int lines = 0;
  bool inLine = false;
  for (int x = 0; x < picture.width; ++x) {
    const uint32_t p = picture.At(x, y) & 0xFFFFFF;
    const bool grid = ((p >> 16) & 0xFF) < 0x50 && ((p >> 8) & 0xFF) < 0x50 && (p & 0xFF) > 0xD0;
    if (grid && !inLine) ++lines;
    inLine = grid;
  }
  return lines;
}

TEST(EqualizerGeometry, APointSelectsTheBandUnderItAndTheGainOfItsHeight) {
  struct Case {
    double x, width;
    int bands, band;
  } bands[] = {{0, 400, 20, 0},   {9, 400, 20, 0},     {400, 400, 20, 19}, {399, 400, 20, 19},
               {76, 400, 20, 3},  {-50, 400, 20, 0},   {500, 400, 20, 19}, {200, 400, 1, 0},
               {0, 0, 5, 0},      {150, 300, 100, 50}};
  for (const Case& c : bands)
    EXPECT_EQ(c.band, gui::EqualizerWindow::BandAt(c.x, c.width, c.bands)) << c.x << " of " << c.width;
  struct Gain {
    double y, height, gain;
  } gains[] = {{0, 180, 1.0}, {-30, 180, 1.0}, {90, 180, 0.0}, {180, 180, -1.0}, {400, 180, -1.0}, {45, 180, 0.5},
               {10, 0, 0.0}};
  for (const Gain& g : gains) EXPECT_DOUBLE_EQ(g.gain, gui::EqualizerWindow::GainAt(g.y, g.height)) << g.y;
}

// Without the visual library the shared visual control cannot be made: the request is refused, not
// left waiting on the control's own lock.
TEST(VisualControlRefusal, WithoutTheVisualLibraryTheControlIsRefusedAndAskingAgainDoesNotHang) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    QorPtr<IQorObject> control;
    EXPECT_NE(kOk, QorClient::CreateInstance(CLSID_Zimbrel2, IID_VisualControl, control.Out(), nullptr));
    EXPECT_FALSE(control);
  }
}

class EqualizerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_playing.Open("default", "equalizer"));
    void* made = nullptr;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_ZmlModule, CLSID_ScriptObject, &made, nullptr));
    m_player = QorPtr<IScriptObject>(static_cast<IScriptObject*>(made));
    m_player->SetName(Wide("default"));
    ASSERT_TRUE(widgettest::Engine()->RegisterGlobal(m_player.Get(), Wide("zimbrel.players.default")));
    void* sink = nullptr;
    ASSERT_EQ(kOk, m_playing.thePlayer->QueryInterface(IID_PlayerSettingsSink, &sink, false, nullptr));
    ASSERT_EQ(kOk, static_cast<IPlayerSettingsSink*>(sink)->AttachSettings(m_player.Get()));
    ASSERT_EQ(kOk, m_playing.thePlayer->QueryDspControl(IID_DspControlPeer, &made));
    m_equalizer = static_cast<IDspControlPeer*>(made);
    // The user interface's library registers its window types with the markup at its first attach.
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_EqualizerWindowType, IID_ZmlWindowClass, m_gui.Out(), nullptr));
    ASSERT_EQ(kOk, m_skin.Load(kSkin));
  }
  void TearDown() override {
    widgettest::Engine()->UnregisterGlobal(Wide("zimbrel"));
    m_player.Reset();
    m_gui.Reset();
    m_playing.Close();
  }

  // Opens the skin's window and waits until it shows its own background.
  void Show(const char* name, QorPtr<IElement>* top, unsigned long* window) {
    *top = m_skin.Open(name, "Equalizer");
    ASSERT_TRUE(*top);
    *window = widgettest::WaitUntilShown(top->Get());
    ASSERT_NE(0u, *window);
    ASSERT_TRUE(widgettest::WaitUntilShowing(*window, 200, 3, 0x404090));
  }

  widgettest::Skin m_skin;
  testsupport::PlayingCore m_playing;
  QorPtr<IScriptObject> m_player;
  IDspControlPeer* m_equalizer = nullptr;  // the player's
  QorPtr<IQorObject> m_gui;
};

TEST_F(EqualizerWindowTest, ADragAboveTheGraphSetsTheBandToItsTopAndTheEqualizerFollows) {
  const int bands = m_equalizer->GetNumBands();
  ASSERT_EQ(20, bands);
  ASSERT_EQ(kOk, m_equalizer->SetBandGain(5, -0.5));
  widgettest::WithGuiLoop([&] {
    widgettest::ConsoleLines console;
    QorPtr<IElement> top;
    unsigned long window = 0;
    ASSERT_NO_FATAL_FAILURE(Show("eq", &top, &window));
    testsupport::PngPicture shown;
    // A frame edge at each side and one line per band, above the middle line.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      shown = widgettest::Screenshot(window);
      return GridLinesInRow(shown, 20) == bands + 2;
    })) << GridLinesInRow(shown, 20);
    testsupport::ExpectLikeReferenceFile(shown, std::string(ZB_SOURCE_DIR) + "/gui/tests/reference/equalizer_window.png",
                                         std::string(ZB_BINARY_DIR) + "/tests/widget_shots/equalizer_window.png", 8);

    // Band 3 stands at x = 4 * 400 / 21 = 76.
    testsupport::FakeInput input(std::getenv("DISPLAY"));
    ASSERT_TRUE(input.IsOpen());
    input.MoveTo(kLeft + 76, kTop + 40);
    input.Button(1, true);
    input.MoveTo(kLeft + 78, kTop + 10);
    input.MoveTo(kLeft + 78, kTop - 15);
    ASSERT_TRUE(console.WaitFor("SetBandGain 3 1\n")) << console.Since();
    input.Button(1, false);
    double gain = 0;
    EXPECT_TRUE(testsupport::WaitUntil([&] { return m_equalizer->GetBandGain(3, &gain) == kOk && gain == 1.0; }))
        << gain;
    EXPECT_EQ(kOk, m_equalizer->GetBandGain(5, &gain));
    EXPECT_EQ(-0.5, gain) << "other bands keep their gains";
    // The player's own section, which its chain's equalizer reads again on the reload message.
    QorPtr<IPrefs> section;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, section.Out(), nullptr));
    ASSERT_EQ(kOk, section->OpenSection(W(u"zimbrel/gui/player/default/Equalizer"), false));
    TArray<double> gains;
    ASSERT_EQ(kOk, section->GetDoubleList(W(u"Gain"), gains));
    ASSERT_EQ(bands, gains.Count());
    EXPECT_EQ(1.0, gains[3]);
    EXPECT_EQ(-0.5, gains[5]);
    const std::string lines = console.Since();
    EXPECT_EQ(std::string::npos, lines.find("SetBandGain 4 ")) << lines;
    // The curve now rises to the top at band 3: white at its line near the graph's top.
    testsupport::PngPicture after;
    EXPECT_TRUE(testsupport::WaitUntil([&] {
      after = widgettest::Screenshot(window);
      return ((after.At(76, 2) >> 8) & 0xFF) > 0xC0;
    }));
    Keep(after, "equalizer_dragged");
    widgettest::Close(top.Get());
  });
}

// Whether the curve passes above the middle of the graph in that column (white well above y = mid).
bool CurveRisesAt(const testsupport::PngPicture& picture, int x, int mid) {
  for (int y = 0; y < mid - 10; ++y)
    if ((picture.At(x, y) & 0xFFFFFF) > 0xC0C0C0) return true;
  return false;
}

TEST_F(EqualizerWindowTest, TheScriptMethodsReadTheEqualizerAgain) {
  widgettest::WithGuiLoop([&] {
    QorPtr<IElement> top;
    unsigned long window = 0;
    ASSERT_NO_FATAL_FAILURE(Show("eq", &top, &window));
    testsupport::PngPicture before = widgettest::Screenshot(window);
    // Band 7 stands at x = 8 * 400 / 21 = 152; the middle line lies about 80 pixels down.
    ASSERT_FALSE(CurveRisesAt(before, 152, 80));
    ASSERT_EQ(kOk, m_equalizer->SetBandGain(7, 0.75));
    EXPECT_EQ("", widgettest::RunScript(top.Get(), "UpdateBands();"));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return CurveRisesAt(widgettest::Screenshot(window), 152, 80); }));
    ASSERT_EQ(kOk, m_equalizer->SetBandGain(7, 0.0));
    EXPECT_EQ("", widgettest::RunScript(top.Get(), "UpdateDisplay();"));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !CurveRisesAt(widgettest::Screenshot(window), 152, 80); }));
    EXPECT_EQ("(failed)", widgettest::RunScript(top.Get(), "UpdateBands(1);")) << "no arguments are taken";
    widgettest::Close(top.Get());
  });
}

TEST_F(EqualizerWindowTest, ACountAboveAHundredLeavesTheDisplayEmpty) {
  widgettest::WithGuiLoop([&] {
    QorPtr<IElement> top;
    unsigned long window = 0;
    ASSERT_NO_FATAL_FAILURE(Show("tooMany", &top, &window));
    const testsupport::PngPicture shown = widgettest::Screenshot(window);
    Keep(shown, "equalizer_too_many");
    EXPECT_EQ(2, GridLinesInRow(shown, 20)) << "only the frame's edges";
    widgettest::Close(top.Get());
  });
}

}  // namespace
