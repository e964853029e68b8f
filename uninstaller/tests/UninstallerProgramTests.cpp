// The program zb2_uninstaller as a user's copy of it in an installation: a damaged copy says so and
// starts no second phase.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "framework/foundation/InstallerTrailer.h"
#include "testsupport/BoundSuite.h"
#include "testsupport/x11/ChildProcess.h"
#include "uninstaller/UninstallerMain.h"
#include "uninstaller/tests/UninstallerTestSupport.h"
#include "zb_test_paths.h"

namespace {

using uninstallertest::BoxRecord;
using uninstallertest::FixtureInstall;
using uninstallertest::MakeScriptFolder;
using uninstallertest::ScriptBytes;

class UninstallerProgram : public testsupport::BoundSuite {};

const char kOneFileLog[] =
    "<UninstallLog><packages><package ID=\"p\" name=\"P\"><file path=\"@ROOT@/keep.txt\"/></package></packages>"
    "<files/></UninstallLog>";

uint32_t ArchiveLength(const std::string& program) {
  uint32_t length = 0;
  std::memcpy(&length, program.data() + program.size() - kInstallerTrailerSize + 16, 4);
  return length;
}

// Places program's bytes in the installation as its uninstaller and runs it without an argument
// (the first phase), with no display; its exit status.
int RunFirstPhase(const FixtureInstall& install, const std::string& program) {
  const std::string path = install.Path("zb2_uninstaller");
  testsupport::WriteFileBytes(path, program);
  EXPECT_EQ(0, chmod(path.c_str(), 0755));
  testsupport::ScopedEnv noDisplay("DISPLAY", nullptr);
  testsupport::ChildProcess child;
  EXPECT_TRUE(child.Start({path}));
  return child.Wait(60000);
}

}  // namespace

// One flipped bit of the archive, a cut trailer, a length naming more than the file holds: the box
// "This file has been damaged and will not work!" ("Fatal Error..."), exit status 1, no script
// written and nothing of the installation touched. The whole program gets past the check (no box of
// that kind) and stops only at the missing display.
TEST_F(UninstallerProgram, ADamagedProgramSaysSoAndStartsNoSecondPhase) {
  const std::string program = testsupport::ReadFileBytes(ZB_UNINSTALLER_EXE);
  ASSERT_GT(program.size(), kInstallerTrailerSize);
  const uint32_t length = ArchiveLength(program);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, program.size());
  const struct Case {
    const char* name;
    std::string bytes;
    bool damaged;
  } cases[] = {
      {"whole", program, false},
      {"an archive byte flipped",
       [&] {
         std::string b = program;
         b[program.size() - kInstallerTrailerSize - length / 2] ^= 0x10;
         return b;
       }(),
       true},
      {"the trailer cut", program.substr(0, program.size() - 5), true},
      {"no trailer at all", program.substr(0, program.size() - kInstallerTrailerSize - length), true},
      {"a length past the file's start",
       [&] {
         std::string b = program;
         const uint32_t tooLong = static_cast<uint32_t>(program.size());
         std::memcpy(&b[program.size() - kInstallerTrailerSize + 16], &tooLong, 4);
         return b;
       }(),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureInstall install;
    install.AddFile("keep.txt");
    install.AddFile("OrvaneUnInstall.xml", install.WithRoot(kOneFileLog));
    const auto tree = FixtureInstall::Tree(install.Root());
    EXPECT_EQ(1, RunFirstPhase(install, c.bytes));
    EXPECT_EQ(c.damaged ? BoxRecord("Fatal Error...", "This file has been damaged and will not work!") : "",
              install.Boxes());
    std::vector<std::string> expected = tree;
    expected.push_back("zb2_uninstaller");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, FixtureInstall::Tree(install.Root()));
    EXPECT_TRUE(install.TempEntries().empty()) << "no script folder: no second phase";
  }
}

// A second phase that cannot start is not taken for one that ran: the user is told why, and the
// script and the working copy go again, so the log and the installation stay as they were.
TEST_F(UninstallerProgram, ASecondPhaseThatCannotStartIsToldAndLeavesNothingBehind) {
  FixtureInstall install;
  install.AddFile("keep.txt");
  install.AddFile("OrvaneUnInstall.xml", install.WithRoot(kOneFileLog));
  install.AddFile("NewOrvaneUI.xml", "the working copy");
  const InstallPlaces places = install.Places();
  const ScriptFolder script = MakeScriptFolder(ScriptBytes(install.WithRoot("del \"@ROOT@/keep.txt\"\n")));
  ASSERT_FALSE(install.TempEntries().empty());

  EXPECT_EQ(1,
            StartSecondPhase(places, {install.Path("missing/zb2_uninstaller"), script.script, script.token}, script));
  // The record of the box, its reason after the fixed text.
  std::string head = BoxRecord("Error!", "The uninstall could not be started: ");
  head.pop_back();
  const std::string boxes = install.Boxes();
  EXPECT_EQ(head, boxes.substr(0, head.size()));
  EXPECT_GT(boxes.size(), head.size() + 1) << "with the reason: " << boxes;
  EXPECT_TRUE(install.TempEntries().empty());
  EXPECT_FALSE(install.Exists("NewOrvaneUI.xml"));
  EXPECT_TRUE(install.Exists("keep.txt"));
  EXPECT_EQ(install.WithRoot(kOneFileLog), testsupport::ReadFileBytes(install.Path("OrvaneUnInstall.xml")));
}

// Where the first phase looks for the framework and its configuration: the installation's "orvane"
// folder when it holds the file, also when the root holds one too; else the root; else nowhere.
TEST_F(UninstallerProgram, TheFrameworkIsLookedForInOrvaneFirst) {
  const struct Case {
    std::vector<std::string> files;
    std::string expected;  // below the root; "-" for none
  } cases[] = {
      {{"orvane/qor.so", "qor.so"}, "/orvane"},
      {{"orvane/qor.so"}, "/orvane"},
      {{"qor.so"}, ""},
      {{"orvane/qorlib.conf", "orvane/zml.so"}, "-"},
      {{}, "-"},
  };
  for (const Case& c : cases) {
    FixtureInstall install;
    std::string listed;
    for (const std::string& f : c.files) {
      install.AddFile(f);
      listed += f + " ";
    }
    SCOPED_TRACE(listed);
    EXPECT_EQ(c.expected == "-" ? "" : install.Root() + c.expected, FolderHolding(install.Root(), "qor.so"));
  }
  EXPECT_EQ("", FolderHolding("", "qor.so")) << "no installation root: nowhere";
}
