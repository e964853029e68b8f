/*
 * Runs the registration tool and the probe client as separate processes against a private
 * configuration folder, then judges them by exit code, printed output and the text of qorlib.conf.
 * The steps build on each other: registering writes the file both probe runs rely on, and removal
 * comes last because it takes those entries out again.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

namespace {

struct Result {
  int status = -1;
  std::string out;
};

// Runs a program with changes to the environment (a null value unsets).
Result RunProgram(std::vector<std::string> args, std::vector<std::pair<std::string, const char*>> env) {
  int pipefd[2];
  Result r;
  if (pipe(pipefd) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], 1);
    close(pipefd[0]);
    // Runs in the child after the fork, so the test process keeps its own environment for later
    // runs.
    for (auto& [name, value] : env) value ? setenv(name.c_str(), value, 1) : unsetenv(name.c_str());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only if execv fails; _exit skips the exit handlers and stdio buffers inherited from
    // the test process.
    _exit(127);
  }
  // While the parent still held this write end, the read loop below would never see end of file.
  close(pipefd[1]);
  char buf[512];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  // Waiting comes after draining the pipe, since a child blocked on a full pipe would never exit.
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, so it cannot pass for exit code 0.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(QorProcess, RegisterThenCreateByClassIdInAnotherProcess) {
  testsupport::ScopedHome home;
  // Canonical, because the probe's output is compared with this exact text.
  std::string qor = std::filesystem::canonical(ZB_QOR_SO).string();
  Result reg = RunProgram({ZB_REGISTER_EXE, "--config-dir", home.dir, ZB_TESTCOMP_A_SO, ZB_TESTCOMP_B_SO},
                   {{"QOR_SHARED_PATH", qor.c_str()}});
  ASSERT_EQ(0, reg.status);
  std::string conf = testsupport::ReadFileBytes(home.dir + "/qorlib.conf");
  EXPECT_NE(std::string::npos, conf.find("\"" + std::filesystem::canonical(ZB_TESTCOMP_A_SO).string() + "\""));
  EXPECT_NE(std::string::npos, conf.find("analog "));

  // Found through QOR_SHARED_PATH.
  Result viaEnv = RunProgram({ZB_QOR_PROBE_EXE, home.dir}, {{"QOR_SHARED_PATH", qor.c_str()}});
  EXPECT_EQ(0, viaEnv.status);
  EXPECT_EQ(qor + "\n", viaEnv.out);

  // Found through the library search path; the variable then holds the real
  // absolute path of the file that was loaded.
  std::string dir = std::filesystem::path(qor).parent_path().string();
  Result viaSearch = RunProgram({ZB_QOR_PROBE_EXE, home.dir}, {{"QOR_SHARED_PATH", nullptr}, {"LD_LIBRARY_PATH", dir.c_str()}});
  EXPECT_EQ(0, viaSearch.status);
  EXPECT_EQ(qor + "\n", viaSearch.out);

  // Taking the registrations back leaves no factory line.
  Result removed = RunProgram({ZB_REGISTER_EXE, "--remove", "--config-dir", home.dir, ZB_TESTCOMP_A_SO, ZB_TESTCOMP_B_SO},
                       {{"QOR_SHARED_PATH", qor.c_str()}});
  EXPECT_EQ(0, removed.status);
  conf = testsupport::ReadFileBytes(home.dir + "/qorlib.conf");
  EXPECT_EQ(std::string::npos, conf.find("factory"));
  EXPECT_EQ(std::string::npos, conf.find("analog"));
}

}  // namespace
