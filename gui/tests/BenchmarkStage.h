// The stage of the program's benchmarks: a private X server and an installation of zimbrel2 of its
// own (the program, the build's libraries beside it, the resource archive, the languages and the
// default interface) in a home folder of its own, with the audio going to a file sink and the
// message boxes to a log.
#pragma once

#include <filesystem>
#include <string>

#include "testsupport/TestSupport.h"
#include "testsupport/x11/XvfbServer.h"
#include "zb_test_paths.h"

struct BenchmarkStage {
  BenchmarkStage() {
    namespace fs = std::filesystem;
    ok = server.Start(800, 600);
    const std::string bin = fs::path(ZB_ZIMBREL2_EXE).parent_path().string();
    fs::create_directories(app + "/interfaces");
    fs::create_directories(home.dir + "/run");
    fs::copy_file(ZB_ZIMBREL2_EXE, app + "/zimbrel2");
    fs::create_directory_symlink(fs::path(bin) / "orvane", app + "/orvane");
    fs::copy_file(bin + "/zb2.rez", app + "/zb2.rez");
    fs::copy(bin + "/lang", app + "/lang", fs::copy_options::recursive);
    fs::copy_file(bin + "/interfaces/development_orange.daf", app + "/interfaces/development_orange.daf");
  }
  testsupport::ScopedHome home;
  std::string app = home.dir + "/app";
  std::string sinkFile = home.dir + "/sink.raw";
  testsupport::XvfbServer server;
  testsupport::ScopedEnv runtime{"XDG_RUNTIME_DIR", (home.dir + "/run").c_str()};
  testsupport::ScopedEnv library{"QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str()};
  testsupport::ScopedEnv shared{"QOR_SHARED_PATH", nullptr};
  testsupport::ScopedEnv sink{"ZB2_AUDIO_SINK", ("file:" + sinkFile).c_str()};
  testsupport::ScopedEnv boxes{"ZB2_MESSAGEBOX_LOG", (home.dir + "/boxes.log").c_str()};
  bool ok = false;
};
