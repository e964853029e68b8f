// The program as a user starts it: zimbrel2 processes against the test application module on the real
// toolkit loop, one user and display of their own per test (a private runtime folder), the module's
// log of every call and the message-box log as what the user would have seen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/File.h"
#include "platform/NamedMutex.h"
#include "platform/Process.h"
#include "zb2_stub_exe/Launcher.h"
#include "zb2_stub_exe/tests/HandOverTestSupport.h"
#include "zb2_stub_exe/tests/LauncherTestBed.h"

namespace {

using launchertest::LauncherTest;
using launchertest::SecondsSince;
using Clock = std::chrono::steady_clock;
using Words = std::vector<std::string>;

TEST_F(LauncherTest, ASecondStartHandsItsCommandLineOverAndEnds) {
  // The folder was loosened by someone: the player takes it back to owner-only.
  ASSERT_EQ(0, chmod(place.folder.c_str(), 0755));
  auto player = LaunchPlayer();
  struct stat st;
  ASSERT_EQ(0, lstat(place.folder.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
  const std::string self = platform::RealPath(ZB_ZIMBREL2_EXE);
  EXPECT_TRUE(LogHas("Start([\"" + self + "\"], embedding=0)")) << Log();

  const auto start = Clock::now();
  auto second = Launch({"-play", "b c.wav"});
  EXPECT_EQ(0, second->Wait(10000));
  const double seconds = SecondsSince(start);
  // The player had handled it when the second start ended.
  EXPECT_TRUE(LogHas("HandleCommandLine([\"-play\",\"b c.wav\"], first=0)")) << Log();
  EXPECT_LT(seconds, 1.0);
  std::printf("second start with a hand-over: %.3f s\n", seconds);
  EXPECT_EQ("", second->ErrorOutput());

  // Words arrive exactly as they were given (quotes, tabs, empty words); an empty command line sends
  // nothing and ends at once.
  auto exact = Launch({"say \"hi\"", "a\tb", ""});
  EXPECT_EQ(0, exact->Wait(10000));
  EXPECT_TRUE(LogHas("HandleCommandLine([\"say \\\"hi\\\"\",\"a\tb\",\"\"], first=0)")) << Log();
  const std::string before = Log();
  auto empty = Launch({});
  EXPECT_EQ(0, empty->Wait(10000));
  EXPECT_EQ(before, Log());

  Quit(*player);
  const std::string log = Log();
  EXPECT_LT(log.find("Run()\n"), log.find("HandleCommandLine"));
  EXPECT_LT(log.find("Run() = 0\n"), log.find("Shutdown()\n"));
}

TEST_F(LauncherTest, MessagesAndExecuteTextsAreAnswered) {
  auto player = LaunchPlayer();
  struct Case {
    std::string request;
    int64_t value;
    std::string logged;  // the module's line, or empty when the module is not asked
  } cases[] = {
      {EncodeMessage(0x9004, 1, 2), 7, "HandleMessage(0x9004, 1, 2) = 7"},
      {EncodeMessage(0x9005, 0, -1), 3, "HandleMessage(0x9005, 0, -1) = 3"},
      {EncodeMessage(0x9002, 0, 0), 0, "HandleMessage(0x9002, 0, 0) = 0"},  // not the module's: 0
      {EncodeMessage(0x10, 0, 0), 0, ""},                                   // below the user range
      {EncodeExecute("-play \"x y.wav\" a\tb"), kExecuteAccepted,
       "HandleCommandLine([\"-play\",\"x y.wav\",\"a\tb\"], first=0)"},
  };
  for (const Case& c : cases) {
    const std::string before = Log();
    HandOverAnswer answer = Send(c.request);
    EXPECT_EQ(HandOverStatus::Handled, answer.status);
    EXPECT_EQ(c.value, answer.value);
    if (c.logged.empty())
      EXPECT_EQ(before, Log());
    else
      EXPECT_TRUE(LogHas(c.logged)) << Log();
  }
  Quit(*player);
}

TEST_F(LauncherTest, AnotherUsersClientIsRefused) {
  testsupport::ScopedUser other;
  if (!other.Made()) GTEST_SKIP() << "a second user needs root to be made (useradd)";
  auto player = LaunchPlayer();
  // Let the other user reach the socket, as far as the folders go, so the peer check has to refuse.
  for (const std::string& folder : {home.dir, home / "run", place.folder}) ASSERT_EQ(0, chmod(folder.c_str(), 0711));
  ASSERT_EQ(0, chmod(place.socketPath.c_str(), 0777));
  const std::string before = Log();
  int attempt = other.RunAs([&] {
    HandOverAnswer answer;
    return static_cast<int>(TryHandOver(place.socketPath, EncodeMessage(0x9004, 0, 0), &answer));
  });
  EXPECT_EQ(static_cast<int>(HandOverAttempt::NoAnswer), attempt);
  EXPECT_EQ(before, Log());
  EXPECT_EQ(7, Send(EncodeMessage(0x9004, 0, 0)).value);
  Quit(*player);
}

TEST_F(LauncherTest, WithoutTheFrameworkABoxSaysSo) {
  const std::string box = "caption: Fatal Zimbrel 2 Preload Error\ntext: Error! Unable to load QOR.\n";
  {
    // The path the environment names is missing.
    testsupport::ScopedEnv missing("QOR_SHARED_PATH", (home / "nowhere/qor.so").c_str());
    auto start = Launch({});
    EXPECT_EQ(0, start->Wait(20000));
    EXPECT_EQ(box, testsupport::ReadFileBytes(boxLog));
    EXPECT_EQ("", start->ErrorOutput());
  }
  {
    // A launcher alone in its folder: nothing beside it, nothing in the registry store, nothing on
    // the library search path.
    const std::string alone = launchertest::MadeFolder(home / "alone") + "/zimbrel2";
    std::filesystem::copy_file(ZB_ZIMBREL2_EXE, alone);
    testsupport::WriteFileBytes(boxLog, "");
    auto start = Launch({"x.wav"}, alone);
    EXPECT_EQ(0, start->Wait(20000));
    EXPECT_EQ(box, testsupport::ReadFileBytes(boxLog));
    // And without the log hook or a display, the box goes to standard error.
    testsupport::ScopedEnv noHook("ZB2_MESSAGEBOX_LOG", nullptr);
    auto plain = Launch({}, alone);
    EXPECT_EQ(0, plain->Wait(20000));
    EXPECT_EQ("Fatal Zimbrel 2 Preload Error\nError! Unable to load QOR.\n", plain->ErrorOutput());
  }
  EXPECT_EQ("", Log());  // no application was made
}

// The lock held by someone who never answers: the second start gives up after its 50 rounds with
// the one line, and its command line is not taken anywhere.
TEST_F(LauncherTest, ASecondStartGivesUpWhenNobodyAnswers) {
  platform::NamedMutex holder;
  ASSERT_TRUE(holder.Create(place.lockName.c_str(), place.folder));
  ASSERT_TRUE(holder.Lock(0));
  ASSERT_TRUE(launchertest::LeaveDeadSocket(place.socketPath));
  const auto start = Clock::now();
  auto second = Launch({"-play", "x.wav"});
  EXPECT_EQ(0, second->Wait(20000));
  const double seconds = SecondsSince(start);
  std::printf("gave up after %.2f s\n", seconds);
  EXPECT_GE(seconds, 4.5);
  EXPECT_LE(seconds, 6.0);
  EXPECT_EQ(kNoAnswerLine, second->ErrorOutput());
  EXPECT_EQ("", second->Output());
  EXPECT_EQ("", Log());
  EXPECT_EQ("", testsupport::ReadFileBytes(boxLog));
}

TEST_F(LauncherTest, ADeadPlayersSocketIsReplaced) {
  ASSERT_TRUE(launchertest::LeaveDeadSocket(place.socketPath));
  auto player = LaunchPlayer();
  EXPECT_EQ(7, Send(EncodeMessage(0x9004, 0, 0)).value);
  Quit(*player);
  EXPECT_EQ(platform::kPathMissing, platform::PathKind(place.socketPath.c_str()));
}

// "-s" is that option alone: longer words that begin with it start the player.
TEST_F(LauncherTest, OnlyTheExactDashSAsksForTheMediaCore) {
  testsupport::ScopedEnv failing("ZB2_TEST_APP_START_RESULT", "-1");
  const struct {
    Words words;
    bool starts;
  } cases[] = {
      {{"-shuffle", "on", "x.wav"}, true}, {{"-sx"}, true}, {{"-S"}, true}, {{"x.wav", "-s"}, false}, {{"-s"}, false},
  };
  for (const auto& c : cases) {
    testsupport::WriteFileBytes(appLog, "");
    auto start = Launch(c.words);
    EXPECT_EQ(0, start->Wait(20000));
    const std::string log = Log();
    EXPECT_EQ(c.starts, log.find("Start([") != std::string::npos) << c.words[0] << ": " << log;
    // A Start that fails has reported itself: no Run, no Shutdown, no box.
    EXPECT_EQ(std::string::npos, log.find("Run()"));
    EXPECT_EQ(std::string::npos, log.find("Shutdown()"));
  }
  EXPECT_EQ("", testsupport::ReadFileBytes(boxLog));
}

// A hand-over that arrives while the player starts waits for its loop; one that finds the player
// ending makes the second start the player, so the command line is not lost.
TEST_F(LauncherTest, HandOversDuringStartAndEnd) {
  testsupport::ScopedEnv slow("ZB2_TEST_APP_START_MS", "1000");
  auto player = Launch({});
  ASSERT_TRUE(WaitForLog("Start([\"" + platform::RealPath(ZB_ZIMBREL2_EXE) + "\"], embedding=0)"));
  auto early = Launch({"a.wav"});
  EXPECT_EQ(0, early->Wait(20000));
  std::string log = Log();
  ASSERT_NE(std::string::npos, log.find("HandleCommandLine([\"a.wav\"], first=0)")) << log;
  EXPECT_LT(log.find("Run()\n"), log.find("HandleCommandLine([\"a.wav\"]"));
  Quit(*player);

  testsupport::WriteFileBytes(appLog, "");
  testsupport::ScopedEnv failing("ZB2_TEST_APP_START_RESULT", "-1");
  auto failed = Launch({});
  ASSERT_TRUE(WaitForLog("Start([\"" + platform::RealPath(ZB_ZIMBREL2_EXE) + "\"], embedding=0)"));
  auto second = Launch({"b.wav"});
  EXPECT_EQ(0, failed->Wait(20000));
  EXPECT_EQ(0, second->Wait(20000));
  EXPECT_TRUE(LogHas("Start([\"" + platform::RealPath(ZB_ZIMBREL2_EXE) + "\",\"b.wav\"], embedding=0)")) << Log();
}

}  // namespace
