// The player windows inside the program: zimbrel2 started from an installation of its own on a
// private X server, with one interface whose main window holds a playlist window over a status bar,
// and three files on its command line. A user sorts the playlist by a heading click and then tries
// to drag a row: the drag is refused, and the status bar, which the program's status hub feeds,
// shows why. Another interface's main window is a frame: a file dragged onto it from another
// program onto a frame in its main window is queued into playlist "default" and plays.
// In a third interface a user clicks a button that opens the "viewer" component in a
// display window: it shows the visual of the playing player (the test pattern plug-in, installed
// beside the program), and a second button closes it again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/tests/InstalledProgram.h"
#include "testsupport/ArchiveFixtures.h"
#include "testsupport/Bounded.h"
#include "testsupport/PngFile.h"
#include "testsupport/TestSupport.h"
#include "testsupport/x11/ChildProcess.h"
#include "testsupport/x11/DropSource.h"
#include "testsupport/x11/ServerView.h"
#include "zb_test_paths.h"

namespace {

// An area of a window as the server shows it, opaque.
testsupport::PngPicture PictureOf(testsupport::ServerView& view, unsigned long window,
                                  const testsupport::WindowRect& area) {
  return testsupport::OpaquePicture(view.Image(window, area));
}

// The main window: a playlist window of 480 x 200 at (10, 10) and a status bar of 480 x 24 at
// (10, 220).
constexpr char kIndex[] = R"(<?zml version="0.5"?>
<zml>
<interface unique_name="teamzimbrel/player_windows_test/1">
<exports><zimbrel2_frame name="main" window="main"/></exports>
<windowtype name="Playlist" uid="09234CE2-064B-4AC6-BB5C-A0CBE7795402"/>
<windowtype name="Status" uid="6185AFA7-E1F6-4136-A630-DA9D29CF7EA0"/>
<imagestyle name="row"><color_fill color="#FF202830"/></imagestyle>
<imagestyle name="selected"><color_fill color="#FF3A6EA5"/></imagestyle>
<imagestyle name="heading"><color_fill color="#FF505860"/></imagestyle>
<imagestyle name="sortheading"><color_fill color="#FF2E8B57"/></imagestyle>
<property name="ZB2_PlaylistWindow" img_row="row" img_selectedrow="selected" img_header="heading"
          img_sortheader="sortheading"/>
<window name="main" offset="0,0,500,254">
  <imagestyle name="background"><color_fill color="#FF101010"/></imagestyle>
  <window name="list" type="Playlist" offset="10,10,490,210"/>
  <window name="status" type="Status" offset="10,220,490,244">
    <imagestyle name="background"><color_fill color="#FF102030"/></imagestyle>
    <property font_color="#FFFFFFFF"/>
  </window>
</window>
</interface>
</zml>
)";

class PlayerWindowsInProgram : public InstalledProgramTest {
 protected:
  void SetUp() override {
    InstallProgram();
    ASSERT_TRUE(archivefixtures::PackDaf(app + "/interfaces/windows.daf", 2, false, {{"index.zml", kIndex, false}},
                                         home.dir));
    for (const char* name : {"cello", "banjo", "alto"})
      ASSERT_EQ(0, std::system(("sox -n -r 44100 -c 2 -b 16 " + home / name + ".wav synth 1 sine 440 >/dev/null 2>&1")
                                   .c_str()));
  }
};

TEST_F(PlayerWindowsInProgram, ADragWhileSortedIsRefusedAndTheStatusBarSaysWhy) {
  testsupport::ChildProcess child;
  ASSERT_TRUE(child.Start({app + "/zimbrel2", home / "cello.wav", home / "banjo.wav", home / "alto.wav"},
                          std::string(), false, testsupport::ChildErrors::Capture));
  int code = -1;
  const unsigned long window = AwaitMainOrEnd(child, &code);
  ASSERT_NE(0u, window) << "the program ended (" << code << "): " << child.ErrorOutput();
  testsupport::ServerView view(s_server->DisplayName());
  auto pixel = [&](int x, int y) { return view.Image(window, {x, y, 1, 1}).Argb(0, 0) & 0xFFFFFFu; };
  // Colours as drawn may differ from the style's by a step of rounding in each channel.
  auto near = [](uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
    return true;
  };
  // The three entries are shown: the third row's background is the row style.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return near(pixel(10 + 400, 10 + 16 + 2 * 16 + 8), 0x202830); }, kStartMs));

  testsupport::FakeInput input(s_server->DisplayName().c_str());
  ASSERT_TRUE(input.IsOpen());
  // Where the window stands once shown (the program places it after mapping it).
  const testsupport::WindowFacts facts = view.Facts(window);
  const int left = facts.x, top = facts.y;
  // A click on the "Name" heading (the second column, from about 5 % of the width on) sorts.
  input.MoveTo(left + 10 + 120, top + 10 + 8);
  input.Click(1);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return near(pixel(10 + 120, 10 + 3), 0x2E8B57); })) << "the sorted heading";
  auto statusBar = [&] { return PictureOf(view, window, {10, 220, 480, 24}); };
  const std::string reference = std::string(ZB_SOURCE_DIR) + "/gui/tests/reference/sort_lock_notice.png";
  testsupport::PngPicture notice;
  ASSERT_TRUE(testsupport::ReadPng(reference, &notice));
  // A drag of the first row down two rows, inside the "Name" column (away from its edges, where a
  // press resizes the columns).
  input.MoveTo(left + 10 + 120, top + 10 + 16 + 8);
  input.Button(1, true);
  for (int dy = 4; dy <= 40; dy += 4) input.MoveTo(left + 10 + 120, top + 10 + 16 + 8 + dy);
  input.Button(1, false);
  // The status bar comes to show the notice (the player's own lines of the start may still reach
  // it on the way, so what it shows first is not yet the answer).
  testsupport::PngPicture shot;
  testsupport::WaitUntil([&] {
    shot = statusBar();
    return testsupport::ComparePictures(notice, shot, 8).pixels == 0;
  });
  testsupport::ExpectLikeReferenceFile(shot, reference, std::string(ZB_BINARY_DIR) + "/tests/gui_shots/sort_lock_notice.png", 8);
  view.AskToClose(window);
  EXPECT_EQ(0, child.Wait(kEndMs)) << child.ErrorOutput();
}

// The main window (a plain window, as an exported window is) of 300 x 120, a frame of 280 x 70 in
// it and a status bar along its foot.
constexpr char kFrameIndex[] = R"(<?zml version="0.5"?>
<zml>
<interface unique_name="teamzimbrel/frame_drop_test/1">
<exports><zimbrel2_frame name="main" window="main"/></exports>
<windowtype name="Frame" uid="7B86C313-0CA8-43ED-A2FF-0E50A0A421A6"/>
<windowtype name="Status" uid="6185AFA7-E1F6-4136-A630-DA9D29CF7EA0"/>
<window name="main" offset="0,0,300,120">
  <imagestyle name="background"><color_fill color="#FF101010"/></imagestyle>
  <window name="frame" type="Frame" offset="10,10,290,80">
    <imagestyle name="background"><color_fill color="#FF283040"/></imagestyle>
  </window>
  <window name="status" type="Status" offset="0,96,300,120">
    <imagestyle name="background"><color_fill color="#FF102030"/></imagestyle>
    <property font_color="#FFFFFFFF"/>
  </window>
</window>
</interface>
</zml>
)";

// The main window: a button that opens the viewer (by its class ID, as the view menu names it),
// one that toggles it closed, and a display window of 340 x 230 at (10, 50).
constexpr char kViewerIndex[] = R"(<?zml version="0.5"?>
<zml>
<interface unique_name="teamzimbrel/viewer_test/1">
<exports><zimbrel2_frame name="main" window="main"/></exports>
<windowtype name="Display" uid="72811F79-2986-4358-BE4D-20D35DC0BFB5"/>
<window name="main" offset="0,0,360,290">
  <imagestyle name="background"><color_fill color="#FF101010"/></imagestyle>
  <window name="show" type="Button" offset="10,10,110,40">
    <imagestyle name="state0"><color_fill color="#FFF28C28"/></imagestyle>
    <script name="OnClick">parent.area.DisplayWindow("{3C8D8633-086F-4568-B078-6C4F1128DAC0}");</script>
  </window>
  <window name="hide" type="Button" offset="120,10,220,40">
    <imagestyle name="state0"><color_fill color="#FF3A6EA5"/></imagestyle>
    <script name="OnClick">parent.area.ToggleWindow("{3C8D8633-086F-4568-B078-6C4F1128DAC0}");</script>
  </window>
  <window name="area" type="Display" offset="10,50,350,280">
    <imagestyle name="background"><color_fill color="#FF000000"/></imagestyle>
  </window>
</window>
</interface>
</zml>
)";

class FrameDropInProgram : public InstalledProgramTest {
 protected:
  void SetUp() override {
    InstallProgram();
    ASSERT_TRUE(archivefixtures::PackDaf(app + "/interfaces/frame.daf", 2, false,
                                         {{"index.zml", kFrameIndex, false}}, home.dir));
  }
};

// A user drags a tone from a file manager onto the frame: with the add-file preferences at their
// defaults (append, play at once) it joins playlist "default" and plays into the sink, sample for
// sample, while the status bar and the title say so; the program keeps it in the playlist it saves.
TEST_F(FrameDropInProgram, AFileDroppedOnTheWindowIsQueuedIntoTheDefaultPlaylistAndPlays) {
  const std::string tone = home / "dropped tone.wav", decoded = home / "tone.raw";
  ASSERT_EQ(0, std::system(("sox -n -r 44100 -c 2 -b 16 '" + tone + "' synth 8 sine 660 gain -6 && sox '" + tone +
                            "' -t raw -e signed -b 16 -L '" + decoded + "'")
                               .c_str()));
  const std::string expected = testsupport::ReadFileBytes(decoded);
  const std::string sinkFile = home / "sink.raw";
  testsupport::ChildProcess child;
  ASSERT_TRUE(child.Start({app + "/zimbrel2"}, std::string(), false, testsupport::ChildErrors::Capture));
  int code = -1;
  const unsigned long window = AwaitMainOrEnd(child, &code);
  ASSERT_NE(0u, window) << "the program ended (" << code << "): " << child.ErrorOutput()
                        << testsupport::ReadFileBytes(boxLog);
  testsupport::ServerView view(s_server->DisplayName());
  ASSERT_TRUE(testsupport::WaitUntil(
      [&] { return (view.Image(window, {150, 40, 1, 1}).Argb(0, 0) & 0xFFFFFFu) == 0x283040u; }, kStartMs));
  EXPECT_FALSE(std::filesystem::exists(sinkFile)) << "nothing plays before the drop";

  testsupport::DropSource source(s_server->DisplayName());
  ASSERT_TRUE(source.IsOpen());
  const testsupport::WindowFacts facts = view.Facts(window);
  // The path as a file manager writes it: a file URI, the blank escaped.
  std::string uri = "file://";
  for (char c : tone) uri += c == ' ' ? std::string("%20") : std::string(1, c);
  ASSERT_TRUE(source.Drop(window, facts.x + 150, facts.y + 40, uri + "\r\n"));
  // A second of the tone heard: it is still playing.
  const size_t second = 44100 * 4;
  const bool played = testsupport::WaitUntil(
      [&] { return testsupport::ReadFileBytes(sinkFile).size() >= second; }, kStartMs);
  const bool titled = testsupport::WaitUntil(
      [&] { return view.TextProperty(window, "WM_NAME") == "dropped tone.wav [playing]"; });
  // The status bar shows the "Playing" notice for a while, then the song's line.
  const std::string reference = std::string(ZB_SOURCE_DIR) + "/gui/tests/reference/frame_drop.png";
  testsupport::PngPicture expectedShot, shot;
  testsupport::ReadPng(reference, &expectedShot);
  testsupport::WaitUntil(
      [&] {
        shot = PictureOf(view, window, {0, 0, 300, 120});
        return expectedShot.width > 0 && testsupport::ComparePictures(expectedShot, shot, 8).pixels == 0;
      },
      6000);
  view.AskToClose(window);
  EXPECT_EQ(0, child.Wait(kEndMs)) << child.ErrorOutput();
  ASSERT_TRUE(played) << "the sink holds " << testsupport::ReadFileBytes(sinkFile).size() << " bytes";
  EXPECT_TRUE(titled) << view.TextProperty(window, "WM_NAME");
  const std::string sunk = testsupport::ReadFileBytes(sinkFile);
  ASSERT_LE(sunk.size(), expected.size() + 65536);
  EXPECT_TRUE(expected.compare(0, second, sunk, 0, second) == 0) << "the sink differs from the decoded tone";
  testsupport::ExpectLikeReferenceFile(shot, reference, std::string(ZB_BINARY_DIR) + "/tests/gui_shots/frame_drop.png",
                                       8);
  // The playlist the program saved at its end holds the dropped file.
  const std::string saved = testsupport::ReadFileBytes(home / "config/Team Zimbrel/zimbrel2/Zimbrel.xpl");
  std::string text;
  for (size_t i = 2; i + 1 < saved.size(); i += 2) text += saved[i + 1] == 0 ? saved[i] : '?';
  EXPECT_NE(std::string::npos, text.find("dropped tone.wav")) << text;
}

class ViewerInProgram : public InstalledProgramTest {
 protected:
  void SetUp() override {
    InstallProgram();
    Made(app + "/vis");
    std::filesystem::copy_file(ZB_PATTERN_SO, app + "/vis/pattern.zvp");
    ASSERT_TRUE(archivefixtures::PackDaf(app + "/interfaces/viewer.daf", 2, false,
                                         {{"index.zml", kViewerIndex, false}}, home.dir));
    // The display window opens no displays of its own at the start (by default the menu bar and
    // the bars along the edges): the area is the viewer's alone.
    Made(home / "config/Team Zimbrel/zimbrel2");
    testsupport::WriteFileBytes(home / "config/Team Zimbrel/zimbrel2/settings.xml",
                                "<?xml version=\"1.0\"?>\n<prefs><section name=\"zimbrel\"><section name=\"gui\">"
                                "<section name=\"quarn\"><item name=\"display_state\"></item></section></section>"
                                "</section></prefs>\n");
    // Silence: the pattern's blue follows the waveform, so its picture stays the same throughout.
    ASSERT_EQ(0, std::system(("sox -n -r 44100 -c 2 -b 16 " + home / "quiet.wav" + " trim 0 60 >/dev/null 2>&1")
                                 .c_str()));
  }
};

// Whether the picture shows the test pattern: red the column, green the row.
bool ShowsPattern(const testsupport::ServerImage& image) {
  for (int y = 0; y < image.height; y += 7)
    for (int x = 0; x < image.width; x += 9) {
      const uint32_t p = image.Argb(x, y);
      if (((p >> 16) & 0xFF) != uint32_t(x & 0xFF) || ((p >> 8) & 0xFF) != uint32_t(y & 0xFF)) return false;
    }
  return true;
}

TEST_F(ViewerInProgram, AClickOpensTheViewerShowingThePlayersVisualAndAnotherClosesIt) {
  testsupport::ChildProcess child;
  ASSERT_TRUE(child.Start({app + "/zimbrel2", home / "quiet.wav"}, std::string(), false,
                          testsupport::ChildErrors::Capture));
  int code = -1;
  const unsigned long window = AwaitMainOrEnd(child, &code);
  ASSERT_NE(0u, window) << "the program ended (" << code << "): " << child.ErrorOutput();
  testsupport::ServerView view(s_server->DisplayName());
  auto pixel = [&](int x, int y) { return view.Image(window, {x, y, 1, 1}).Argb(0, 0) & 0xFFFFFFu; };
  const testsupport::WindowRect area{10, 50, 340, 230};
  ASSERT_TRUE(testsupport::WaitUntil([&] { return pixel(60, 25) == 0xF28C28 && pixel(20, 60) == 0; }, kStartMs));

  testsupport::FakeInput input(s_server->DisplayName().c_str());
  ASSERT_TRUE(input.IsOpen());
  const testsupport::WindowFacts facts = view.Facts(window);
  input.MoveTo(facts.x + 60, facts.y + 25);
  input.Click(1);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return ShowsPattern(view.Image(window, area)); }, kStartMs))
      << "the viewer shows the pattern over the whole display area: " << child.ErrorOutput();
  const testsupport::PngPicture shot = testsupport::OpaquePicture(view.Image(window, {0, 0, 360, 290}));
  testsupport::ExpectLikeReferenceFile(shot, std::string(ZB_SOURCE_DIR) + "/gui/tests/reference/viewer_window.png",
                                       std::string(ZB_BINARY_DIR) + "/tests/gui_shots/viewer_window.png", 8);

  input.MoveTo(facts.x + 170, facts.y + 25);
  input.Click(1);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return pixel(10 + 170, 50 + 120) == 0 && pixel(20, 60) == 0; }))
      << "the viewer closed: the display area's background again";
  view.AskToClose(window);
  EXPECT_EQ(0, child.Wait(kEndMs)) << child.ErrorOutput();
}

}  // namespace
