// A private environment for framework tests: a temporary folder that stands in
// for the user's configuration folder and registry, so no test reads or writes
// the real ones. Tests include this from a single test executable.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace testenv {

inline std::string MakeTempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/zb2-test-XXXXXX";
  char* made = mkdtemp(base.data());
  return made ? std::string(made) : std::string();
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Points the configuration folder, the registry store and the framework's
// search at a fresh temporary folder for the life of the object.
struct ScopedHome {
  ScopedHome() : dir(MakeTempDir()) {
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    setenv("ZB2_REGISTRY_FILE", (dir + "/registry.txt").c_str(), 1);
    unsetenv("QOR_LIBRARY_PATH");
  }
  ~ScopedHome() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};

}  // namespace testenv
