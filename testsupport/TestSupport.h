// Helpers shared by the test suites above the platform layer: text in both
// widths, whole-file reads and writes, and temporary folders that remove
// themselves, including one that stands in for the user's home so no test
// touches the real configuration folder or registry store.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "framework/TString.h"

namespace testsupport {

inline TString<unsigned short> Wide(const std::string& s) {
  TString<unsigned short> w;
  w.AssignA(s.c_str(), static_cast<int>(s.size()));
  return w;
}

inline std::string Narrow(const TString<unsigned short>& s) {
  TString<char> a(s);
  return std::string(a.Chars(), static_cast<size_t>(a.Length()));
}

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string MakeTempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/zb2-test-XXXXXX";
  char* made = mkdtemp(base.data());
  return made ? std::string(made) : std::string();
}

// A fresh folder, removed with everything in it when the object goes.
struct ScopedTempDir {
  ScopedTempDir() : dir(MakeTempDir()) {}
  ~ScopedTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  std::string operator/(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
};

// Points the configuration folder and the registry store at a fresh
// temporary folder, and clears QOR_LIBRARY_PATH.
struct ScopedHome : ScopedTempDir {
  ScopedHome() {
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    setenv("ZB2_REGISTRY_FILE", (dir + "/registry.txt").c_str(), 1);
    unsetenv("QOR_LIBRARY_PATH");
  }
};

}  // namespace testsupport
