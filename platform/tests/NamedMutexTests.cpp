// The system-wide named mutex: threads, a second object, a child process, the lock folder.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "platform/File.h"
#include "platform/NamedMutex.h"
#include "platform/Thread.h"
#include "platform/tests/PlatformTestHelpers.h"
#include "testsupport/TestSupport.h"

using namespace platform;
using platform_test::OnOtherThread;
using testsupport::ScopedEnv;
using testsupport::ScopedTempDir;

namespace {

class NamedMutexTest : public testing::Test {
 protected:
  ScopedTempDir m_runtime;
  ScopedEnv m_env{"XDG_RUNTIME_DIR", m_runtime.dir.c_str()};
};

// Whether another thread can take m within timeoutMs (it gives it back at once).
bool OtherThreadLocks(NamedMutex& m, uint32_t timeoutMs) {
  return OnOtherThread([&]() -> unsigned {
           if (!m.Lock(timeoutMs)) return 0;
           m.Unlock();
           return 1;
         }) == 1;
}

}  // namespace

TEST_F(NamedMutexTest, CreateChecksNameAndState) {
  const std::string tooLong(201, 'n');
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", tooLong.c_str()}) {
    NamedMutex m;
    EXPECT_FALSE(m.Create(bad)) << bad;
    EXPECT_FALSE(m.IsCreated());
  }
  NamedMutex m;
  EXPECT_FALSE(m.Lock(0));  // not created
  ASSERT_TRUE(m.Create("ZbTestMutex"));
  EXPECT_TRUE(m.IsCreated());
  EXPECT_FALSE(m.Create("ZbTestMutex"));  // once
  EXPECT_EQ(PathKind((m_runtime / "ZbTestMutex.lock").c_str()), kPathFile);
  m.Close();
  EXPECT_FALSE(m.IsCreated());
  EXPECT_FALSE(m.Lock(0));
}

TEST_F(NamedMutexTest, ExcludesOtherThreadsAndIsReentrantForItsHolder) {
  NamedMutex m;
  ASSERT_TRUE(m.Create("ZbTestMutex"));
  ASSERT_TRUE(m.Lock());
  EXPECT_TRUE(m.Lock(0));  // the holder gets in again
  EXPECT_FALSE(OtherThreadLocks(m, 0));
  EXPECT_FALSE(OtherThreadLocks(m, 30));
  m.Unlock();
  EXPECT_FALSE(OtherThreadLocks(m, 0));  // locked twice, unlocked once

  // An Unlock by a thread that does not hold it changes nothing.
  OnOtherThread([&]() -> unsigned {
    m.Unlock();
    return 0;
  });
  EXPECT_FALSE(OtherThreadLocks(m, 0));

  // A thread blocked in Lock gets the mutex when the holder lets go.
  std::atomic<bool> started{false};
  auto blocked = [](void* arg) -> unsigned {
    auto* s = static_cast<std::pair<NamedMutex*, std::atomic<bool>*>*>(arg);
    *s->second = true;
    if (!s->first->Lock()) return 0;
    s->first->Unlock();
    return 1;
  };
  std::pair<NamedMutex*, std::atomic<bool>*> args{&m, &started};
  auto waiter = Thread::Start(blocked, &args);
  while (!started) SleepMs(1);
  m.Unlock();
  ASSERT_TRUE(waiter->Join());
  EXPECT_EQ(waiter->ExitCode(), 1u);
  EXPECT_TRUE(OtherThreadLocks(m, 0));
}

TEST_F(NamedMutexTest, SecondObjectOfTheSameNameIsExcluded) {
  // Another object (as another component library would have) opens the lock file on its own; the
  // flock then excludes it although it is the same process.
  NamedMutex first, second;
  ASSERT_TRUE(first.Create("ZbTestMutex"));
  ASSERT_TRUE(second.Create("ZbTestMutex"));
  ASSERT_TRUE(first.Lock());
  EXPECT_FALSE(OtherThreadLocks(second, 0));
  EXPECT_FALSE(OtherThreadLocks(second, 30));
  first.Unlock();
  EXPECT_TRUE(OtherThreadLocks(second, 0));
  first.Close();  // a holder that closes lets go as well
  ASSERT_TRUE(first.Create("ZbTestMutex"));
  ASSERT_TRUE(first.Lock());
  first.Close();
  EXPECT_TRUE(OtherThreadLocks(second, 0));
}

TEST_F(NamedMutexTest, ChildProcessHoldsItUntilItDies) {
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    NamedMutex m;
    char c = (m.Create("ZbTestMutex") && m.Lock()) ? 'L' : 'F';
    if (write(toParent[1], &c, 1) != 1) _exit(2);
    if (read(toChild[0], &c, 1) != 1) _exit(3);
    _exit(0);  // dies holding it: the kernel lets go
  }
  char c = 0;
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  ASSERT_EQ(c, 'L');

  NamedMutex m;
  ASSERT_TRUE(m.Create("ZbTestMutex"));
  EXPECT_FALSE(m.Lock(0));
  EXPECT_FALSE(m.Lock(30));
  ASSERT_EQ(write(toChild[1], "q", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(m.Lock(10000));
  m.Unlock();
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

// The fallback folder under /tmp, seen by a user who may find it taken. Needs root, to act as another
// user in a child process. The user id is one no account uses, and differs per test process, so that
// runs of this suite in other build folders at the same time use folders of their own.
TEST(NamedMutexDirectory, FallbackFolderIsRefusedUnlessPrivateAndOurs) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const uid_t kUser = 1000000 + static_cast<uid_t>(getpid());
  const std::string dir = "/tmp/zimbrel2-" + std::to_string(kUser);
  struct stat st;
  if (lstat(dir.c_str(), &st) == 0) GTEST_SKIP() << dir << " exists already";
  ScopedTempDir temp;

  // What NamedMutexDirectory answers in a child process running as kUser, without XDG_RUNTIME_DIR.
  auto askAsUser = [&]() -> std::string {
    int out[2];
    if (pipe(out) != 0) return "<pipe>";
    pid_t child = fork();
    if (child == 0) {
      close(out[0]);
      unsetenv("XDG_RUNTIME_DIR");
      if (setgid(kUser) != 0 || setuid(kUser) != 0) _exit(1);
      std::string answer = NamedMutexDirectory();
      if (answer.empty()) answer = "<refused>";
      _exit(write(out[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size()) ? 0 : 1);
    }
    close(out[1]);
    std::string answer;
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return answer;
  };
  auto removeDir = [&] {
    unlink(dir.c_str());
    rmdir(dir.c_str());
  };

  // Missing: made, owner-only, owned by the user.
  EXPECT_EQ(askAsUser(), dir);
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, kUser);

  // Ours but open to others: tightened and used.
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  EXPECT_EQ(askAsUser(), dir);
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  removeDir();

  // Made first by someone else.
  ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
  EXPECT_EQ(askAsUser(), "<refused>");
  removeDir();

  // A link to a folder the user owns.
  ASSERT_EQ(chown(temp.dir.c_str(), kUser, kUser), 0);
  ASSERT_EQ(symlink(temp.dir.c_str(), dir.c_str()), 0);
  EXPECT_EQ(askAsUser(), "<refused>");
  removeDir();

  // A file in its place.
  ASSERT_TRUE(platform_test::WriteWholeFile(dir, ""));
  ASSERT_EQ(chown(dir.c_str(), kUser, kUser), 0);
  EXPECT_EQ(askAsUser(), "<refused>");
  removeDir();
}

// The launcher's instance folder: "zimbrel2" in the runtime folder, owner-only, never a link; the
// lock file of a mutex made in a folder lies there.
TEST(InstanceDirectory, IsPrivateAndHoldsTheLock) {
  ScopedTempDir runtime;
  {
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.dir.c_str());
    const std::string dir = InstanceDirectory();
    ASSERT_EQ(runtime / "zimbrel2", dir);
    struct stat st;
    ASSERT_EQ(0, lstat(dir.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
    ASSERT_EQ(0, chmod(dir.c_str(), 0755));
    EXPECT_EQ(dir, InstanceDirectory());
    ASSERT_EQ(0, lstat(dir.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);

    NamedMutex a, b;
    ASSERT_TRUE(a.Create("instance-x", dir));
    ASSERT_TRUE(b.Create("instance-x", dir));
    EXPECT_EQ(kPathFile, PathKind((dir + "/instance-x.lock").c_str()));
    EXPECT_TRUE(a.Lock(0));
    EXPECT_FALSE(OnOtherThread([&]() -> unsigned { return b.Lock(0) ? 1 : 0; }) == 1);
    EXPECT_FALSE(NamedMutex().Create("instance-x", ""));

    ASSERT_EQ(0, rename(dir.c_str(), (runtime / "elsewhere").c_str()));
    ASSERT_EQ(0, symlink((runtime / "elsewhere").c_str(), dir.c_str()));
    EXPECT_EQ("", InstanceDirectory());
  }
  ScopedEnv none("XDG_RUNTIME_DIR", nullptr);
  EXPECT_EQ("/tmp/zimbrel2-" + std::to_string(geteuid()), InstanceDirectory());
}
