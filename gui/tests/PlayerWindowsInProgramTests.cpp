// The player windows inside the program: zimbrel2 started from an installation of its own on a
// private X server, with one interface whose main window holds a playlist window over a status bar,
// and three files on its command line. A user sorts the playlist by a heading click and then tries
// to drag a row: the drag is refused, and the status bar, which the program's status hub feeds,
// shows why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gui/tests/InstalledProgram.h"
#include "testsupport/ArchiveFixtures.h"
#include "testsupport/Bounded.h"
#include "testsupport/PngFile.h"
#include "testsupport/TestSupport.h"
#include "testsupport/x11/ChildProcess.h"
#include "testsupport/x11/ServerView.h"
#include "zb_test_paths.h"

namespace {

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
  // The status bar before the drag, to tell the notice from what it showed already.
  auto statusBar = [&] {
    const testsupport::ServerImage image = view.Image(window, {10, 220, 480, 24});
    testsupport::PngPicture shot{image.width, image.height, {}};
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) shot.pixels.push_back(image.Argb(x, y) | 0xFF000000u);
    return shot;
  };
  const std::vector<uint32_t> before = statusBar().pixels;
  // A drag of the first row down two rows.
  input.MoveTo(left + 10 + 200, top + 10 + 16 + 8);
  input.Button(1, true);
  for (int dy = 4; dy <= 40; dy += 4) input.MoveTo(left + 10 + 200, top + 10 + 16 + 8 + dy);
  input.Button(1, false);
  // The status bar changes to the notice.
  testsupport::PngPicture shot;
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    shot = statusBar();
    return shot.pixels != before;
  })) << "the status bar still shows what it showed before the drag";
  testsupport::ExpectLikeReferenceFile(shot, std::string(ZB_SOURCE_DIR) + "/gui/tests/reference/sort_lock_notice.png",
                                       std::string(ZB_BINARY_DIR) + "/tests/gui_shots/sort_lock_notice.png", 8);
  view.AskToClose(window);
  EXPECT_EQ(0, child.Wait(kEndMs)) << child.ErrorOutput();
}

}  // namespace
