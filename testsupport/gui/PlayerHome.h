// PlayerHome: the settings, the data folder and the audio sink of a test process in a folder of its
// own, put in the environment when first asked for. A test file asks for it from a global's
// initialiser, so that it is set before a test bed binds the framework; files linked into one test
// program share the one folder.
#pragma once

#include <cstdlib>
#include <string>

#include "testsupport/TestSupport.h"

namespace testsupport {

struct PlayerHome {
  PlayerHome() {
    setenv("XDG_CONFIG_HOME", (dir.dir + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir.dir + "/data").c_str(), 1);
    setenv("ZB2_AUDIO_SINK", ("file:" + dir.dir + "/played.raw").c_str(), 1);
  }
  ScopedTempDir dir;
};

inline PlayerHome& ThePlayerHome() {
  static PlayerHome home;
  return home;
}

}  // namespace testsupport
