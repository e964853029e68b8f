// The launcher's process tests' bed: a user and display of their own per test (a private home and
// runtime folder, no display unless the test starts one), the test's library configuration with the
// test application module, its log of every call, and the message-box log.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/Bounded.h"
#include "testsupport/TestSupport.h"
#include "testsupport/x11/ChildProcess.h"
#include "zb2_stub_exe/HandOverClient.h"
#include "zb2_stub_exe/LauncherPaths.h"
#include "zb_test_paths.h"

namespace launchertest {

inline std::string MadeFolder(const std::string& path) {
  mkdir(path.c_str(), 0700);
  return path;
}

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct LauncherTest : ::testing::Test {
  testsupport::ScopedHome home;
  testsupport::ScopedEnv runtime{"XDG_RUNTIME_DIR", MadeFolder(home / "run").c_str()};
  testsupport::ScopedEnv library{"QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str()};
  testsupport::ScopedEnv shared{"QOR_SHARED_PATH", nullptr};
  testsupport::ScopedEnv display{"DISPLAY", nullptr};
  std::string appLog = home / "app.log";
  std::string boxLog = home / "boxes.log";
  testsupport::ScopedEnv appLogEnv{"ZB2_TEST_APP_LOG", appLog.c_str()};
  testsupport::ScopedEnv boxLogEnv{"ZB2_MESSAGEBOX_LOG", boxLog.c_str()};
  InstancePlace place = FindInstancePlace();

  std::unique_ptr<testsupport::ChildProcess> Launch(const std::vector<std::string>& words, const std::string& program = ZB_ZIMBREL2_EXE) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), words.begin(), words.end());
    auto child = std::make_unique<testsupport::ChildProcess>();
    EXPECT_TRUE(child->Start(argv, std::string(), true, testsupport::ChildErrors::Capture));
    return child;
  }
  std::string Log() const { return testsupport::ReadFileBytes(appLog); }
  bool LogHas(const std::string& line) const { return Log().find(line + "\n") != std::string::npos; }
  bool WaitForLog(const std::string& line, uint32_t timeoutMs = 20000) const {
    return testsupport::WaitUntil([&] { return LogHas(line); }, timeoutMs);
  }
  // A first instance up to its loop.
  std::unique_ptr<testsupport::ChildProcess> LaunchPlayer(const std::vector<std::string>& words = {}) {
    auto player = Launch(words);
    EXPECT_TRUE(WaitForLog("Run()")) << Log();
    return player;
  }
  // Ends a first instance the way a user's last closed window would, and checks it ended cleanly.
  void Quit(testsupport::ChildProcess& player) {
    auto quit = Launch({"-testquit"});
    EXPECT_EQ(0, quit->Wait(20000));
    EXPECT_EQ(0, player.Wait(20000)) << player.ErrorOutput();
    EXPECT_TRUE(LogHas("Shutdown()")) << Log();
  }
  HandOverAnswer Send(const std::string& request) {
    HandOverAnswer answer;
    EXPECT_EQ(HandOverAttempt::Answered, TryHandOver(place.socketPath, request, &answer));
    return answer;
  }
};

}  // namespace launchertest
