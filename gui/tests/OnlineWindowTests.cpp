// The online window inside the program: zimbrel2 started from an installation of its own on a
// private X server, with one interface whose main window holds an online window, an earlier
// "Online.zip" in the user's data folder (its content window red) and nginx on 127.0.0.1 serving a
// newer one (green), both made at test time. What the server was asked is read from its access log.
// With the download address set and no update date, the new package replaces the old and its
// content shows; with the date a day ahead, without an address, or with a download cut short, the
// old package shows and stays as it was; closing the program during a slow download ends it at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/tests/InstalledProgram.h"
#include "testsupport/ArchiveFixtures.h"
#include "testsupport/Bounded.h"
#include "testsupport/PngFile.h"
#include "testsupport/TestSupport.h"
#include "testsupport/net/NginxServer.h"
#include "testsupport/net/ScriptedServer.h"
#include "testsupport/x11/ChildProcess.h"
#include "testsupport/x11/ServerView.h"
#include "zb_test_paths.h"

namespace {

namespace fs = std::filesystem;

// The main window of 320 x 200: the online window at (10, 10), 300 x 180, its frame drawn from
// "ZB2_OnlineWindow"'s background.
constexpr char kIndex[] = R"(<?zml version="0.5"?>
<zml>
<interface unique_name="teamzimbrel/online_window_test/1">
<exports><zimbrel2_frame name="main" window="main"/></exports>
<windowtype name="Online" uid="5D82D185-E90F-41F0-B069-4AA1A5F24804"/>
<imagestyle name="onlineframe"><color_fill color="#FF203040"/></imagestyle>
<property name="ZB2_OnlineWindow" img_background="onlineframe"/>
<window name="main" offset="0,0,320,200">
  <imagestyle name="background"><color_fill color="#FF101010"/></imagestyle>
  <window name="online" type="Online" offset="10,10,310,190"/>
</window>
</interface>
</zml>
)";

// The online package's content window, 240 x 120 at (20, 20) inside the online window, in one
// colour, with a light band across its middle.
std::string OnlineDocument(const std::string& colour) {
  return R"(<?zml version="0.5"?>
<zml>
<interface unique_name="teamzimbrel/zimbrel2_online/online">
<window name="contentwindow" offset="20,20,260,140">
  <imagestyle name="background"><color_fill color="#FF)" +
         colour + R"("/></imagestyle>
  <window name="band" offset="0,50,240,70">
    <imagestyle name="background"><color_fill color="#FFE0E0E0"/></imagestyle>
  </window>
</window>
</interface>
</zml>
)";
}

constexpr uint32_t kOldColour = 0xA03020, kNewColour = 0x2E8B57, kFrameColour = 0x203040;
// A point of the content window (not on its band), and one of the online window's frame outside it.
constexpr int kContentX = 10 + 20 + 30, kContentY = 10 + 20 + 20;
constexpr int kFrameX = 10 + 5, kFrameY = 10 + 5;

class OnlineWindowInProgram : public InstalledProgramTest {
 protected:
  static void SetUpTestSuite() {
    InstalledProgramTest::SetUpTestSuite();
    s_web = new testsupport::NginxServer;
    s_web->Start();
  }
  static void TearDownTestSuite() {
    delete s_web;
    s_web = nullptr;
    InstalledProgramTest::TearDownTestSuite();
  }

  void SetUp() override {
    ASSERT_NE(0, s_web->Port()) << s_web->Failure();
    InstallProgram();
    Made(app + "/interfaces/online");
    testsupport::WriteFileBytes(app + "/interfaces/online/index.zml", kIndex);
    oldPackage = Zip("old.zip", OnlineDocument("A03020"));
    newPackage = Zip("new.zip", OnlineDocument("2E8B57"));
    Made(dataFolder);
    testsupport::WriteFileBytes(dataFolder + "/Online.zip", oldPackage);
    testsupport::WriteFileBytes(s_web->FilesDir() + "/Online.zip", newPackage);
  }

  // A package of the document and, when asked, an entry of that many stored bytes beside it.
  std::string Zip(const std::string& name, const std::string& document, size_t padding = 0) {
    const std::string path = home / name;
    std::vector<archivefixtures::FixtureEntry> entries{{"zb2_online.xml", document, true}};
    if (padding) entries.push_back({"padding.bin", archivefixtures::MakeContent(5, padding), false});
    EXPECT_TRUE(archivefixtures::WriteZip(path, entries));
    return testsupport::ReadFileBytes(path);
  }

  // The settings the program starts with: the download address (none stored when empty, as before
  // the user sets one) and the update date.
  void Settings(const std::string& address, uint32_t notBefore) {
    char date[16];
    std::snprintf(date, sizeof date, "%#x", notBefore);
    const std::string addressItem =
        address.empty() ? std::string() : "<item name=\"zimbrel_online_url\">" + address + "</item>";
    Made(home / "config/Team Zimbrel/zimbrel2");
    testsupport::WriteFileBytes(home / "config/Team Zimbrel/zimbrel2/settings.xml",
                                "<prefs><section name=\"zimbrel\"><section name=\"gui\">" + addressItem +
                                    "</section></section><section name=\"onlinecontent\">"
                                    "<item name=\"contentupdatedate\">" +
                                    std::string(date) + "</item></section></prefs>");
  }

  // Starts the program and waits for its main window; 0 when it ended first.
  unsigned long StartProgram(testsupport::ChildProcess& child) {
    if (!child.Start({app + "/zimbrel2"}, std::string(), false, testsupport::ChildErrors::Capture)) return 0;
    int code = -1;
    const unsigned long window = AwaitMainOrEnd(child, &code);
    EXPECT_NE(0u, window) << "the program ended (" << code << "): " << child.ErrorOutput();
    return window;
  }

  uint32_t Pixel(testsupport::ServerView& view, unsigned long window, int x, int y) {
    return view.Image(window, {x, y, 1, 1}).Argb(0, 0) & 0xFFFFFFu;
  }
  // Waits until the content shows in that colour.
  bool AwaitContent(testsupport::ServerView& view, unsigned long window, uint32_t colour) {
    return testsupport::WaitUntil([&] { return Pixel(view, window, kContentX, kContentY) == colour; }, kStartMs);
  }
  void Close(testsupport::ServerView& view, testsupport::ChildProcess& child, unsigned long window) {
    view.AskToClose(window);
    EXPECT_EQ(0, child.Wait(kEndMs)) << child.ErrorOutput();
  }
  // Starts the program, expects its content in that colour and closes it again.
  void ShowsAndCloses(uint32_t colour) {
    testsupport::ChildProcess child;
    const unsigned long window = StartProgram(child);
    ASSERT_NE(0u, window);
    testsupport::ServerView view(s_server->DisplayName());
    EXPECT_TRUE(AwaitContent(view, window, colour)) << std::hex << Pixel(view, window, kContentX, kContentY);
    Close(view, child, window);
  }
  // The requests of the access log whose path holds text.
  std::vector<std::string> Requests(const std::string& text) {
    std::vector<std::string> lines;
    const std::string log = s_web->AccessLog();
    for (size_t at = 0; at < log.size();) {
      const size_t end = log.find('\n', at);
      const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (line.find(text) != std::string::npos) lines.push_back(line);
      at = end == std::string::npos ? log.size() : end + 1;
    }
    return lines;
  }
  std::vector<std::string> DataFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dataFolder)) names.push_back(entry.path().filename().string());
    return names;
  }

  static inline testsupport::NginxServer* s_web = nullptr;
  testsupport::ScopedEnv data{"XDG_DATA_HOME", (home / "data").c_str()};
  const std::string dataFolder = home / "data/Team Zimbrel/zimbrel2";
  std::string oldPackage, newPackage;
};

TEST_F(OnlineWindowInProgram, ADownloadReplacesThePackageAndItsContentShows) {
  const size_t before = Requests("/files/Online.zip").size();
  Settings(s_web->Url("files/Online.zip"), 0);
  testsupport::ChildProcess child;
  const unsigned long window = StartProgram(child);
  ASSERT_NE(0u, window);
  testsupport::ServerView view(s_server->DisplayName());
  ASSERT_TRUE(AwaitContent(view, window, kNewColour)) << std::hex << Pixel(view, window, kContentX, kContentY);
  EXPECT_EQ(kFrameColour, Pixel(view, window, kFrameX, kFrameY));
  testsupport::PngPicture shot;
  testsupport::WaitUntil([&] {
    shot = testsupport::OpaquePicture(view.Image(window, {0, 0, 320, 200}));
    return (shot.At(10 + 20 + 120, 10 + 20 + 60) & 0xFFFFFFu) == 0xE0E0E0u;
  });
  testsupport::ExpectLikeReferenceFile(shot, std::string(ZB_SOURCE_DIR) + "/gui/tests/reference/online_window.png",
                                       std::string(ZB_BINARY_DIR) + "/tests/gui_shots/online_window.png", 8);
  EXPECT_EQ(newPackage, testsupport::ReadFileBytes(dataFolder + "/Online.zip"));
  EXPECT_EQ(std::vector<std::string>{"Online.zip"}, DataFiles());
  std::vector<std::string> asked;
  EXPECT_TRUE(testsupport::WaitUntil([&] { return (asked = Requests("/files/Online.zip")).size() > before; }));
  ASSERT_EQ(before + 1, asked.size());
  EXPECT_EQ("/files/Online.zip 200 " + std::to_string(newPackage.size()), asked.back());
  Close(view, child, window);
}

// The first run with the welcome package beside the program shows its window, marks it shown, and
// still refreshes "Online.zip" without showing it; the next run shows the new package.
TEST_F(OnlineWindowInProgram, TheFirstRunShowsTheWelcomeAndStillRefreshesThePackage) {
  std::string welcome = OnlineDocument("3050C0");
  const std::string online = "teamzimbrel/zimbrel2_online/online", contentWindow = "\"contentwindow\"";
  welcome.replace(welcome.find(online), online.size(), "teamzimbrel/zimbrel2_online/welcome");
  welcome.replace(welcome.find(contentWindow), contentWindow.size(), "\"mainwelcomewindow\"");
  ASSERT_TRUE(archivefixtures::WriteZip(app + "/Welcome.zip", {{"welcome.xml", welcome, true}}));
  const size_t before = Requests("/files/Online.zip").size();
  Settings(s_web->Url("files/Online.zip"), 0);
  const std::string settings = home / "config/Team Zimbrel/zimbrel2/settings.xml";
  {
    testsupport::ChildProcess child;
    const unsigned long window = StartProgram(child);
    ASSERT_NE(0u, window);
    testsupport::ServerView view(s_server->DisplayName());
    EXPECT_TRUE(AwaitContent(view, window, 0x3050C0)) << std::hex << Pixel(view, window, kContentX, kContentY);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Requests("/files/Online.zip").size() > before; }));
    EXPECT_TRUE(
        testsupport::WaitUntil([&] { return testsupport::ReadFileBytes(dataFolder + "/Online.zip") == newPackage; }));
    EXPECT_EQ(0x3050C0u, Pixel(view, window, kContentX, kContentY)) << "the new package is not shown over the welcome";
    Close(view, child, window);
  }
  EXPECT_NE(std::string::npos,
            testsupport::ReadFileBytes(settings).find("<item name=\"showwelcomescreen\">false</item>"))
      << testsupport::ReadFileBytes(settings);
  ShowsAndCloses(kNewColour);
}

// Whenever no download replaces it, the package there is shows, as it was; the cases the user does
// not want a download in ask the server nothing.
TEST_F(OnlineWindowInProgram, WithoutAWholeDownloadTheOldPackageShowsAndStays) {
  const std::string package = newPackage;
  testsupport::ScriptedServer cutShort([package](testsupport::ScriptedConnection& c, int) {
    c.ReadUntil("\r\n\r\n");
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(package.size()) + "\r\n\r\n" +
           package.substr(0, package.size() / 2));
    c.Close();
  });
  const uint32_t tomorrow = static_cast<uint32_t>(std::time(nullptr)) + 86400;
  struct Case {
    const char* name;
    std::string address;
    uint32_t notBefore;
    bool asksTheServer;
  } cases[] = {
      {"the update date a day ahead", s_web->Url("files/Online.zip"), tomorrow, false},
      {"no download address", "", 0, false},
      {"a download cut short", cutShort.Url("http", "Online.zip"), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = s_web->AccessLog().size();
    const int connections = cutShort.Connections();
    Settings(c.address, c.notBefore);
    ShowsAndCloses(kOldColour);
    EXPECT_EQ(oldPackage, testsupport::ReadFileBytes(dataFolder + "/Online.zip"));
    EXPECT_EQ(std::vector<std::string>{"Online.zip"}, DataFiles());
    EXPECT_EQ(before, s_web->AccessLog().size()) << s_web->AccessLog().substr(before);
    EXPECT_EQ(c.asksTheServer ? connections + 1 : connections, cutShort.Connections());
  }
}

// /slow/ sends 32 KB a second: the 4 MB package would take more than two minutes. The program is
// closed once the download has begun: it ends at once, the download with it, and neither the
// temporary nor a changed package is left.
TEST_F(OnlineWindowInProgram, ClosingDuringASlowDownloadAbortsIt) {
  const std::string big = Zip("big.zip", OnlineDocument("2E8B57"), 4 << 20);
  testsupport::WriteFileBytes(s_web->FilesDir() + "/big.zip", big);
  Settings(s_web->Url("slow/big.zip"), 0);
  testsupport::ChildProcess child;
  const unsigned long window = StartProgram(child);
  ASSERT_NE(0u, window);
  testsupport::ServerView view(s_server->DisplayName());
  bool growing = testsupport::WaitUntil(
      [&] {
        for (const std::string& name : DataFiles())
          if (name.rfind("OnlineNew.zip.", 0) == 0 && fs::file_size(dataFolder + "/" + name) > 32768) return true;
        return false;
      },
      kStartMs);
  EXPECT_TRUE(growing) << "no download began";
  EXPECT_EQ(oldPackage, testsupport::ReadFileBytes(dataFolder + "/Online.zip")) << "replaced before the download ended";
  EXPECT_EQ(kFrameColour, Pixel(view, window, kContentX, kContentY)) << "nothing shows while the download runs";
  const auto asked = std::chrono::steady_clock::now();
  Close(view, child, window);
  const auto tookMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
  std::printf("the program ended %lld ms after the close; the whole download takes about %zu s\n",
              static_cast<long long>(tookMs), big.size() / 32768);
  EXPECT_EQ(oldPackage, testsupport::ReadFileBytes(dataFolder + "/Online.zip"));
  EXPECT_EQ(std::vector<std::string>{"Online.zip"}, DataFiles());
  testsupport::WaitUntil([&] { return !Requests("/slow/big.zip").empty(); });
  const std::vector<std::string> asked2 = Requests("/slow/big.zip");
  ASSERT_EQ(1u, asked2.size());
  EXPECT_LT(std::stoull(asked2[0].substr(asked2[0].rfind(' ') + 1)), big.size()) << asked2[0];
}

}  // namespace
