// The skin elements that follow a player. The tick and seek rules on a clock of the test's own; the
// time display and the information element over a recording display in a host of the test's, bound
// to the core's player "default" and ticked with chosen times; and a panel of a test skin on a
// private X server showing a tone made by sox as it plays through the real chain to the file sink:
// its picture, and a user's drag of the seek bar with XTest, which moves the player.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>
#include <cstdlib>
#include <string>

#include "framework/foundation/ExtensionHost.h"
#include "framework/foundation/QorClient.h"
#include "gui/IApplication.h"
#include "gui/IGuiClasses.h"
#include "gui/IQuarnGui.h"
#include "gui/windows/ElementTicks.h"
#include "gui/windows/PlayerElements.h"
#include "gui/windows/StatusBarWindow.h"
#include "gui/windows/StatusMessages.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/xml/IXmlDocument.h"
#include "ioworks/xml/IXmlElement.h"
#include "platform/Time.h"
#include "testsupport/Bounded.h"
#include "testsupport/PngFile.h"
#include "testsupport/TestSupport.h"
#include "testsupport/gui/PlayerHome.h"
#include "testsupport/core/PlayingCore.h"
#include "testsupport/gui/TextDisplayRecorder.h"
#include "testsupport/x11/ServerView.h"
#include "testsupport/zml/ZmlWidgetTestBed.h"
#include "zb_test_paths.h"

namespace {

using testsupport::Wide;

const testsupport::PlayerHome& g_home = testsupport::ThePlayerHome();

// The tick rule: what each tick at a time gives (due or not, and what is carried after it).
TEST(ElementTicks, AnIntervalGivesOneUpdatePerLateTickAndCarriesAtMostOneInterval) {
  struct Step {
    uint32_t at;
    bool due;
    uint32_t carried;
  };
  struct Case {
    const char* what;
    int32_t interval;
    uint32_t start;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"1700 ms late with 500: one update, 500 carried, not 1200", 500, 1000, {{2700, true, 500}, {2701, true, 1}, {2702, false, 2}}},
      {"on time", 500, 0, {{250, false, 250}, {500, true, 0}, {999, false, 499}, {1000, true, 0}}},
      {"interval 0 updates on every tick", 0, 0, {{1, true, 0}, {1, true, 0}, {5000, true, 0}}},
      {"a negative interval counts as 0", -20, 0, {{3, true, 0}}},
      {"the millisecond count wraps", 500, 0xFFFFFF00u, {{0x100, true, 12}}},
  };
  for (const Case& c : cases) {
    gui::TickAccumulator ticks(c.start);
    ticks.SetInterval(c.interval);
    for (const Step& s : c.steps) {
      EXPECT_EQ(s.due, ticks.Tick(s.at)) << c.what << " at " << s.at;
      EXPECT_EQ(s.carried, ticks.Carried()) << c.what << " at " << s.at;
    }
  }
}

TEST(ElementTicks, TheSeekGateKeepsOneSeekInFlightAndTheLastPositionPending) {
  gui::SeekGate gate;
  EXPECT_TRUE(gate.Ask(0.1, 100));  // sought at once
  EXPECT_FALSE(gate.Ask(0.2, 110));
  EXPECT_FALSE(gate.Ask(0.3, 120));  // replaces 0.2
  double next = 0;
  EXPECT_FALSE(gate.Poll(500, &next)) << "still in time";
  ASSERT_TRUE(gate.Completed(600, &next));
  EXPECT_EQ(0.3, next);
  EXPECT_TRUE(gate.Busy(600)) << "0.3 is in flight";
  EXPECT_FALSE(gate.Completed(700, &next)) << "nothing pending";
  EXPECT_FALSE(gate.Busy(700));

  // A seek that is never answered stops holding the gate after the time-out.
  EXPECT_TRUE(gate.Ask(0.5, 1000));
  EXPECT_FALSE(gate.Ask(0.6, 1100));
  EXPECT_FALSE(gate.Poll(1000 + gui::SeekGate::kTimeoutMs - 1, &next));
  ASSERT_TRUE(gate.Poll(1000 + gui::SeekGate::kTimeoutMs, &next));
  EXPECT_EQ(0.6, next);
  EXPECT_TRUE(gate.Ask(0.7, 1100 + 2 * gui::SeekGate::kTimeoutMs)) << "the timed-out seek no longer blocks";
  gate.Reset();
  EXPECT_FALSE(gate.Busy(1100 + 2 * gui::SeekGate::kTimeoutMs));
}

// An element of a kind over a recording display in a host of the test's, its attributes from an
// XML element made here.
class RecordedElement {
 public:
  RecordedElement(gui::PlayerElement* (*make)(IExtensionHost*), std::initializer_list<std::pair<const char*, const char*>> attributes) {
    m_host = new ExtensionHost(&QorClient::CreateInstance);
    m_host->AddRef();
    m_display = new testsupport::TextDisplayRecorder(m_host);
    m_host->AddExtension(m_display);
    element = make(m_host);
    QorPtr<IXmlDocument> document;
    if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_XmlDocument, document.Out(), nullptr) == kOk && document) {
      IXmlElement* xml = document->GetRoot()->InsertChild("window", kXmlElement, -1);
      for (const auto& a : attributes) xml->InsertAttribute(a.first, Wide(a.second).Chars(), -1);
      if (element) element->ReadAttributes(xml);
    }
  }
  ~RecordedElement() {
    if (element) element->Notify(kNotifyDetached, 0);
    m_host->Release();
  }
  size_t Updates() { return m_display->Texts().size(); }
  std::string Last() {
    const auto texts = m_display->Texts();
    return texts.empty() ? "" : texts.back();
  }
  void TickAt(uint32_t now, intptr_t tag = gui::kPlayerElementTick) {
    TimerRecord record{0, -1, 0, now, element, tag};
    element->OnTimer(&record);
  }

  gui::PlayerElement* element = nullptr;  // the host's

 private:
  ExtensionHost* m_host;
  testsupport::TextDisplayRecorder* m_display;  // the host's
};

class PlayerElementTicks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_playing.Open("default", "elements"));
    // The player tells its state once it has a playlist.
    const std::string path = g_home.dir.dir + "/short.wav";
    ASSERT_EQ(0, std::system(("sox -n -r 44100 -c 2 -b 16 " + path + " synth 1 sine 440 >/dev/null 2>&1").c_str()));
    ASSERT_TRUE(m_playing.Queue(path));
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      PlayerStatus status;
      return m_playing.thePlayer->GetInfo(&status) == kOk;
    }));
  }
  void TearDown() override { m_playing.Close(); }
  testsupport::PlayingCore m_playing;
};

TEST_F(PlayerElementTicks, TheTimeDisplayUpdatesOnceForALateTickAndCarriesOneInterval) {
  RecordedElement display(&gui::MakeTimeDisplayElement, {{"updateinterval", "500"}, {"mode", "timeplayed"}});
  ASSERT_TRUE(display.element);
  const uint32_t start = platform::TickCount();
  display.element->Notify(kNotifyAttached, 0);
  ASSERT_EQ(1u, display.Updates()) << "binding shows the time once";
  EXPECT_FALSE(display.Last().empty());
  display.TickAt(start + 1700);
  EXPECT_EQ(2u, display.Updates()) << "one update for 1700 ms";
  display.TickAt(start + 1701);
  EXPECT_EQ(3u, display.Updates()) << "500 ms were carried";
  display.TickAt(start + 1702);
  EXPECT_EQ(3u, display.Updates()) << "not 1200";
  display.TickAt(start + 1702 + 497);
  EXPECT_EQ(3u, display.Updates()) << "2 + 497 ms are short of the interval";
  display.TickAt(start + 1702 + 498);
  EXPECT_EQ(4u, display.Updates());
  display.TickAt(start + 9000, 0x1234);
  EXPECT_EQ(4u, display.Updates()) << "another timer's pass is not a tick";
}

TEST_F(PlayerElementTicks, AnIntervalThatIsNoNumberUpdatesTheInformationOnEveryTick) {
  RecordedElement info(&gui::MakePlayerInfoElement, {{"updateinterval", "abc"}, {"mode", "ignored"}});
  ASSERT_TRUE(info.element);
  info.element->Notify(kNotifyAttached, 0);
  ASSERT_EQ(1u, info.Updates());
  const uint32_t now = platform::TickCount();
  for (uint32_t i = 0; i < 3; ++i) info.TickAt(now + i);
  EXPECT_EQ(4u, info.Updates());
}

TEST_F(PlayerElementTicks, AnElementWhosePlayerIsNotThereBindsNothingAndKeepsItsText) {
  RecordedElement display(&gui::MakeTimeDisplayElement, {{"player", "nobody"}});
  ASSERT_TRUE(display.element);
  display.element->Notify(kNotifyAttached, 0);
  display.TickAt(platform::TickCount() + 5000);
  EXPECT_EQ(0u, display.Updates());
}

// The panel: a seek bar over the whole width, the total time, the information line and the track.
const std::string kSkin = widgettest::ZmlText(R"zml(
<windowtype name="SeekBar" uid="6C96207C-3D3D-4EBF-9968-BC1814BEDEA1"/>
<windowtype name="Time" uid="E4903287-3DA0-4415-87E9-E3BCDC4C5A6B"/>
<windowtype name="Info" uid="C358B396-550B-4BAD-889B-B5EF9ED5E74A"/>
<windowtype name="Track" uid="EAF97DBF-DAA2-466E-B58B-0457B9205D75"/>
<window name="main" offset="20,20,320,120">
  <imagestyle name="background"><color_fill color="#FF202020"/></imagestyle>
  <window name="Seek" type="SeekBar" offset="10,10,290,30">
    <property player="default" orientation="left_to_right"/>
    <imagestyle name="barempty"><color_fill color="#FF404040"/></imagestyle>
    <imagestyle name="barfilled"><color_fill color="#FF30A060"/></imagestyle>
  </window>
  <window name="Total" type="Time" offset="10,40,150,60">
    <imagestyle name="background"><color_fill color="#FF202020"/></imagestyle>
    <property player="default" mode="TotalTime" font_color="#FFFFFFFF"/>
  </window>
  <window name="Played" type="Time" offset="150,40,290,60">
    <imagestyle name="background"><color_fill color="#FF202020"/></imagestyle>
    <property player="default" format="%(Minutes):%(02%Seconds)" font_color="#FFFFD000"/>
  </window>
  <window name="Line" type="Info" offset="10,66,290,86">
    <imagestyle name="background"><color_fill color="#FF202020"/></imagestyle>
    <property player="default" updateinterval="1000" font_color="#FFA0C0FF"/>
  </window>
</window>
)zml");

// The picture against gui/tests/reference/<name>.png, each channel within 8; the shot is kept in
// the build tree's tests/player_element_shots.
void ExpectLikeReference(const testsupport::PngPicture& picture, const std::string& name) {
  testsupport::ExpectLikeReferenceFile(picture, std::string(ZB_SOURCE_DIR) + "/gui/tests/reference/" + name + ".png",
                                       std::string(ZB_BINARY_DIR) + "/tests/player_element_shots/" + name + ".png", 8);
}

// The user interface's library registers its window and element types with the markup at its first
// attach: an object of its class (the application) held while the test runs keeps it attached.
QorPtr<IQorObject> AttachGui() {
  QorPtr<IQorObject> held;
  QorClient::CreateInstance(CLSID_Zimbrel2, IID_Application, held.Out(), nullptr);
  return held;
}

// Counts the player's seek answers.
class SeekCounter final : public IPlayerListener {
 public:
  int QueryInterface(const Guid&, void** out, bool, void*) override {
    if (out) *out = nullptr;
    return kErrUnknownType;
  }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
  int OnEvent(IPlayer*, int32_t code, const TString<unsigned short>&) override {
    if (code == kPlayerSeeking || code == kPlayerSeekFailed) ++seeks;
    return kOk;
  }
  std::atomic<int> seeks{0};
};

class PlayerElementPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_playing.Open("default", "panel"));
    m_player = m_playing.thePlayer;
    m_gui = AttachGui();
    ASSERT_EQ(kOk, m_skin.Load(kSkin));
    const std::string path = g_home.dir.dir + "/tone.wav";
    ASSERT_EQ(0, std::system(("sox -n -r 44100 -c 2 -b 16 " + path + " synth 40 sine 440 gain -6 >/dev/null 2>&1").c_str()));
    ASSERT_TRUE(m_playing.Queue(path));
  }
  void TearDown() override {
    if (m_player) m_player->SetListener(&m_counter, false);
    m_playing.Close();
  }
  double Position() {
    PlayerStatus status;
    return m_player->GetInfo(&status) == kOk ? status.streamTime : -1;
  }

  QorPtr<IQorObject> m_gui;
  widgettest::Skin m_skin;
  testsupport::PlayingCore m_playing;
  IPlayer* m_player = nullptr;
  SeekCounter m_counter;
};

TEST_F(PlayerElementPanel, ThePanelShowsThePausedPlayerAndADragOfTheBarSeeksIt) {
  ASSERT_EQ(kOk, m_player->Play(PlayerCall::kWait));
  ASSERT_EQ(kOk, m_player->Pause(PlayerCall::kWait));
  ASSERT_EQ(kOk, m_player->SeekTo(kNoUID, 10.0, kSeekChainFlag, PlayerCall::kWait));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return std::abs(Position() - 10.0) < 0.5; })) << Position();
  widgettest::WithGuiLoop([&] {
    QorPtr<IElement> top = m_skin.Open("main");
    ASSERT_TRUE(top);
    const unsigned long window = widgettest::WaitUntilShown(top.Get());
    ASSERT_NE(0u, window);
    // Paused at 10 of 40 s: the bar filled to a quarter (280 px from x 10: up to x 80).
    ASSERT_TRUE(widgettest::WaitUntilShowing(window, 10 + 60, 20, 0x30A060));
    ASSERT_TRUE(widgettest::WaitUntilShowing(window, 10 + 80, 20, 0x404040));
    platform::SleepMs(300);
    // The fill ends where the paused position lies, which the seek reaches to within a few
    // hundredths of a second: the columns at its end may show either the fill or the track.
    testsupport::PngPicture shot = widgettest::Screenshot(window), reference;
    ASSERT_TRUE(testsupport::ReadPng(std::string(ZB_SOURCE_DIR) + "/gui/tests/reference/player_elements.png", &reference));
    if (reference.width == shot.width && reference.height == shot.height)
      for (int y = 0; y < shot.height; ++y)
        for (int x = 10 + 68; x <= 10 + 74 && x < shot.width; ++x) {
          uint32_t& edge = shot.pixels[static_cast<size_t>(y) * static_cast<size_t>(shot.width) + x];
          const uint32_t rgb = edge & 0xFFFFFF;
          if (rgb == 0x404040 || rgb == 0x30A060) edge = reference.At(x, y);
        }
    ExpectLikeReference(shot, "player_elements");

    ASSERT_EQ(kOk, m_player->SetListener(&m_counter, true));
    ASSERT_EQ(kOk, m_player->Play(PlayerCall::kWait));
    testsupport::FakeInput input(std::getenv("DISPLAY"));
    ASSERT_TRUE(input.IsOpen());
    // The bar on the screen: x from 20 + 10, y in its middle. A drag to three quarters, pixel by pixel.
    const int x0 = 20 + 10, y = 20 + 20;
    input.MoveTo(x0 + 28, y);
    input.Button(1, true);
    int moves = 0;
    for (int x = 28; x <= 210; x += 2, ++moves) input.MoveTo(x0 + x, y);
    input.Button(1, false);
    // 210 of 280 px: 0.75 of 40 s.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return std::abs(Position() - 30.0) < 1.0; })) << Position();
    platform::SleepMs(300);
    const int seeks = m_counter.seeks.load();
    std::printf("seek bar drag: %d pointer moves, %d seeks\n", moves, seeks);
    EXPECT_GE(seeks, 1);
    EXPECT_LT(seeks, moves) << "a seek per pixel";
    widgettest::Close(top.Get());
  });
}

// The status bar's priorities on the test's clock: a priority-2 line holds for three seconds
// against priority-1 lines, then the idle line returns; a new idle line while a higher one shows
// waits behind it.
TEST(StatusMessages, AHigherLineHoldsThreeSecondsThenTheIdleLineReturns) {
  auto text = [](int32_t priority, const char* line) {
    StatusRecord record;
    record.kind = uint32_t(priority);
    record.text = Wide(line);
    return gui::StatusMessage::From(record);
  };
  struct Step {
    const char* what;
    uint32_t at;
    int32_t priority;  // -1: a tick
    const char* line;
    const char* shown;
  };
  const Step steps[] = {
      {"the idle line", 0, 0, "Ready", "Ready"},
      {"an error", 1000, 2, "Playback failed", "Playback failed"},
      {"a notice does not replace it", 1500, 1, "Playing", "Playback failed"},
      {"another notice", 3500, 1, "Seek", "Playback failed"},
      {"three seconds after the error", 4000, -1, nullptr, "Playback failed"},
      {"a new idle line waits", 4001, 0, "c.wav", "Playback failed"},
      {"more than three seconds", 4001, -1, nullptr, "c.wav"},
      {"a notice now shows", 5000, 1, "Playing", "Playing"},
      {"and the next notice too", 5100, 1, "Playback paused", "Playback paused"},
      {"an idle line meanwhile", 5200, 0, "d.wav", "Playback paused"},
      {"the notice's three seconds", 8301, -1, nullptr, "d.wav"},
  };
  gui::StatusPriority messages;
  for (const Step& s : steps) {
    if (s.priority < 0)
      messages.Tick(s.at);
    else
      messages.Offer(text(s.priority, s.line), s.at);
    EXPECT_EQ(s.shown, testsupport::Narrow(messages.Showing().text)) << s.what;
  }

  StatusRecord volume;
  volume.type = kStatusNamedValue;
  volume.kind = 1;
  volume.text = Wide("Volume");
  volume.valueText = Wide("(50%)");
  volume.value = 1.5;
  const gui::StatusMessage progress = gui::StatusMessage::From(volume);
  EXPECT_EQ(gui::StatusMessage::kProgress, progress.kind);
  EXPECT_EQ(1, progress.priority);
  EXPECT_EQ("(50%)", testsupport::Narrow(progress.right));
  EXPECT_EQ(1.0, progress.fraction) << "a fraction is kept within 0 to 1";
}

const std::string kStatusSkin = widgettest::ZmlText(R"(
<windowtype name="Status" uid="6185AFA7-E1F6-4136-A630-DA9D29CF7EA0"/>
<rect name="text_offsets">4,2,-4,-2</rect>
<rect name="bar_offsets">6,4,-6,-4</rect>
<imagestyle name="fill"><color_fill color="#FF30A060"/></imagestyle>
<imagestyle name="empty"><color_fill color="#FF505050"/></imagestyle>
<window name="status" type="Status" offset="40,40,340,64">
  <imagestyle name="background"><color_fill color="#FF102030"/></imagestyle>
  <property font_color="#FFFFFFFF" rect_status_offset="text_offsets" rect_progress_offset="bar_offsets"
            progress_fill="fill" progress_empty="empty"/>
</window>
)");

TEST(StatusBarWindows, TheWindowShowsTheHigherLineForThreeSecondsAndAProgressMessageAsABar) {
  QorPtr<IQorObject> gui = AttachGui();
  ASSERT_TRUE(gui);
  widgettest::Skin skin;
  ASSERT_EQ(kOk, skin.Load(kStatusSkin));
  widgettest::WithGuiLoop([&] {
    QorPtr<IElement> top = skin.Open("status", "Status");
    ASSERT_TRUE(top);
    const unsigned long window = widgettest::WaitUntilShown(top.Get());
    ASSERT_NE(0u, window);
    gui::StatusBarWindow* bar = gui::StatusBarWindow::From(top.Get());
    ASSERT_TRUE(bar);
    auto line = [](int32_t priority, const char* text) {
      gui::StatusMessage m;
      m.priority = priority;
      m.text = Wide(text);
      return m;
    };
    const uint32_t t = platform::TickCount();
    bar->Offer(line(0, "Ready"), t);
    bar->Offer(line(2, "Playback failed: no such file"), t);
    bar->Offer(line(1, "Playing"), t + 10);
    bar->TickAt(t + 2999);
    EXPECT_EQ("Playback failed: no such file", testsupport::Narrow(bar->Showing().text));
    platform::SleepMs(300);
    ExpectLikeReference(widgettest::Screenshot(window), "status_bar_error");
    bar->TickAt(t + 3001);
    EXPECT_EQ("Ready", testsupport::Narrow(bar->Showing().text));
    platform::SleepMs(300);
    ExpectLikeReference(widgettest::Screenshot(window), "status_bar_idle");

    gui::StatusMessage volume;
    volume.kind = gui::StatusMessage::kProgress;
    volume.priority = 1;
    volume.text = Wide("Volume");
    volume.right = Wide("(50%)");
    volume.fraction = 0.5;
    bar->Offer(volume, platform::TickCount());
    platform::SleepMs(300);
    ExpectLikeReference(widgettest::Screenshot(window), "status_bar_progress");
    widgettest::Close(top.Get());
  });
}

}  // namespace
