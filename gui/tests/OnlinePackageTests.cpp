// The online-content package's refresh against real peers on 127.0.0.1: nginx serving packages
// made at test time, and scripted servers that send a package cut short. Only a download that came
// whole and opens as an archive replaces "Online.zip"; every other outcome leaves the old package
// byte for byte and no temporary behind; an abort ends a slow download at once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "framework/foundation/QorClient.h"
#include "gui/windows/OnlinePackage.h"
#include "platform/Event.h"
#include "stream/INetStream.h"
#include "testsupport/ArchiveFixtures.h"
#include "testsupport/BoundSuite.h"
#include "testsupport/Bounded.h"
#include "testsupport/TestSupport.h"
#include "testsupport/net/NginxServer.h"
#include "testsupport/net/ScriptedServer.h"

namespace {

namespace fs = std::filesystem;

// A package of one entry, written with the zip library; its bytes.
std::string Package(const testsupport::ScopedTempDir& scratch, const std::string& name, const std::string& text,
                    bool compressed = true) {
  const std::string path = scratch / name;
  EXPECT_TRUE(archivefixtures::WriteZip(path, {{"zb2_online.xml", text, compressed}}));
  return testsupport::ReadFileBytes(path);
}

// The names in a folder.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

QorPtr<INetStream> NewStream() {
  QorPtr<INetStream> stream;
  EXPECT_EQ(kOk, QorClient::CreateInstance(CLSID_TcpIpStreamer, IID_NetStream, stream.Out(), nullptr));
  return stream;
}

class OnlinePackageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(testsupport::BindTestConfiguration());
    server = new testsupport::NginxServer;
    server->Start();
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
    QorClient::Detach();
  }
  void SetUp() override {
    ASSERT_NE(0, server->Port()) << server->Failure();
    fs::create_directories(folder);
    oldPackage = Package(scratch, "old.zip", "<zml>old</zml>");
    newPackage = Package(scratch, "new.zip", "<zml>" + archivefixtures::MakeContent(7, 20000) + "</zml>");
    testsupport::WriteFileBytes(folder + "/Online.zip", oldPackage);
    testsupport::WriteFileBytes(server->FilesDir() + "/Online.zip", newPackage);
  }

  static testsupport::NginxServer* server;
  testsupport::ScopedTempDir scratch;
  const std::string folder = scratch / "data";
  std::string oldPackage, newPackage;
};
testsupport::NginxServer* OnlinePackageTest::server = nullptr;

// A server that answers the first request with head and then only the first half of the package
// (its length announced or not), and closes.
testsupport::ScriptedServer CutShort(const std::string& package, bool announceLength) {
  return testsupport::ScriptedServer([package, announceLength](testsupport::ScriptedConnection& c, int) {
    c.ReadUntil("\r\n\r\n");
    std::string head = announceLength ? "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(package.size()) + "\r\n"
                                      : "HTTP/1.0 200 OK\r\n";
    c.Send(head + "Content-Type: application/zip\r\n\r\n" + package.substr(0, package.size() / 2));
    c.Close();
  });
}

TEST_F(OnlinePackageTest, OnlyAWholeArchiveReplacesThePackageAndNothingIsLeftBehind) {
  testsupport::WriteFileBytes(server->FilesDir() + "/broken.zip", "this is no archive, only text\n");
  testsupport::ScriptedServer announced = CutShort(newPackage, true);
  testsupport::ScriptedServer unannounced = CutShort(newPackage, false);
  struct Case {
    const char* name;
    std::string url;
    gui::OnlineRefresh answer;
  } cases[] = {
      {"missing on the server", server->Url("files/none.zip"), gui::OnlineRefresh::kFetchFailed},
      {"whole, but no archive", server->Url("files/broken.zip"), gui::OnlineRefresh::kNotAnArchive},
      {"cut short of its length", announced.Url("http", "Online.zip"), gui::OnlineRefresh::kFetchFailed},
      // Without a length the end of the connection looks like the end of the file: only the archive
      // check tells.
      {"cut short, no length", unannounced.Url("http", "Online.zip"), gui::OnlineRefresh::kNotAnArchive},
      {"no server", "http://127.0.0.1:1/Online.zip", gui::OnlineRefresh::kFetchFailed},
      {"whole", server->Url("files/Online.zip"), gui::OnlineRefresh::kReplaced},
  };
  for (const Case& c : cases) {
    QorPtr<INetStream> stream = NewStream();
    ASSERT_TRUE(stream);
    EXPECT_EQ(c.answer, gui::RefreshOnlinePackage(stream.Get(), c.url.c_str(), folder, nullptr, nullptr)) << c.name;
    const bool replaced = c.answer == gui::OnlineRefresh::kReplaced;
    EXPECT_EQ(replaced ? newPackage : oldPackage, testsupport::ReadFileBytes(folder + "/Online.zip")) << c.name;
    EXPECT_EQ(std::vector<std::string>{"Online.zip"}, Names(folder)) << c.name;
  }
  EXPECT_TRUE(gui::OpenArchiveFile(folder + "/Online.zip"));
}

// /slow/ sends 32 KB a second: the 4 MB package would take more than two minutes. While it comes,
// "Online.zip" is still the old package and the download lies in a temporary beside it; the abort
// ends it at once, and the temporary goes.
TEST_F(OnlinePackageTest, AnAbortEndsASlowDownloadAtOnceAndKeepsTheOldPackage) {
  const std::string big = Package(scratch, "big.zip", archivefixtures::MakeContent(3, 4 << 20), false);
  testsupport::WriteFileBytes(server->FilesDir() + "/big.zip", big);
  ASSERT_GT(big.size(), 4000000u) << "the package is stored, not squeezed";
  platform::Event abort(platform::EventReset::Manual);
  gui::OnlineRefresh answer = gui::OnlineRefresh::kReplaced;
  std::thread download([&] {
    QorPtr<INetStream> stream = NewStream();
    answer = gui::RefreshOnlinePackage(stream.Get(), server->Url("slow/big.zip").c_str(), folder, &abort, nullptr);
  });
  std::string temporary;
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    for (const std::string& name : Names(folder))
      if (name.rfind(gui::kOnlineDownloadPrefix, 0) == 0 && fs::file_size(folder + "/" + name) > 0) temporary = name;
    return !temporary.empty();
  })) << "no download began";
  EXPECT_EQ(oldPackage, testsupport::ReadFileBytes(folder + "/Online.zip"));
  const auto asked = std::chrono::steady_clock::now();
  abort.Set();
  download.join();
  const auto tookMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
  std::printf("the download ended %lld ms after the abort\n", static_cast<long long>(tookMs));
  EXPECT_EQ(gui::OnlineRefresh::kFetchFailed, answer);
  EXPECT_EQ(oldPackage, testsupport::ReadFileBytes(folder + "/Online.zip"));
  EXPECT_EQ(std::vector<std::string>{"Online.zip"}, Names(folder));
  // The server saw the request end early.
  testsupport::WaitUntil([&] { return server->AccessLog().find("/slow/big.zip ") != std::string::npos; });
  const std::string log = server->AccessLog();
  const size_t line = log.find("/slow/big.zip 200 ");
  ASSERT_NE(std::string::npos, line) << log;
  EXPECT_LT(std::stoull(log.substr(line + 18)), big.size()) << log;
}

}  // namespace
