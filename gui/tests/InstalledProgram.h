// InstalledProgramTest: tests of zimbrel2 as a user starts it, from an installation of its own in
// a home folder of the test's, on a private X server shared by the suite. It copies the program,
// links the build's libraries, and finds the program's main window.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testsupport/Bounded.h"
#include "testsupport/TestSupport.h"
#include "testsupport/x11/ChildProcess.h"
#include "testsupport/x11/ServerView.h"
#include "testsupport/x11/XvfbServer.h"
#include "zb_test_paths.h"

class InstalledProgramTest : public ::testing::Test {
 protected:
  static constexpr char kToolkitClass[] = "tovrin";
  // Bounds far above what a start (a few seconds under the sanitizers) and an end take.
  static constexpr uint32_t kStartMs = 60000;
  static constexpr uint32_t kEndMs = 30000;

  static void SetUpTestSuite() {
    s_server = new testsupport::XvfbServer;
    ASSERT_TRUE(s_server->Start(800, 600));
  }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
  }

  static std::string BinFolder() { return std::filesystem::path(ZB_ZIMBREL2_EXE).parent_path().string(); }
  static std::string Made(const std::string& path) {
    std::filesystem::create_directories(path);
    return path;
  }

  // The program and its libraries, the resource archive when asked for, the languages and an empty
  // interface folder.
  void InstallProgram(bool resources = true) {
    namespace fs = std::filesystem;
    fs::copy_file(ZB_ZIMBREL2_EXE, app + "/zimbrel2");
    fs::create_directory_symlink(fs::path(BinFolder()) / "orvane", app + "/orvane");
    if (resources) fs::copy_file(BinFolder() + "/zb2.rez", app + "/zb2.rez");
    fs::copy(BinFolder() + "/lang", app + "/lang", fs::copy_options::recursive);
    Made(app + "/interfaces");
  }

  // The mapped top-level window of the toolkit (0 while there is none): each start that gets that
  // far opens one, its interface's "main".
  unsigned long MainWindow() {
    testsupport::ServerView view(s_server->DisplayName());
    for (unsigned long window : view.TopWindows())
      if (view.Facts(window).viewable && view.TextProperty(window, "WM_CLASS").rfind(kToolkitClass, 0) == 0)
        return window;
    return 0;
  }

  // Waits until the start either ended by itself (a failed start, its status in *code) or mapped
  // "main"; the window, or 0 when the program ended first.
  unsigned long AwaitMainOrEnd(testsupport::ChildProcess& child, int* code) {
    unsigned long window = 0;
    testsupport::WaitUntil(
        [&] {
          const int status = child.Wait(20);
          if (child.Pid() <= 0) {
            *code = status;
            return true;
          }
          window = MainWindow();
          return window != 0;
        },
        kStartMs);
    return window;
  }

  testsupport::ScopedHome home;
  std::string app = Made(home / "app");
  testsupport::ScopedEnv runtime{"XDG_RUNTIME_DIR", Made(home / "run").c_str()};
  testsupport::ScopedEnv library{"QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str()};
  testsupport::ScopedEnv shared{"QOR_SHARED_PATH", nullptr};
  testsupport::ScopedEnv display{"DISPLAY", s_server ? s_server->DisplayName().c_str() : nullptr};
  std::string boxLog = home / "boxes.log";
  testsupport::ScopedEnv boxes{"ZB2_MESSAGEBOX_LOG", boxLog.c_str()};
  testsupport::ScopedEnv sink{"ZB2_AUDIO_SINK", ("file:" + home / "sink.raw").c_str()};
  static inline testsupport::XvfbServer* s_server = nullptr;
};
