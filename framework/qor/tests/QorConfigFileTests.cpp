/*
 * Checks both directions of the configuration file qorlib.conf: the edits that registrations write
 * into it, and the entries that LoadConfig takes from it. The writing tests register through a
 * library set on a temporary folder and compare the bytes left there. The reading tests write the
 * file first, call LoadConfig and then ask the library which classes and categories it knows.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "framework/qor/QorLibrary.h"
#include "framework/qor/tests/components/TestComponent.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

namespace {

using testsupport::Wide;

std::string Text(const Guid& g) { return g.ToStringA().Chars(); }

Guid Numbered(uint32_t n) { return {0xABCD0000u + n, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}}; }

// A registry whose configuration directory is the test's folder.
struct ConfiguredLibrary {
  // The directory has to be set before LoadConfig, which reads from it. The library stays
  // persistent, unlike in tests that call SetPersistent(false), so each registration also edits
  // the file.
  explicit ConfiguredLibrary(const std::string& dir, int target = kRegisterIntoConfigDirectory)
      : library(new QorLibrary(target)) {
    library->AddRef();
    library->SetConfigDirectory(Wide(dir).Chars());
  }
  ~ConfiguredLibrary() { library->Release(); }
  QorLibrary* operator->() { return library; }
  QorLibrary* library;
};

// Lines that are no valid registration survive every edit with their inner spacing, while a bare
// line feed becomes CR LF and the empty line is dropped.
TEST(QorConfigFile, EditsLeaveTheGoldenFile) {
  testsupport::ScopedHome home;
  std::string conf = home.dir + "/qorlib.conf";
  testsupport::WriteFileBytes(conf, "# installed by hand\r\n  keep  this line  \nanalog ; stray\r\n\r\n");
  {
    ConfiguredLibrary lib(home.dir);
    const std::string a = Text(CLSID_TestA), b = Text(CLSID_TestB), c = Text(CATID_TestCategory);
    lib->AddFactory(true, CLSID_TestA, Wide("/opt/z b2/a.so").Chars(), "Test A");
    lib->AddFactory(true, CLSID_TestB, Wide("/opt/b.so").Chars(), "Test B");
    lib->AddAnalog(true, CATID_TestCategory, CLSID_TestB, "B first");
    lib->AddAnalog(true, CATID_TestCategory, CLSID_TestA, "A member");
    lib->AddAnalog(true, CATID_TestCategory, CLSID_TestB, "B renamed");       // replaced in place
    // Adding a class again removes its old factory line and appends the new one, but leaves its
    // analog line alone. That is why the analog line of A comes before its factory line in the
    // result, and the null name is written as "".
    lib->AddFactory(true, CLSID_TestA, Wide("/opt/a2.so").Chars(), nullptr);  // moves to the end
    lib->AddFactory(false, CLSID_TestB, nullptr, nullptr);                    // its factory and analog lines go
  }
  const std::string expected =
      "# installed by hand\r\n"
      "  keep  this line  \r\n"
      "analog ; stray\r\n"
      "analog " +
      Text(CATID_TestCategory) + " " + Text(CLSID_TestA) +
      " \"A member\"\r\n"
      "factory " +
      Text(CLSID_TestA) + " \"/opt/a2.so\" \"\"\r\n";
  EXPECT_EQ(expected, testsupport::ReadFileBytes(conf));
}

TEST(QorConfigFile, RemovingAnAnalogRemovesEveryCopy) {
  testsupport::ScopedHome home;
  std::string line = "analog " + Text(CATID_TestCategory) + " " + Text(CLSID_TestB) + " x\r\n";
  testsupport::WriteFileBytes(home.dir + "/qorlib.conf", line + line + "other\r\n");
  {
    ConfiguredLibrary lib(home.dir);
    // LoadConfig was not called, so this edit works on the lines of the file, not on pairs known
    // in memory. A line matches by category and class; its name plays no part.
    lib->AddAnalog(false, CATID_TestCategory, CLSID_TestB, nullptr);
  }
  EXPECT_EQ("other\r\n", testsupport::ReadFileBytes(home.dir + "/qorlib.conf"));
}

// A registration line needs exactly four tokens: keyword, class or category, path or member, and
// name. The malformed lines all name class B with a library that exists, so a single failed lookup
// of B shows that none of them was taken.
TEST(QorConfigFile, ReadingTakesOnlyWellFormedLines) {
  testsupport::ScopedHome home;
  const std::string a = Text(CLSID_TestA), b = Text(CLSID_TestB), r = Text(CLSID_TestRefuse);
  std::string text = "FaCtOrY " + a +
                     " " ZB_TESTCOMP_A_SO
                     " TestA\n"  // mixed case, unquoted: taken
                     "factory {" +
                     b +
                     "} " ZB_TESTCOMP_B_SO
                     " braced\n"  // braces: ignored
                     "factory " +
                     r +
                     " /no/such/library.so missing\n"  // missing file: ignored
                     "factory " +
                     b +
                     " " ZB_TESTCOMP_B_SO
                     " five tokens here\n"  // five tokens: ignored
                     "factory " +
                     b +
                     " " ZB_TESTCOMP_B_SO
                     " # three left\n"  // three tokens: ignored
                     "analog " +
                     Text(CATID_TestCategory) + " " + a + " \"in category\"\n";
  testsupport::WriteFileBytes(home.dir + "/qorlib.conf", text);
  ConfiguredLibrary lib(home.dir);
  lib->LoadConfig();
  TString<unsigned short> path;
  EXPECT_EQ(kOk, lib->GetDllPath(CLSID_TestA, &path));
  EXPECT_EQ(kErrNotFound, lib->GetDllPath(CLSID_TestB, &path));
  // Reading skips a library file that is missing, whereas AddFactory accepts such a path and
  // leaves the failure to the first creation.
  EXPECT_EQ(kErrNotFound, lib->GetDllPath(CLSID_TestRefuse, &path));
  int count = 0;
  EXPECT_EQ(kOk, lib->GetAnalogCount(CATID_TestCategory, &count));
  EXPECT_EQ(1, count);
}

// Each file registers a different class, so the class that is found tells which file was read.
TEST(QorConfigFile, SearchOrder) {
  testsupport::ScopedHome home;
  std::string only = home.dir + "/only.conf";
  testsupport::WriteFileBytes(only, "factory " + Text(CLSID_TestA) + " " ZB_TESTCOMP_A_SO " A\n");
  testsupport::WriteFileBytes(home.dir + "/qorlib.conf", "factory " + Text(CLSID_TestB) + " " ZB_TESTCOMP_B_SO " B\n");
  TString<unsigned short> path;

  {
    testsupport::ScopedEnv named("QOR_LIBRARY_PATH", only.c_str());  // a readable file: nothing else is read
    ConfiguredLibrary lib(home.dir, kRegisterIntoThisRegistry);
    lib->LoadConfig();
    EXPECT_EQ(kOk, lib->GetDllPath(CLSID_TestA, &path));
    EXPECT_EQ(kErrNotFound, lib->GetDllPath(CLSID_TestB, &path));
  }
  {
    // missing: the normal search runs
    testsupport::ScopedEnv named("QOR_LIBRARY_PATH", (home.dir + "/missing.conf").c_str());
    ConfiguredLibrary lib(home.dir, kRegisterIntoThisRegistry);
    lib->LoadConfig();
    EXPECT_EQ(kErrNotFound, lib->GetDllPath(CLSID_TestA, &path));
    EXPECT_EQ(kOk, lib->GetDllPath(CLSID_TestB, &path));
  }
}

TEST(QorConfigFile, FileWritableByOthersIsIgnored) {
  testsupport::ScopedHome home;
  std::string conf = home.dir + "/qorlib.conf";
  testsupport::WriteFileBytes(conf, "factory " + Text(CLSID_TestA) + " " ZB_TESTCOMP_A_SO " A\n");
  // Set by chmod after writing, because the umask could strip the write bits at creation. The same
  // line is accepted in the tests above, so only the mode explains the miss.
  chmod(conf.c_str(), 0666);
  ConfiguredLibrary lib(home.dir);
  lib->LoadConfig();
  TString<unsigned short> path;
  EXPECT_EQ(kErrNotFound, lib->GetDllPath(CLSID_TestA, &path));
}

// Two processes rewriting one file at once: the named mutex serialises them,
// so no line is lost.
TEST(QorConfigFile, TwoProcessesAddingAtOnceLoseNothing) {
  testsupport::ScopedHome home;
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    // Each child builds its own library after the fork, so the two share nothing but the file and
    // the named mutex.
    children[p] = fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      {
        ConfiguredLibrary lib(home.dir);
        // The numbers are 0 to 49 in one child and 100 to 149 in the other, so no line replaces
        // another and 100 must remain.
        for (uint32_t i = 0; i < 50; ++i)
          lib->AddFactory(true, Numbered(p * 100 + i), Wide("/opt/lib.so").Chars(), "n");
      }
      // Leaves without running destructors or exit handlers, so the child neither cleans up the
      // parent's home folder nor goes on with the test run. The block above ends first so that the
      // library is still released.
      _exit(0);
    }
  }
  for (pid_t c : children) {
    int status = 0;
    waitpid(c, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string text = testsupport::ReadFileBytes(home.dir + "/qorlib.conf");
  // The count would show duplicated lines, and the searches below show that each number is
  // present.
  int lines = 0;
  for (size_t at = 0; (at = text.find("factory ", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(100, lines);
  for (uint32_t i = 0; i < 50; ++i) {
    EXPECT_NE(std::string::npos, text.find(Text(Numbered(i))));
    EXPECT_NE(std::string::npos, text.find(Text(Numbered(100 + i))));
  }
}

}  // namespace
