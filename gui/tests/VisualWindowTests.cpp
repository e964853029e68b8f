// Visual windows of a test skin as the player makes them, on a private X server, showing the core's
// player "default" as it plays a tone sweep made by sox through the real chain: the test pattern
// plug-in is drawn while the audio advances and the window is not redrawn while the player is
// paused; two windows of group "main" switch together through their script methods, and after both
// have closed the settings hold the group's visual and effects, which a new window of the group
// starts with. Screenshots land in the build tree's tests/visual_window_shots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/foundation/QorClient.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/File.h"
#include "platform/Time.h"
#include "testsupport/Bounded.h"
#include "testsupport/PngFile.h"
#include "testsupport/TestSupport.h"
#include "testsupport/gui/PlayerHome.h"
#include "testsupport/core/PlayingCore.h"
#include "gui/IGuiClasses.h"
#include "gui/IQuarnGui.h"
#include "visual/IVisualHandler.h"
#include "zb_test_paths.h"
#include "testsupport/zml/ZmlWidgetTestBed.h"

namespace {

using testsupport::Wide;

const testsupport::PlayerHome& g_home = testsupport::ThePlayerHome();

const std::string kSkin = widgettest::ZmlText(R"(
<windowtype name="Visual" uid="1A4888AE-2117-453C-AECB-59130D7C65EE"/>
<window name="alone" type="Visual" offset="20,20,180,120"><property player="default"/></window>
<window name="left" type="Visual" offset="20,200,180,300"><property player="default" group="main"/></window>
<window name="right" type="Visual" offset="220,200,380,300"><property player="default" group="main"/></window>
)");

std::string ShotFolder() { return std::string(ZB_BINARY_DIR) + "/tests/visual_window_shots"; }

void Keep(const testsupport::PngPicture& picture, const std::string& name) {
  platform::MakePrivateFolders(ShotFolder().c_str());
  testsupport::WritePng(ShotFolder() + "/" + name + ".png", picture.width, picture.height, false,
                        [&](int x, int y) { return picture.At(x, y); });
}

// Whether the picture is the test pattern: red the column, green the row (its blue follows the
// waveform).
bool ShowsPattern(const testsupport::PngPicture& picture) {
  if (picture.width < 100 || picture.height < 80) return false;
  for (int y = 0; y < picture.height; y += 7)
    for (int x = 0; x < picture.width; x += 9) {
      const uint32_t p = picture.At(x, y);
      if (((p >> 16) & 0xFF) != uint32_t(x & 0xFF) || ((p >> 8) & 0xFF) != uint32_t(y & 0xFF)) return false;
    }
  return true;
}

class VisualWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_playing.Open("default", "visuals"));
    m_player = m_playing.thePlayer;
    void* made = nullptr;
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_VisualHandler, IID_VisualHandler, &made, nullptr));
    m_handler = static_cast<IVisualHandler*>(made);
    ASSERT_LE(0, m_handler->LoadModules(Wide(ZB_PATTERN_SO).Chars()));
    ASSERT_LE(0, m_handler->LoadModules(Wide(ZB_SPECTRUM_SO).Chars()));
    // The user interface's library registers its window types with the markup at its first attach;
    // the process's visual control lives while the test holds it, as the application holds it.
    ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_Zimbrel2, IID_VisualControl, m_control.Out(), nullptr));
    ASSERT_EQ(kOk, m_skin.Load(kSkin));
  }
  void TearDown() override {
    m_control.Reset();
    if (m_handler) {
      m_handler->UnloadModules(true);
      m_handler->Release();
    }
    m_playing.Close();
  }

  void PlaySweep() {
    const std::string path = g_home.dir.dir + "/sweep.wav";
    ASSERT_EQ(0, std::system(("sox -n -r 44100 -c 2 -b 16 " + path + " synth 20 sine 100-4000 gain -3 >/dev/null 2>&1")
                                 .c_str()));
    ASSERT_TRUE(m_playing.Queue(path));
    ASSERT_EQ(kOk, m_player->Play(PlayerCall::kWait));
  }

  widgettest::Skin m_skin;
  testsupport::PlayingCore m_playing;
  IPlayer* m_player = nullptr;  // the core's, held by m_playing
  IVisualHandler* m_handler = nullptr;
  QorPtr<IQorObject> m_control;
};

TEST_F(VisualWindowTest, AWindowShowsThePatternWhileThePlayerPlaysAndIsNotRedrawnWhilePaused) {
  PlaySweep();
  widgettest::WithGuiLoop([&] {
    QorPtr<IElement> top = m_skin.Open("alone", "Visual");
    ASSERT_TRUE(top);
    const unsigned long window = widgettest::WaitUntilShown(top.Get());
    ASSERT_NE(0u, window);
    testsupport::PngPicture first;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      first = widgettest::Screenshot(window);
      return ShowsPattern(first);
    })) << "the pattern plug-in is shown";
    Keep(first, "playing_1");
    testsupport::PngPicture second;
    EXPECT_TRUE(testsupport::WaitUntil([&] {
      second = widgettest::Screenshot(window);
      return ShowsPattern(second) && second.pixels != first.pixels;
    })) << "the picture follows the audio";
    Keep(second, "playing_2");

    ASSERT_EQ(kOk, m_player->Pause(PlayerCall::kWait));
    platform::SleepMs(400);  // what was heard before the pause is drawn
    const testsupport::PngPicture paused = widgettest::Screenshot(window);
    platform::SleepMs(600);
    const testsupport::PngPicture later = widgettest::Screenshot(window);
    Keep(later, "paused");
    EXPECT_TRUE(ShowsPattern(later));
    EXPECT_EQ(paused.pixels, later.pixels) << "no redraw while paused";
    widgettest::Close(top.Get());
  });
}

TEST_F(VisualWindowTest, WindowsOfAGroupSwitchTogetherAndANewOneStartsWithTheSavedChoice) {
  widgettest::WithGuiLoop([&] {
    QorPtr<IElement> left = m_skin.Open("left", "Visual");
    QorPtr<IElement> right = m_skin.Open("right", "Visual");
    ASSERT_TRUE(left && right);
    ASSERT_NE(0u, widgettest::WaitUntilShown(left.Get()));
    ASSERT_NE(0u, widgettest::WaitUntilShown(right.Get()));
    EXPECT_EQ("main", widgettest::RunScript(left.Get(), "return(GetVisualGroup());"));
    const std::string start = widgettest::RunScript(right.Get(), "return(GetVisual());");
    ASSERT_EQ(start, widgettest::RunScript(left.Get(), "return(GetVisual());"));
    widgettest::RunScript(left.Get(), "NextVisual();");
    const std::string next = widgettest::RunScript(right.Get(), "return(GetVisual());");
    EXPECT_NE(start, next) << "the right window switched with the left";
    EXPECT_EQ(next, widgettest::RunScript(left.Get(), "return(GetVisual());"));
    EXPECT_EQ("", widgettest::RunScript(right.Get(), "return(EnablePostEffect(\"10B82A0E-1B28-4F4E-AF53-145248A73AB5\", true));"));
    widgettest::Close(left.Get());
    widgettest::Close(right.Get());
  });

  QorPtr<IPrefs> prefs;
  ASSERT_EQ(kOk, QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, prefs.Out(), nullptr));
  ASSERT_EQ(kOk, prefs->OpenSection(W(u"zimbrel/gui/visualcontrol/main"), false));
  TString<unsigned short> name;
  EXPECT_EQ(kOk, prefs->GetStringW(W(u"VisualName"), name));
  EXPECT_FALSE(name.IsEmpty());
  TArray<Guid> effects;
  EXPECT_EQ(kOk, prefs->GetGuidList(W(u"PostEffects"), effects));
  ASSERT_EQ(1, effects.Count());
  EXPECT_EQ(CLSID_VisualHandler, effects[0]);
  ASSERT_EQ(kOk, prefs->Save());
  const std::string xml =
      testsupport::ReadFileBytes(g_home.dir.dir + "/config/Team Zimbrel/gui_visual_window_tests/settings.xml");
  EXPECT_NE(std::string::npos, xml.find("visualcontrol")) << xml;
  EXPECT_NE(std::string::npos, xml.find(testsupport::Narrow(name))) << xml;

  widgettest::WithGuiLoop([&] {
    QorPtr<IElement> again = m_skin.Open("left", "Visual");
    ASSERT_TRUE(again);
    ASSERT_NE(0u, widgettest::WaitUntilShown(again.Get()));
    const std::string shown = widgettest::RunScript(again.Get(), "return(GetVisual());");
    IVisualInstance* instance = nullptr;
    ASSERT_EQ(kOk, m_handler->CreateInstanceById(uint32_t(std::stoul(shown)), &instance));
    TString<unsigned short> now;
    instance->GetName(&now);
    instance->Release();
    EXPECT_EQ(testsupport::Narrow(name), testsupport::Narrow(now));
    widgettest::Close(again.Get());
  });
}

}  // namespace
