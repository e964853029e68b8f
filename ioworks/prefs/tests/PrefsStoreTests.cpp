#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ioworks/prefs/tests/PrefsTestSupport.h"

namespace prefstest {
namespace {

namespace fs = std::filesystem;

fs::perms Mode(const std::string& path) { return fs::status(path).permissions() & fs::perms::all; }

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

TEST(PrefsSettingsPath, ProgramNameIsTheExecutableUpToItsFirstDot) {
  struct Case {
    const char* executable;
    const char* path;
  } cases[] = {
      {"/opt/zb/player.main.exe", "/base/Team Zimbrel/player/settings.xml"},
      {"/opt/zb/zimbrel2", "/base/Team Zimbrel/zimbrel2/settings.xml"},
      {"C:\\Programs\\prog.exe", "/base/Team Zimbrel/prog/settings.xml"},
      {"", "/base/Team Zimbrel/globprefs.xml"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.path, Narrow(PreferenceSystem::MakeSettingsPath(Wide("/base"), Wide(c.executable)))) << c.executable;
}

TEST_F(PrefsTest, FirstRunMakesOwnerOnlyFolderAndEmptyFile) {
  Restart();
  EXPECT_EQ(Settings(), Narrow(store->GetSettingsPath()));
  ASSERT_TRUE(fs::is_directory(Folder()));
  EXPECT_EQ(fs::perms::owner_all, Mode(Folder()));
  EXPECT_EQ(fs::perms::owner_all, Mode(home.dir + "/config/Team Zimbrel"));
  ASSERT_TRUE(fs::exists(Settings()));
  EXPECT_EQ("", ReadFileBytes(Settings()));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, Mode(Settings()));
  EXPECT_TRUE(HasLine(Lines(), "1:Successfully loaded preferences from file (" + Settings() + ")."));

  // The empty file gives an empty `prefs`, so sections can be made.
  EXPECT_EQ(nullptr, store->FindSection(W(u"zimbrel/gui"), false));
  IXmlElement* inner = store->FindSection(W(u"zimbrel/gui"), true);
  ASSERT_NE(nullptr, inner);
  EXPECT_EQ(inner, store->FindSection(W(u"ZIMBREL/Gui"), false));
  EXPECT_EQ(inner, store->FindSection(W(u"zimbrel//gui/"), false));
  EXPECT_EQ(nullptr, store->FindSection(W(u""), true));
  EXPECT_EQ(nullptr, store->FindSection(nullptr, true));
}

TEST_F(PrefsTest, SecondSaveKeepsTheFirstAsBackup) {
  IPrefs* a = Open("zimbrel");
  ASSERT_EQ(0, a->SetLong(W(u"volume"), 1));
  ASSERT_EQ(0, a->Save());
  std::string first = ReadFileBytes(Settings());
  EXPECT_NE(std::string::npos, first.find("<item name=\"volume\">1</item>"));
  ASSERT_EQ(0, a->SetLong(W(u"volume"), 2));
  ASSERT_EQ(0, a->Save());
  EXPECT_EQ(first, ReadFileBytes(Backup()));
  EXPECT_NE(std::string::npos, ReadFileBytes(Settings()).find("<item name=\"volume\">2</item>"));
  EXPECT_FALSE(fs::exists(Settings() + ".tmp"));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, Mode(Settings()));
  EXPECT_TRUE(HasLine(Lines(), "1:Saved preferences to file ('" + Settings() + "')."));
}

TEST_F(PrefsTest, DestroyingTheStoreSavesWithoutMessages) {
  ASSERT_EQ(0, Open("zimbrel")->SetStringW(W(u"skin"), Wide("default")));
  size_t before = Lines().size();
  accessors.clear();
  store.reset();
  EXPECT_EQ(before, Lines().size());
  EXPECT_NE(std::string::npos, ReadFileBytes(Settings()).find("<item name=\"skin\">default</item>"));
  TString<unsigned short> skin;
  Restart();
  EXPECT_EQ(0, Open("zimbrel")->GetStringW(W(u"skin"), skin));
  EXPECT_EQ("default", Narrow(skin));
}

// A process stopped at any point of a save, or a damaged file, loses nothing
// that the previous save wrote.
TEST_F(PrefsTest, InterruptedSaveOrDamagedFileFallsBackToBackup) {
  {
    IPrefs* a = Open("zimbrel");
    ASSERT_EQ(0, a->SetLong(W(u"volume"), 7));
  }
  Restart();  // the first save
  std::string good = ReadFileBytes(Settings());
  ASSERT_NE(std::string::npos, good.find("volume"));

  struct Case {
    const char* name;
    bool settingsExists;
    std::string settings;
    bool warned;  // settings.xml did not parse
  } cases[] = {
      {"killed between the two renames", false, "", false},
      {"killed while writing (empty file)", true, "", false},
      {"truncated file", true, good.substr(0, good.size() / 2), true},
      {"not XML at all", true, "<prefs><section name=\"x\"></prefs>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    accessors.clear();
    store.reset();
    fs::remove(Settings());
    WriteFileBytes(Backup(), good);
    WriteFileBytes(Settings() + ".tmp", good.substr(0, 10));  // a stray half-written file
    if (c.settingsExists) WriteFileBytes(Settings(), c.settings);
    size_t before = Lines().size();
    Restart();
    std::vector<std::string> lines = Lines();
    lines.erase(lines.begin(), lines.begin() + static_cast<long>(before));
    EXPECT_EQ(c.warned, HasLine(lines, "6:Unable to load preferences file (" + Settings() + ") - not valid XML."));
    EXPECT_TRUE(HasLine(lines, "1:Successfully loaded preferences from file (" + Backup() + ")."));
    int32_t volume = 0;
    IPrefs* a = Accessor();
    ASSERT_EQ(0, a->OpenSection(W(u"zimbrel"), false));
    EXPECT_EQ(0, a->GetLong(W(u"volume"), volume));
    EXPECT_EQ(7, volume);
    // The next save puts a good settings.xml back and clears the stray file.
    ASSERT_EQ(0, a->Save());
    EXPECT_EQ(good, ReadFileBytes(Settings()));
    EXPECT_FALSE(fs::exists(Settings() + ".tmp"));
  }
}

TEST_F(PrefsTest, UnreadableFileAndBackupAreLeftAlone) {
  Restart();
  accessors.clear();
  store.reset();
  WriteFileBytes(Settings(), "<prefs>");
  WriteFileBytes(Backup(), "not xml <<");
  Restart();
  EXPECT_TRUE(HasLine(Lines(), "6:Unable to load preferences file (" + Settings() + ") - not valid XML."));
  EXPECT_TRUE(HasLine(Lines(), "6:Unable to load preferences file (" + Backup() + ") - not valid XML."));
  EXPECT_EQ(nullptr, store->Document());
  IPrefs* a = Accessor();
  EXPECT_EQ(Code(kPrefsErrInvalidSection), a->OpenSection(W(u"zimbrel"), true));
  EXPECT_EQ(kErrNotInitialized, a->Save());
  accessors.clear();
  store.reset();  // its final save writes nothing either
  EXPECT_EQ("<prefs>", ReadFileBytes(Settings()));
  EXPECT_EQ("not xml <<", ReadFileBytes(Backup()));
}

TEST_F(PrefsTest, SaveThatCannotWriteAnswersAndKeepsTheOldFiles) {
  IPrefs* a = Open("zimbrel");
  ASSERT_EQ(0, a->Save());
  std::string saved = ReadFileBytes(Settings());
  // A folder where the temporary file would go makes the write fail.
  fs::create_directory(Settings() + ".tmp");
  fs::create_directory(Settings() + ".tmp/x");
  EXPECT_EQ(kErrDiskFull, a->Save());
  EXPECT_TRUE(HasLine(Lines(), "6:Unable to save preferences to file ('" + Settings() + "')."));
  EXPECT_EQ(saved, ReadFileBytes(Settings()));
  fs::remove_all(Settings() + ".tmp");
}

// Accessors on several threads share the one document; with the store's lock
// around every operation none of their items is lost, and saves in between
// see whole documents.
TEST_F(PrefsTest, AccessorsOnThreadsShareTheDocument) {
  Restart();
  constexpr int kThreads = 4, kItems = 50;
  std::vector<IPrefs*> own;
  for (int t = 0; t < kThreads; ++t) own.push_back(Open("shared"));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kItems; ++i) {
        std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
        own[t]->SetLong(Wide(name).Chars(), i);
        if (i % 10 == 0) own[t]->Save();
      }
    });
  }
  for (std::thread& th : threads) th.join();
  Restart();
  IPrefs* a = Open("shared");
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kItems; ++i) {
      int32_t v = -1;
      std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
      ASSERT_EQ(0, a->GetLong(Wide(name).Chars(), v)) << name;
      EXPECT_EQ(i, v);
    }
  }
}

}  // namespace
}  // namespace prefstest
