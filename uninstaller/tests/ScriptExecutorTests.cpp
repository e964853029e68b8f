// The second phase on fixture scripts in a fixture installation: what it deletes, removes, reverts
// and replaces, what it tells the user and answers; and the scripts it refuses, with nothing removed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "platform/Registry.h"
#include "uninstaller/ScriptExecutor.h"
#include "uninstaller/tests/UninstallerTestSupport.h"

namespace {

using platform::Hive;
using platform::RegistryStore;
using uninstallertest::BoxRecord;
using uninstallertest::FixtureInstall;
using uninstallertest::MakeScriptFolder;
using uninstallertest::ScriptBytes;

std::set<std::string> Lines(const std::string& text) {
  std::set<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start && text[start] != '#') lines.insert(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> Minus(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::vector<std::string> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

// Runs a script from the first phase's folder over the fixture.
int RunScript(const FixtureInstall& install, const std::string& script) {
  const ScriptFolder folder = MakeScriptFolder(ScriptBytes(install.WithRoot(script)));
  return RunUninstallScript(install.Places(), folder.script, folder.token);
}

const char kTeamKey[] = "Software\\Team Zimbrel\\Zimbrel2";
const char kAssociationKey[] = "Software\\Classes\\zb2.mp3";
const char kTypeKey[] = "Software\\Classes\\.mp3";

// The store as an install leaves it: a value and a key the package made, a value it changed (the
// old one saved in OrvaneUIPrev), and what belongs to others.
void FillStore() {
  ASSERT_TRUE(RegistryStore::SetString(Hive::CurrentUser, kTeamKey, "Skin", "orange"));
  ASSERT_TRUE(RegistryStore::SetNumber(Hive::CurrentUser, kTeamKey, "Volume", 40000));
  ASSERT_TRUE(RegistryStore::SetString(Hive::CurrentUser, kAssociationKey, "", "Zimbrel2 MPEG audio"));
  ASSERT_TRUE(RegistryStore::SetString(Hive::CurrentUser, (std::string(kAssociationKey) + "\\shell\\open").c_str(),
                                       "", "zimbrel2 \"%1\""));
  ASSERT_TRUE(RegistryStore::SetString(Hive::CurrentUser, kTypeKey, "", "zb2.mp3"));
  ASSERT_TRUE(RegistryStore::SetString(Hive::CurrentUser, (std::string(kTypeKey) + "\\OrvaneUIPrev").c_str(), "",
                                       "other.mp3"));
  ASSERT_TRUE(RegistryStore::SetBinary(Hive::CurrentUser, kTypeKey, "Flags", {1, 2, 3}));
  ASSERT_TRUE(RegistryStore::SetBinary(Hive::CurrentUser, (std::string(kTypeKey) + "\\OrvaneUIPrev").c_str(), "Flags",
                                       {9, 8}));
  ASSERT_TRUE(RegistryStore::SetString(Hive::ClassesRoot, ".ogg", "", "someone else's"));
}

}  // namespace

// A whole script: files deleted, folders removed inner first after everything else, values and
// keys deleted, changed values put back with their types and the saved copies gone, the script's
// folder gone, the working copy made the log, and the box says so.
TEST(ScriptExecutor, TheSecondPhaseRemovesWhatItsScriptNames) {
  FixtureInstall install;
  for (const char* f : {"zimbrel2", "orvane/qor.so", "orvane/zml.so", "lang/english.xml", "lang/help/index.html"})
    install.AddFile(f);
  install.AddFile("mine.txt", "the user's own");
  install.AddFile("OrvaneUnInstall.xml", "the old log");
  install.AddFile("NewOrvaneUI.xml", "the new log");
  FillStore();
  const std::set<std::string> before = Lines(install.Store());

  EXPECT_EQ(0, RunScript(install,
                   "del \"@ROOT@/zimbrel2\"\n"
                   "del \"@ROOT@/orvane/qor.so\"\n"
                   "del \"@ROOT@/orvane/zml.so\"\n"
                   "regdelete HKCU \"Software\\Team Zimbrel\\Zimbrel2\" \"Volume\"\n"
                   "regdelete HKEY_CURRENT_USER \"Software\\Classes\\zb2.mp3\" \"\"\n"
                   "regrevert HKCU \"Software\\Classes\\.mp3\" \"\"\n"
                   "regrevert HKCU \"Software\\Classes\\.mp3\" \"Flags\"\n"
                   "rd \"@ROOT@/lang/help\"\n"
                   "del \"@ROOT@/lang/english.xml\"\n"
                   "del \"@ROOT@/lang/help/index.html\"\n"
                   "rd \"@ROOT@/lang\"\n"
                   "rd \"@ROOT@/orvane\"\n"));

  EXPECT_EQ((std::vector<std::string>{"OrvaneUnInstall.xml", "mine.txt"}), FixtureInstall::Tree(install.Root()));
  EXPECT_EQ("the new log", testsupport::ReadFileBytes(install.Path("OrvaneUnInstall.xml")));
  EXPECT_TRUE(install.TempEntries().empty()) << "the script, its token and its folder are gone";
  EXPECT_EQ(BoxRecord("Complete", "Uninstall successful."), install.Boxes());

  // The store's difference, line by line.
  const std::set<std::string> after = Lines(install.Store());
  EXPECT_EQ((std::vector<std::string>{
                "HKCU\tSoftware\\Classes\\.mp3\tbin\tFlags\t010203",
                "HKCU\tSoftware\\Classes\\.mp3\tstr\t\tzb2.mp3",
                "HKCU\tSoftware\\Classes\\.mp3\\OrvaneUIPrev\tbin\tFlags\t0908",
                "HKCU\tSoftware\\Classes\\.mp3\\OrvaneUIPrev\tstr\t\tother.mp3",
                "HKCU\tSoftware\\Classes\\zb2.mp3\tstr\t\tZimbrel2 MPEG audio",
                "HKCU\tSoftware\\Classes\\zb2.mp3\\shell\\open\tstr\t\tzimbrel2 \"%251\"",
                "HKCU\tSoftware\\Team Zimbrel\\Zimbrel2\tnum\tVolume\t40000",
            }),
            Minus(before, after));
  EXPECT_EQ((std::vector<std::string>{
                "HKCU\tSoftware\\Classes\\.mp3\tbin\tFlags\t0908",
                "HKCU\tSoftware\\Classes\\.mp3\tstr\t\tother.mp3",
            }),
            Minus(after, before));
}

// Every step is tried; one that fails leaves what it could not remove, the others go on, and the box
// counts the failures. Something already gone counts as removed.
TEST(ScriptExecutor, FailuresAreCountedNotHidden) {
  FixtureInstall install;
  install.AddFile("a/b/c.txt");
  install.AddFile("d.txt");
  const std::string outside = install.Root() + "/../outside";
  std::filesystem::create_directories(outside);
  testsupport::WriteFileBytes(outside + "/secret.txt", "secret");
  ASSERT_EQ(0, symlink("../outside", install.Path("link").c_str()));
  ASSERT_TRUE(RegistryStore::SetString(Hive::CurrentUser, "Software\\Kept", "v", "1"));

  EXPECT_EQ(1, RunScript(install,
                   "del \"@ROOT@/gone.txt\"\n"                    // already gone: removed
                   "del \"@ROOT@/a/b/c.txt\"\n"
                   "del \"@ROOT@/link/secret.txt\"\n"             // a link out of the installation: fails
                   "regrevert HKCU \"Software\\Kept\" \"v\"\n"    // nothing saved to put back: fails
                   "regdelete HKLM \"Software\\Kept\" \"v\"\n"    // no such hive in the store: fails
                   "regdelete HKCU \"Software\\Gone\" \"\"\n"     // already gone: removed
                   "rd \"@ROOT@/a\"\n"                            // still holds b when its turn comes: fails
                   "rd \"@ROOT@/a/b\"\n"
                   "del \"@ROOT@/d.txt\"\n"));
  EXPECT_EQ((std::vector<std::string>{"a/", "link"}), FixtureInstall::Tree(install.Root()));
  EXPECT_EQ("secret", testsupport::ReadFileBytes(outside + "/secret.txt"));
  std::string kept;
  EXPECT_TRUE(RegistryStore::GetString(Hive::CurrentUser, "Software\\Kept", "v", &kept));
  EXPECT_EQ(BoxRecord("Error!", "Uninstall incomplete: 4 of 10 steps failed."), install.Boxes());
  EXPECT_TRUE(install.TempEntries().empty());
}

// A script that names anything outside the installation, or whose words the writer would never
// write, is refused before anything runs: nothing is removed, nobody is told it succeeded.
TEST(ScriptExecutor, ScriptsThatReachOutsideOrBreakTheirWordsAreRefusedWhole) {
  const char* const kBadLines[] = {
      "del \"@ROOT@/../outside/secret.txt\"\n",
      "del \"/etc/hostname\"\n",
      "del \"@ROOT@\"\n",
      "rd \"@ROOT@\"\n",
      "del \"@ROOT@/./keep.txt\"\n",
      "del \"@ROOT@//keep.txt\"\n",
      "del \"install/keep.txt\"\n",
      "del \"@ROOT@x/keep.txt\"\n",
      "rd \"@ROOT@/../outside\"\n",
      "del \"@ROOT@/keep.txt\" \"@ROOT@/b\"c\"\n",
      "del \"@ROOT@/keep\ntxt\"\n",
      "del \"@ROOT@/keep.txt\n",
  };
  for (const char* bad : kBadLines) {
    SCOPED_TRACE(bad);
    FixtureInstall install;
    install.AddFile("keep.txt");
    install.AddFile("also.txt");
    install.AddFile("NewOrvaneUI.xml", "new");
    install.AddFile("OrvaneUnInstall.xml", "old");
    const std::string outside = install.Root() + "/../outside";
    std::filesystem::create_directories(outside);
    testsupport::WriteFileBytes(outside + "/secret.txt", "secret");
    ASSERT_TRUE(RegistryStore::SetString(Hive::CurrentUser, "Software\\Kept", "v", "1"));
    const std::string store = install.Store();
    const auto tree = FixtureInstall::Tree(install.Root());

    EXPECT_EQ(1, RunScript(install, std::string("del \"@ROOT@/also.txt\"\nregdelete HKCU \"Software\\Kept\" \"\"\n") + bad));
    EXPECT_EQ(tree, FixtureInstall::Tree(install.Root()));
    EXPECT_EQ("secret", testsupport::ReadFileBytes(outside + "/secret.txt"));
    EXPECT_EQ("old", testsupport::ReadFileBytes(install.Path("OrvaneUnInstall.xml")));
    EXPECT_EQ(store, install.Store());
    EXPECT_EQ("", install.Boxes());
  }
}

// Only a script in a folder the first phase made, holding the token the second phase was given, is
// read; any other is left where it is, untouched, and nothing of the installation changes.
TEST(ScriptExecutor, OnlyTheFirstPhasesScriptIsRead) {
  struct Case {
    const char* name;
    std::function<std::pair<std::string, std::string>(const ScriptFolder&)> spoil;  // script path, token
  } cases[] = {
      {"the token differs", [](const ScriptFolder& f) { return std::make_pair(f.script, std::string(32, '0')); }},
      {"no token given", [](const ScriptFolder& f) { return std::make_pair(f.script, std::string()); }},
      {"the folder others may enter",
       [](const ScriptFolder& f) {
         chmod(f.folder.c_str(), 0755);
         return std::make_pair(f.script, f.token);
       }},
      {"the folder a link to it",
       [](const ScriptFolder& f) {
         const std::string link = f.folder + "-link";
         EXPECT_EQ(0, symlink(f.folder.c_str(), link.c_str()));
         return std::make_pair(link + "/UIActions.txt", f.token);
       }},
      {"the script a link",
       [](const ScriptFolder& f) {
         std::filesystem::rename(f.script, f.folder + "/../elsewhere.txt");
         EXPECT_EQ(0, symlink("../elsewhere.txt", f.script.c_str()));
         return std::make_pair(f.script, f.token);
       }},
      {"the token a link",
       [](const ScriptFolder& f) {
         testsupport::WriteFileBytes(f.folder + "/../token", f.token);
         std::filesystem::remove(f.folder + "/token");
         EXPECT_EQ(0, symlink("../token", (f.folder + "/token").c_str()));
         return std::make_pair(f.script, f.token);
       }},
      {"another name",
       [](const ScriptFolder& f) {
         std::filesystem::rename(f.script, f.folder + "/other.txt");
         return std::make_pair(f.folder + "/other.txt", f.token);
       }},
      {"a relative path", [](const ScriptFolder& f) { return std::make_pair(std::string("UIActions.txt"), f.token); }},
      {"no script", [](const ScriptFolder& f) { return std::make_pair(f.folder + "/missing/UIActions.txt", f.token); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureInstall install;
    install.AddFile("keep.txt");
    const ScriptFolder folder = MakeScriptFolder(ScriptBytes(install.WithRoot("del \"@ROOT@/keep.txt\"\n")));
    const auto [script, token] = c.spoil(folder);
    const auto temp = install.TempEntries();
    EXPECT_EQ(1, RunUninstallScript(install.Places(), script, token));
    EXPECT_TRUE(install.Exists("keep.txt"));
    EXPECT_EQ(temp, install.TempEntries());
    EXPECT_EQ("", install.Boxes());
  }
}
