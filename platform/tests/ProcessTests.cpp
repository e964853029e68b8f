// Process services and the special folders.

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/File.h"
#include "platform/Process.h"
#include "platform/Random.h"
#include "platform/SpecialFolders.h"
#include "platform/tests/PlatformTestHelpers.h"
#include "testsupport/TestSupport.h"

using namespace platform;
using testsupport::ScopedEnv;
using testsupport::ScopedTempDir;

// Checks the process services and folder lookups against the real operating system: environment
// variables, the current directory, child processes and files in a temporary folder. Expected
// values come from a second source where there is one, such as gethostname, getuid and getpwuid,
// or else from tables of inputs and results. Variables and the current directory belong to the
// whole process, so the variables are held by scoped guards and the directory test puts the old
// directory back itself. The folder lookups follow a changed variable at the next call, which lets
// one test step through many settings.
TEST(Process, EnvironmentSetGetUnset) {
  const char* kName = "ZB_PLATFORM_TEST_VARIABLE";
  ScopedEnv clean(kName, nullptr);
  // A failed read must leave the output alone, so the string starts with a text that no call here
  // sets.
  std::string value = "untouched";
  EXPECT_FALSE(GetEnvironment(kName, &value));
  EXPECT_EQ(value, "untouched");
  EXPECT_TRUE(SetEnvironment(kName, "one"));
  EXPECT_TRUE(GetEnvironment(kName, &value));
  EXPECT_EQ(value, "one");
  EXPECT_TRUE(SetEnvironment(kName, ""));  // set but empty is not unset
  EXPECT_TRUE(GetEnvironment(kName, &value));
  EXPECT_EQ(value, "");
  // A null value removes the variable, unlike the empty string above.
  EXPECT_TRUE(SetEnvironment(kName, nullptr));
  EXPECT_FALSE(GetEnvironment(kName, &value));

  EXPECT_FALSE(GetEnvironment(nullptr, &value));
  EXPECT_FALSE(SetEnvironment(nullptr, "x"));
  EXPECT_FALSE(SetEnvironment("", "x"));
  // An environment entry has the form NAME=value, so a name with "=" in it would be ambiguous: A=B
  // set to x would read back as A with the value B=x.
  EXPECT_FALSE(SetEnvironment("A=B", "x"));
}

TEST(Process, CurrentDirectoryAndRealPath) {
  ScopedTempDir temp;
  // The temporary folder may itself be reached through a symbolic link, so the expected paths are
  // built on its resolved form.
  const std::string real = RealPath(temp.dir.c_str());
  ASSERT_FALSE(real.empty());
  ASSERT_TRUE(MakeDirectory((temp / "sub").c_str()));
  ASSERT_TRUE(platform_test::WriteWholeFile(temp / "file", "x"));

  EXPECT_EQ(RealPath((temp / "sub/../file").c_str()), real + "/file");
  // Backslashes count as separators here. To the file system a backslash is an ordinary character
  // of a name, so without conversion this would name one missing file.
  EXPECT_EQ(RealPath((temp / "sub\\..\\file").c_str()), real + "/file");
  EXPECT_EQ(RealPath((temp / "missing").c_str()), "");
  EXPECT_EQ(RealPath(nullptr), "");

  // The directory is saved first and restored at the end, because the temporary folder goes away
  // when the test returns.
  std::string saved;
  ASSERT_TRUE(GetCurrentDir(&saved));
  EXPECT_TRUE(SetCurrentDir((temp / "sub").c_str()));
  std::string now;
  EXPECT_TRUE(GetCurrentDir(&now));
  EXPECT_EQ(now, real + "/sub");
  // From sub this goes up to the temporary folder, down into sub and up again, so it ends in the
  // temporary folder.
  EXPECT_TRUE(SetCurrentDir("..\\sub\\.."));
  EXPECT_TRUE(GetCurrentDir(&now));
  EXPECT_EQ(now, real);
  EXPECT_EQ(RealPath("file"), real + "/file");  // relative to the current directory
  EXPECT_FALSE(SetCurrentDir("missing"));
  EXPECT_TRUE(SetCurrentDir(saved.c_str()));
}

namespace {
// Never called: only its address is used, as one that lies inside the test executable.
int FunctionInTheProgram() { return 1; }
}  // namespace

TEST(Process, ProgramAndSystemFacts) {
  const std::string exe = ExecutablePath();
  ASSERT_FALSE(exe.empty());
  // The substring keeps the slash, so the whole last component is compared. Renaming the test
  // program breaks this line.
  EXPECT_EQ(exe.substr(exe.rfind('/')), "/platform_tests");
  EXPECT_EQ(PathKind(exe.c_str()), kPathFile);
  EXPECT_EQ(ModulePathOf(reinterpret_cast<const void*>(&FunctionInTheProgram)), exe);
  EXPECT_EQ(ModulePathOf(nullptr), "");

  // The expected version is one fixed set of numbers, whatever kernel the test runs on.
  OsVersion version = GetOsVersion();
  EXPECT_EQ(version.platformId, 2u);
  EXPECT_EQ(version.major, 5u);
  EXPECT_EQ(version.minor, 1u);
  EXPECT_EQ(version.build, 2600u);

  // The buffer is zeroed and its last byte held back, so the name stays terminated even if
  // gethostname cuts it short.
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  EXPECT_EQ(HostName(), name);
  EXPECT_EQ(CurrentUserId(), static_cast<uint32_t>(getuid()));
}

// A started program gets its arguments as they are and this process's environment; a program that
// cannot be run is told at the start, with its reason.
TEST(Process, StartProcessRunsTheProgramOrSaysWhyNot) {
  ScopedTempDir temp;
  ScopedEnv variable("ZB_PLATFORM_START_TEST", "from the parent");
  const std::string out = temp / "out.txt";
  int pid = 0;
  std::string error;
  // With sh -c the words after the script become $0, $1 and $2, so the last one is the output
  // path. The space in the first and the quotes in the second survive only if nothing splits or
  // rewrites the arguments on the way.
  ASSERT_TRUE(StartProcess({"/bin/sh", "-c", "printf '%s|%s|%s' \"$0\" \"$1\" \"$ZB_PLATFORM_START_TEST\" > \"$2\"",
                            "a b", "\"quoted\"", out},
                           &pid, &error))
      << error;
  int status = 0;
  // The child writes the file in its own time, so its exit must be awaited before the file is
  // read. The wait also reaps it.
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ("a b|\"quoted\"|from the parent", platform_test::ReadWholeFile(out));

  EXPECT_FALSE(StartProcess({temp / "missing"}, &pid, &error));
  EXPECT_EQ("No such file or directory", error);
  // The file exists but has no execute permission, which gives another reason than a missing one.
  // The null pid shows that the caller may leave it out.
  ASSERT_TRUE(platform_test::WriteWholeFile(temp / "plain.txt", "not a program"));
  EXPECT_FALSE(StartProcess({temp / "plain.txt"}, nullptr, &error));
  EXPECT_EQ("Permission denied", error);
  EXPECT_FALSE(StartProcess({}, nullptr, &error));
}

TEST(Process, RandomHexIsFreshEachTime) {
  const std::string a = RandomHex(16), b = RandomHex(16);
  // The argument counts bytes and each byte gives two digits, so 16 bytes make 32 characters.
  EXPECT_EQ(32u, a.size());
  EXPECT_NE(a, b);
  EXPECT_EQ(std::string::npos, a.find_first_not_of("0123456789abcdef"));
}

TEST(SpecialFolders, AppDataTempAndHome) {
  // The same base value read as XDG_CONFIG_HOME and as XDG_DATA_HOME.
  struct Case {
    const char* base;  // null: unset
    const char* home;
    const char* config;
    const char* data;
  } cases[] = {
      {"/x/cfg", "/h", "/x/cfg", "/x/cfg"},
      {"/x/cfg//", "/h", "/x/cfg", "/x/cfg"},  // no trailing "/"
      {nullptr, "/h", "/h/.config", "/h/.local/share"},
      {"", "/h/", "/h/.config", "/h/.local/share"},
      {"relative/cfg", "/h", "/h/.config", "/h/.local/share"},  // a relative value is ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    // Both variables get the same base, so rows where config and data differ show the two separate
    // fallbacks below the home folder. The guards last for one row.
    ScopedEnv config("XDG_CONFIG_HOME", c.base);
    ScopedEnv data("XDG_DATA_HOME", c.base);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(AppDataDir(), c.config);
    EXPECT_EQ(UserDataDir(), c.data);
    // This program keeps its data below the user's data folder, under its own name.
    EXPECT_EQ(ProgramDataDir(), std::string(c.data) + "/Team Zimbrel/platform_tests");
  }
  {
    ScopedEnv tmp("TMPDIR", "/some/tmp/");
    EXPECT_EQ(TempDir(), "/some/tmp");
  }
  {
    ScopedEnv tmp("TMPDIR", nullptr);
    EXPECT_EQ(TempDir(), "/tmp");
  }
  {
    ScopedEnv home("HOME", nullptr);
    // Without HOME the answer comes from the password database entry of the real user.
    passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(HomeDir(), entry->pw_dir);
  }
}

TEST(SpecialFolders, DesktopFromEnvironmentUserDirsOrHome) {
  ScopedTempDir temp;
  // The user-dirs.dirs file is looked for in the configuration folder, so this keeps the tester's
  // own file out of the result.
  ScopedEnv config("XDG_CONFIG_HOME", temp.dir.c_str());
  ScopedEnv home("HOME", "/home/u");
  ScopedEnv desktopVariable("XDG_DESKTOP_DIR", nullptr);
  const std::string userDirs = temp / "user-dirs.dirs";
  // A value from the file counts only if it is in closed quotes and is absolute or starts with
  // $HOME as a whole word. $HOMEWORK/desk merely begins with the same letters, so it falls back to
  // /home/u/Desktop like the other refused rows.
  struct Case {
    const char* file;  // null: no user-dirs.dirs
    const char* expected;
  } cases[] = {
      {nullptr, "/home/u/Desktop"},
      {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "/home/u/Schreibtisch"},
      {"# comment\nXDG_MUSIC_DIR=\"$HOME/Music\"\n  XDG_DESKTOP_DIR = \"/data/desk/\"\n", "/data/desk"},
      {"XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n", "/home/u/My \"Desk\""},
      {"XDG_DESKTOP_DIR=\"$HOME/\"\n", "/home/u"},
      {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/home/u/Desktop"},
      {"XDG_DESKTOP_DIR=$HOME/unquoted\n", "/home/u/Desktop"},
      {"XDG_DESKTOP_DIR=\"relative/desk\"\n", "/home/u/Desktop"},
      {"XDG_DESKTOP_DIR=\"$HOMEWORK/desk\"\n", "/home/u/Desktop"},
      {"XDG_DESKTOP_DIR=\"/open/quote\n", "/home/u/Desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(no file)");
    // Removes the file of the row before, so that a null row really finds none.
    DeletePath(userDirs.c_str());
    if (c.file) {
      ASSERT_TRUE(platform_test::WriteWholeFile(userDirs, c.file));
    }
    EXPECT_EQ(DesktopDir(), c.expected);
  }
  ScopedEnv desktop("XDG_DESKTOP_DIR", "/env/desk/");
  EXPECT_EQ(DesktopDir(), "/env/desk");
}
