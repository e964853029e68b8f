// The prefs_fuzz target: arbitrary bytes through PrefsFuzzRun, in an
// application-data folder of its own made on the first input (in memory when
// the machine has /dev/shm, as every input saves several times) and removed
// when the run ends.
#include <filesystem>
#include <random>
#include <string>

#include "ioworks/prefs/tests/PrefsFuzz.h"
#include "platform/File.h"
#include "platform/Process.h"
#include "platform/SpecialFolders.h"

namespace {

struct OwnFolder {
  OwnFolder() {
    const std::string base = platform::PathKind("/dev/shm") == platform::kPathDirectory ? "/dev/shm" : platform::TempDir();
    path = base + "/zb2-prefs-fuzz-" + std::to_string(std::random_device{}());
    made = platform::MakePrivateFolders((path + "/config").c_str()) &&
           platform::SetEnvironment("XDG_CONFIG_HOME", (path + "/config").c_str());
  }
  ~OwnFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
  bool made = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const OwnFolder folder;
  if (folder.made) PrefsFuzzRun(data, size);
  return 0;
}
