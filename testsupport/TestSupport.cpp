#include "testsupport/TestSupport.h"

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "platform/Process.h"
#include "platform/SpecialFolders.h"

namespace testsupport {

std::string MakeTempDir() {
  std::string pattern = platform::TempDir() + "/zb2-test-XXXXXX";
  char* made = mkdtemp(pattern.data());
  return made ? std::string(made) : std::string();
}

bool ForbidNewThreads() {
  // The user "nobody" of Debian; the limit counts every process of the user.
  constexpr uid_t kOtherUser = 65534;
  if (getuid() == 0 && (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0)) return false;
  const rlimit none = {0, 0};
  return setrlimit(RLIMIT_NPROC, &none) == 0;
}

namespace {

// Runs a program of the system (useradd, userdel) and answers its exit code, -1 when it did not end
// normally.
int RunTool(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ScopedUser::ScopedUser() {
  if (geteuid() != 0) return;
  // One name per test process, so suites running at once never share or remove each other's.
  m_name = "zb2test" + std::to_string(getpid());
  // useradd answers 10 while another one holds the account files' lock.
  for (int attempt = 0; attempt < 50; ++attempt) {
    int rc = RunTool({"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", m_name});
    if (rc == 0 || rc == 9) break;  // 9: the name exists already (a run before that was killed)
    if (rc != 10) return;
    usleep(100 * 1000);
  }
  passwd* entry = getpwnam(m_name.c_str());
  if (!entry) return;
  m_uid = entry->pw_uid;
  m_gid = entry->pw_gid;
  m_made = true;
}

ScopedUser::~ScopedUser() {
  if (!m_made) return;
  for (int attempt = 0; attempt < 50 && RunTool({"userdel", m_name}) == 10; ++attempt) usleep(100 * 1000);
}

int ScopedUser::RunAs(const std::function<int()>& work) const {
  if (!m_made) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(m_gid) != 0 || setuid(m_uid) != 0) _exit(255);
    _exit(work());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

namespace {

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;  // go on: what cannot be removed is left, the rest goes
}

}  // namespace

void RemoveTree(const std::string& path) {
  // FTW_PHYS reports a link as itself instead of walking into what it names;
  // FTW_DEPTH visits a folder's entries before the folder, so it is empty when
  // its turn comes.
  nftw(path.c_str(), &RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

std::vector<std::string> ReadFilesIn(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.is_regular_file()) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  std::vector<std::string> files;
  for (const std::string& name : names) files.push_back(ReadFileBytes(name));
  return files;
}

void FeedSeededMutations(const std::vector<std::string>& seeds, const std::vector<std::string>& tokens, int rounds,
                         uint32_t seed, const std::function<void(const std::string&)>& feed) {
  for (const std::string& s : seeds) feed(s);
  if (seeds.empty()) return;
  std::mt19937 random(seed);
  for (int round = 0; round < rounds; ++round) {
    std::string s = seeds[random() % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int k = 0; k < edits; ++k) {
      const size_t at = s.empty() ? 0 : random() % (s.size() + 1);
      switch (random() % 4) {
        case 0:
          if (!tokens.empty()) s.insert(at, tokens[random() % tokens.size()]);
          break;
        case 1:
          if (at < s.size()) s.erase(at, 1 + random() % 16);
          break;
        case 2:
          if (at < s.size()) s[at] = static_cast<char>(random());
          break;
        default:
          s.insert(at, s.substr(random() % (s.size() + 1), random() % 32));
          break;
      }
    }
    if (round % 16 == 0) {
      s.resize(random() % 64);
      for (char& c : s) c = static_cast<char>(random());
    }
    feed(s);
  }
}

std::string TestLibraryConfig() { return platform::ExecutablePath() + ".conf/qorlib.conf"; }

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
  m_had = platform::GetEnvironment(name, &m_old);
  platform::SetEnvironment(name, value);
}

ScopedEnv::~ScopedEnv() { platform::SetEnvironment(m_name.c_str(), m_had ? m_old.c_str() : nullptr); }

SeededRounds RoundsToRun(const char* variable, int count) {
  std::string text;
  if (platform::GetEnvironment(variable, &text) && !text.empty()) {
    char* end = nullptr;
    long round = std::strtol(text.c_str(), &end, 10);
    if (*end == '\0' && round >= 0) {
      // A round the test does not have runs nothing.
      const int first = round < count ? int(round) : count;
      return {first, round < count ? first + 1 : count, false};
    }
  }
  return {0, count, true};
}

uint32_t RoundSeed(uint32_t base, int round) { return base ^ (uint32_t(round) * 0x9E3779B9u); }

}  // namespace testsupport
