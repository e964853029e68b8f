// Helpers shared by the test suites above the platform layer: text in both
// widths, whole-file reads and writes, temporary folders that remove
// themselves (one stands in for the user's home so no test touches the real
// configuration folder or registry store), environment variables that are put
// back, the test's own library configuration, and the rounds and checksum of
// seeded randomized tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "framework/foundation/TString.h"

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

// A new folder under the temporary folder ($TMPDIR, else /tmp), owner-only;
// empty when none could be made.
std::string MakeTempDir();
// Removes path and everything below it. Links are removed, never followed,
// so nothing outside the tree is touched.
void RemoveTree(const std::string& path);

// For the child of a death test only: from now on the process may start no
// further thread or process (it runs as another user when it runs as root,
// whose limits are not enforced). False when that cannot be arranged. The
// child should end with _exit: the leak checker needs a thread of its own.
bool ForbidNewThreads();

// A second user account for one test: made with useradd (a system account without a home) when
// the test runs as root, and removed with userdel when the object goes. Made() is false otherwise;
// the test then skips what needs the user, saying why.
class ScopedUser {
 public:
  ScopedUser();
  ~ScopedUser();
  ScopedUser(const ScopedUser&) = delete;
  ScopedUser& operator=(const ScopedUser&) = delete;
  bool Made() const { return m_made; }
  uint32_t Uid() const { return m_uid; }
  uint32_t Gid() const { return m_gid; }
  // Runs work in a child process as this user; work's answer as the child's exit code, or -1 when
  // the child could not become the user or did not end normally.
  int RunAs(const std::function<int()>& work) const;

 private:
  std::string m_name;
  bool m_made = false;
  uint32_t m_uid = 0;
  uint32_t m_gid = 0;
};

// The bytes of every regular file in dir (a fuzz target's seeds and kept
// regression inputs), in name order; none for a missing folder.
std::vector<std::string> ReadFilesIn(const std::string& dir);

// Feeds a fuzz target in the ordinary test run: every seed as it is, then
// `rounds` inputs made from the seeds by a generator seeded with `seed` (the
// same inputs every run): up to eight edits each (a token inserted, bytes cut,
// a byte changed, a piece of the input copied elsewhere), and every sixteenth
// a short run of random bytes.
void FeedSeededMutations(const std::vector<std::string>& seeds, const std::vector<std::string>& tokens, int rounds,
                         uint32_t seed, const std::function<void(const std::string&)>& feed);

// The qorlib.conf the build made for this test program: "<program>.conf/qorlib.conf"
// beside it, registering the libraries its REGISTER list names.
std::string TestLibraryConfig();

// Sets (or, with null, unsets) an environment variable and puts the old value
// (or its absence) back when it goes; through the platform layer, whose lock
// keeps it apart from the library's own readers.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::string m_old;
  bool m_had;
};

// A fresh folder (MakeTempDir), removed with everything in it when the object
// goes (RemoveTree: links inside are never followed).
struct ScopedTempDir {
  ScopedTempDir() : dir(MakeTempDir()) {}
  ~ScopedTempDir() {
    if (!dir.empty()) RemoveTree(dir);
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

// The rounds of a seeded randomized test, [first, last): all `count` of them,
// or only the one the environment variable names (a failing round rerun
// alone: ZB2_FILTERBANK_ROUND=17; none when the test has no such round, so a
// test of several tables of rounds runs that round of each that has it).
// Each round seeds its own generator with
// RoundSeed, so what a round does does not depend on the rounds before it.
// `all` tells that every round runs, so a checksum over them is comparable.
struct SeededRounds {
  int first;
  int last;
  bool all;
};
SeededRounds RoundsToRun(const char* variable, int count);
// The seed of one round of a test whose own seed is `base`.
uint32_t RoundSeed(uint32_t base, int round);
// A running checksum of a randomized test's outputs (FNV-1a over the four
// bytes of each value), from kChecksumStart. Inline, so a fuzz target can
// digest what it did without the test library.
constexpr uint32_t kChecksumStart = 2166136261u;
constexpr uint32_t MixChecksum(uint32_t checksum, uint32_t value) {
  for (int i = 0; i < 4; ++i) checksum = (checksum ^ ((value >> (8 * i)) & 0xFFu)) * 16777619u;
  return checksum;
}

}  // namespace testsupport
