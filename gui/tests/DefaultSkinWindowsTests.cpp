// The default skin's other windows in the installed program, as a user opens them: zimbrel2 started
// from an installation of its own (the build's default skin and the shipped visual plug-in) on a
// private X server, driven with XTest. The main window's small toggles open the playlist, the
// equalizer and the visual; each window is judged by its picture against a reference and by what it
// does: the playlist lists the files of the command line, an equalizer preset changes what the sink
// receives, the visual keeps drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gui/tests/InstalledProgram.h"
#include "testsupport/Bounded.h"
#include "testsupport/PngFile.h"
#include "testsupport/TestSupport.h"
#include "testsupport/x11/ChildProcess.h"
#include "testsupport/x11/ServerView.h"
#include "zb_test_paths.h"

namespace {

namespace fs = std::filesystem;

// The main window's toggles (centres, in the window) and the windows they open, by their size.
struct Opened {
  int toggleX, toggleY;
  int width, height;
};
constexpr Opened kPlaylist{293, 19, 440, 300};
constexpr Opened kEqualizer{327, 19, 440, 260};
constexpr Opened kVisual{361, 19, 340, 270};
constexpr Opened kSettings{259, 19, 560, 380};
// The console and the status bar, which the test's init script opens on F8 and F7 (the main window
// has no toggles for them).
constexpr Opened kConsole{0, 0, 440, 260};
constexpr Opened kStatusBar{0, 0, 440, 40};
// In the console window: the log (above its command line) and the command line.
constexpr testsupport::WindowRect kLogArea{22, 40, 396, 160};
constexpr int kCommandX = 220, kCommandY = 226;
// In the equalizer window: the first row of its graph, the preset buttons' centres.
constexpr int kPresetY = 222, kFlatX = 63, kBassCutX = 165;
// The graph's top, and a point over the line of its 63 Hz band (the second of ten across 404
// pixels).
constexpr int kGraphTop = 38, kBand63X = 18 + 73;
// In the visual window: the well the plug-in draws in.
constexpr testsupport::WindowRect kVisualArea{18, 38, 304, 214};
// The playlist's rows (16 pixels each) start under its 16-pixel heading at (18, 38).
constexpr int kListLeft = 18, kListTop = 38, kRowHeight = 16;
// Pictures of the program's drawing against references, each channel within this.
constexpr int kTolerance = 8;

std::string Reference(const std::string& name) { return std::string(ZB_SOURCE_DIR) + "/gui/tests/reference/" + name; }
std::string Shot(const std::string& name) {
  const std::string folder = std::string(ZB_BINARY_DIR) + "/tests/gui_shots/";
  fs::create_directories(folder);
  return folder + name;
}

class DefaultSkinWindows : public InstalledProgramTest {
 protected:
  void SetUp() override {
    InstallProgram();
    fs::copy_file(BinFolder() + "/interfaces/development_orange.daf", app + "/interfaces/development_orange.daf");
    Made(app + "/vis");
    fs::copy_file(ZB_SPECTRUM_SO, app + "/vis/spectrum.zvp");
  }
  // The program ends as the last of its windows closes: each is closed as a window manager does.
  void TearDown() override {
    if (child.Pid() <= 0 || !main) return;
    for (unsigned long window : view.TopWindows())
      if (view.Facts(window).viewable && view.TextProperty(window, "WM_CLASS").rfind(kToolkitClass, 0) == 0)
        view.AskToClose(window);
    EXPECT_EQ(0, child.Wait(kEndMs)) << child.ErrorOutput();
  }

  // Starts the program with those files and waits for its main window, drawn.
  void Start(const std::vector<std::string>& files) {
    std::vector<std::string> argv{app + "/zimbrel2"};
    argv.insert(argv.end(), files.begin(), files.end());
    ASSERT_TRUE(child.Start(argv, std::string(), false, testsupport::ChildErrors::Capture));
    int code = -1;
    main = AwaitMainOrEnd(child, &code);
    ASSERT_NE(0u, main) << "the start ended with " << code << ":\n" << child.ErrorOutput();
    // The toggles are drawn once the playlist's toggle has its face (not the panel's charcoal).
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      const testsupport::ServerImage image = view.Image(main, {kPlaylist.toggleX, kPlaylist.toggleY - 6, 1, 1});
      return image.width == 1 && (image.Argb(0, 0) & 0xFFFFFF) != 0 && IsSettled();
    }, kStartMs));
  }
  // The window is placed after it is first mapped: settled once it stands where it was a moment ago.
  bool IsSettled() {
    const testsupport::WindowFacts before = view.Facts(main);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const testsupport::WindowFacts after = view.Facts(main);
    return before.x == after.x && before.y == after.y;
  }

  // A click on the main window's toggle (or, for a window without one, that key), and the top
  // window of that size it opens (0 when none).
  unsigned long Open(const Opened& what, unsigned long keysym = 0) {
    const testsupport::WindowFacts facts = view.Facts(main);
    // A first click on the panel makes the window the active one (an inactive window drops the
    // pointer's first move).
    input.MoveTo(facts.x + 240, facts.y + 20);
    input.Click(1);
    if (keysym) {
      testsupport::WaitUntil([&] { return view.Focus() == main; });
      input.Tap(keysym);
    } else {
      input.MoveTo(facts.x + what.toggleX - 4, facts.y + what.toggleY);
      input.MoveTo(facts.x + what.toggleX, facts.y + what.toggleY);
      input.Click(1);
    }
    unsigned long found = 0;
    testsupport::WaitUntil([&] {
      for (unsigned long window : view.TopWindows()) {
        const testsupport::WindowFacts f = view.Facts(window);
        if (window != main && f.viewable && f.width == what.width && f.height == what.height &&
            view.TextProperty(window, "WM_CLASS").rfind(kToolkitClass, 0) == 0)
          found = window;
      }
      return found != 0;
    }, kStartMs);
    return found;
  }

  // Waits until the new window is drawn: its picture stays as it is from one moment to the next.
  bool AwaitDrawn(unsigned long window, const Opened& size) {
    testsupport::PngPicture before;
    return testsupport::WaitUntil([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const testsupport::PngPicture now = Picture(window, {0, 0, size.width, size.height});
      const bool same = now.width == size.width && now.pixels == before.pixels;
      before = now;
      return same;
    }, kStartMs);
  }

  // The window's pixels, opaque (empty until the server has the whole window).
  testsupport::PngPicture Picture(unsigned long window, const testsupport::WindowRect& area) {
    const testsupport::ServerImage image = view.Image(window, area);
    if (image.width != area.width || image.height != area.height) return testsupport::PngPicture{};
    return testsupport::OpaquePicture(image);
  }
  // Waits until the window's picture is like the reference (it is drawn piece by piece), then
  // judges it.
  void ExpectLikeReference(unsigned long window, const Opened& size, const std::string& name) {
    testsupport::PngPicture expected, shot;
    testsupport::ReadPng(Reference(name), &expected);
    testsupport::WaitUntil([&] {
      shot = Picture(window, {0, 0, size.width, size.height});
      return shot.width == size.width && expected.width == size.width &&
             testsupport::ComparePictures(expected, shot, kTolerance).pixels == 0;
    });
    testsupport::ExpectLikeReferenceFile(shot, Reference(name), Shot(name), kTolerance);
  }

  void Click(unsigned long window, int x, int y) {
    const testsupport::WindowFacts facts = view.Facts(window);
    input.MoveTo(facts.x + x - 4, facts.y + y);
    input.MoveTo(facts.x + x, facts.y + y);
    input.Click(1);
  }

  // The peak of the last tenth of a second the sink received (16-bit stereo), -1 before that much.
  int RecentPeak() const {
    const std::string bytes = testsupport::ReadFileBytes(home / "sink.raw");
    const size_t frames = bytes.size() / 4, tail = 4410;
    if (frames < tail) return -1;
    int peak = 0;
    for (size_t i = (frames - tail) * 2; i < frames * 2; ++i) {
      const auto sample =
          static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
      peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    return peak;
  }

  void Sox(const std::string& arguments) {
    ASSERT_EQ(0, std::system(("sox -n -r 44100 -c 2 -b 16 " + arguments + " >/dev/null 2>&1").c_str())) << arguments;
  }

  testsupport::ChildProcess child;
  unsigned long main = 0;
  testsupport::ServerView view{s_server->DisplayName()};
  testsupport::FakeInput input{s_server->DisplayName()};
};

// `zimbrel2 a.mp3 b.ogg c.wav`: the PL toggle opens the playlist window, which lists the three files
// in their order under the "#", Name, Artist and Time headings, rows alternating, the playing one
// accented; its close button closes it and the program goes on. The EQ toggle then opens the
// equalizer: ten bands, an octave apart, under a flat curve, and the four presets.
TEST_F(DefaultSkinWindows, ThePlaylistShowsTheThreeFilesAndTheEqualizerItsTenBands) {
  const std::string wav = home / "c.wav", mp3 = home / "a.mp3", ogg = home / "b.ogg";
  Sox("'" + wav + "' synth 30 sine 440 vol 0.5");
  ASSERT_EQ(0, std::system(("lame --quiet '" + wav + "' '" + mp3 + "' && oggenc --quiet -o '" + ogg + "' '" + wav + "'")
                               .c_str()));
  Start({mp3, ogg, wav});
  const unsigned long playlist = Open(kPlaylist);
  ASSERT_NE(0u, playlist) << "no playlist window";
  // Three rows: the third row is drawn, the fourth is the list's empty background.
  auto row = [&](int index) {
    return Picture(playlist, {kListLeft + 200, kListTop + kRowHeight * (index + 1) + 8, 1, 1});
  };
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    const testsupport::PngPicture third = row(2), fourth = row(3);
    return third.width == 1 && fourth.width == 1 && third.pixels != fourth.pixels;
  }, kStartMs)) << "three rows";
  ExpectLikeReference(playlist, kPlaylist, "default_skin_playlist.png");
  Click(playlist, kPlaylist.width - 22, 19);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !view.Facts(playlist).exists; })) << "the close button";

  const unsigned long equalizer = Open(kEqualizer);
  ASSERT_NE(0u, equalizer) << "no equalizer window";
  ExpectLikeReference(equalizer, kEqualizer, "default_skin_equalizer.png");
  child.Wait(100);
  EXPECT_GT(child.Pid(), 0) << "the program goes on";
}

// A low tone plays at full strength; the equalizer's "Bass cut" preset takes most of it away, which
// the samples the sink receives show, "Flat" brings it back, and dragging its band down takes it
// away again.
TEST_F(DefaultSkinWindows, AnEqualizerPresetChangesWhatIsPlayed) {
  const std::string tone = home / "low.wav";
  Sox("'" + tone + "' synth 120 sine 60 vol 0.8");
  Start({tone});
  ASSERT_TRUE(testsupport::WaitUntil([&] { return RecentPeak() > 20000; }, kStartMs)) << "peak " << RecentPeak();
  std::vector<int> peaks{RecentPeak()};
  const unsigned long equalizer = Open(kEqualizer);
  ASSERT_NE(0u, equalizer) << "no equalizer window";
  ASSERT_TRUE(AwaitDrawn(equalizer, kEqualizer));
  Click(equalizer, kBassCutX, kPresetY);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return RecentPeak() >= 0 && RecentPeak() < 8000; }, kStartMs))
      << "peak after the cut " << RecentPeak();
  peaks.push_back(RecentPeak());
  Click(equalizer, kFlatX, kPresetY);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return RecentPeak() > 20000; }, kStartMs))
      << "peak after flat " << RecentPeak();
  peaks.push_back(RecentPeak());
  // A drag of the 63 Hz band down to the graph's foot cuts the tone as well.
  const testsupport::WindowFacts facts = view.Facts(equalizer);
  input.MoveTo(facts.x + kBand63X, facts.y + kGraphTop + 40);
  input.Button(1, true);
  for (int dy = 50; dy <= 170; dy += 10) input.MoveTo(facts.x + kBand63X, facts.y + kGraphTop + dy);
  input.Button(1, false);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return RecentPeak() >= 0 && RecentPeak() < 8000; }, kStartMs))
      << "peak after the drag " << RecentPeak();
  peaks.push_back(RecentPeak());
  std::printf("the 60 Hz tone's peak: %d flat, %d after Bass cut, %d after Flat, %d after the drag\n", peaks[0],
              peaks[1], peaks[2], peaks[3]);
}

// While a sweep plays, the VIS toggle opens the visual window and the shipped plug-in keeps drawing
// it: the well's picture changes from one moment to the next.
TEST_F(DefaultSkinWindows, TheVisualWindowKeepsDrawingWhileMusicPlays) {
  const std::string sweep = home / "sweep.wav";
  Sox("'" + sweep + "' synth 60 sine 100-4000 vol 0.8");
  Start({sweep});
  const unsigned long visual = Open(kVisual);
  ASSERT_NE(0u, visual) << "no visual window";
  testsupport::PngPicture first;
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    first = Picture(visual, kVisualArea);
    // Drawn once the well holds more than its own colour.
    return first.width == kVisualArea.width &&
           std::any_of(first.pixels.begin(), first.pixels.end(), [&](uint32_t p) { return p != first.pixels[0]; });
  }, kStartMs)) << "the visual never drew";
  testsupport::PngPicture later;
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    later = Picture(visual, kVisualArea);
    return later.width == kVisualArea.width && later.pixels != first.pixels;
  })) << "the visual stood still";
  // Kept for a person to look at: what the plug-in draws moves with the music.
  testsupport::WritePng(Shot("default_skin_visual.png"), later.width, later.height, false,
                        [&](int x, int y) { return later.At(x, y); });
}

// The SET toggle opens the settings window with its navigation and first page; the program goes on.
TEST_F(DefaultSkinWindows, TheSettingsToggleOpensTheSettingsWindow) {
  const std::string tone = home / "tone.wav";
  Sox("'" + tone + "' synth 30 sine 440 vol 0.5");
  Start({tone});
  const unsigned long settings = Open(kSettings);
  ASSERT_NE(0u, settings) << "no settings window";
  ASSERT_TRUE(AwaitDrawn(settings, kSettings));
  const testsupport::PngPicture shot = Picture(settings, {0, 0, kSettings.width, kSettings.height});
  // Drawn: its panel holds more than one colour (the menu, the page).
  EXPECT_TRUE(std::any_of(shot.pixels.begin(), shot.pixels.end(), [&](uint32_t p) { return p != shot.pixels[0]; }));
  testsupport::WritePng(Shot("default_skin_settings.png"), shot.width, shot.height, false,
                        [&](int x, int y) { return shot.At(x, y); });
  EXPECT_GT(child.Pid(), 0) << "the program goes on";
}

// The init script of the console test's installation: the console's lines go to disk too, and two
// keys open the windows the main window has no toggles for, as the menu's entries would.
constexpr char kKeysInitScript[] = R"(<?xml version="1.0"?>
<init><script>:console.EnableDiskLogging(true);
:app.RegisterGlobalKeyScript("F7", ":zimbrel.LaunchAppWindow(\"ZB2_StatusBar\");");
:app.RegisterGlobalKeyScript("F8", ":zimbrel.LaunchAppWindow(\"ZB2_ConsoleDisplayWindow\");");</script></init>
)";

// The status bar says what plays; the console shows the program's log, runs what the user types in
// its command line and prints the answer under it.
TEST_F(DefaultSkinWindows, TheStatusBarSaysWhatPlaysAndTheConsoleRunsATypedCommand) {
  testsupport::WriteFileBytes(app + "/quarn.xrc", kKeysInitScript);
  const std::string tone = home / "tone.wav";
  Sox("'" + tone + "' synth 120 sine 440 vol 0.5");
  Start({tone});
  const unsigned long status = Open(kStatusBar, 0xFFC4);  // F7
  ASSERT_NE(0u, status) << "no status bar";
  ExpectLikeReference(status, kStatusBar, "default_skin_status_bar.png");

  const unsigned long console = Open(kConsole, 0xFFC5);  // F8
  ASSERT_NE(0u, console) << "no console";
  ASSERT_TRUE(AwaitDrawn(console, kConsole));
  const testsupport::PngPicture log = Picture(console, kLogArea);
  ASSERT_EQ(kLogArea.width, log.width);
  // The log's lines are drawn: its area holds more than the well's colour.
  EXPECT_TRUE(std::any_of(log.pixels.begin(), log.pixels.end(), [&](uint32_t p) { return p != log.pixels[0]; }));
  Click(console, kCommandX, kCommandY);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return view.Focus() == console; }));
  for (const char c : std::string(":app.GetAppName()")) {
    const unsigned long keysym = static_cast<unsigned char>(c);
    if (c == ':' || c == '(' || c == ')' || (c >= 'A' && c <= 'Z')) {
      input.Key(0xFFE1, true);  // the left shift
      input.Tap(keysym);
      input.Key(0xFFE1, false);
    } else {
      input.Tap(keysym);
    }
  }
  input.Tap(0xFF0D);  // Return
  const std::string disk = home / "config/Team Zimbrel/consolelog.txt";
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    std::string text = testsupport::ReadFileBytes(disk);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text.find("--> :app.GetAppName()\nzimbrel\n") != std::string::npos;
  })) << testsupport::ReadFileBytes(disk);
  // The echo and the answer reach the window: its log moves up.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Picture(console, kLogArea).pixels != log.pixels; }));
  testsupport::PngPicture shot = Picture(console, {0, 0, kConsole.width, kConsole.height});
  testsupport::WritePng(Shot("default_skin_console.png"), shot.width, shot.height, false,
                        [&](int x, int y) { return shot.At(x, y); });
}

}  // namespace
