#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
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

// The files of the settings folder as a process stopped at some point leaves
// them: bytes and modification times.
struct FolderFile {
  std::string bytes;
  fs::file_time_type time;
};
using FolderState = std::map<std::string, FolderFile>;

FolderState Snapshot(const std::string& folder) {
  FolderState state;
  for (const auto& entry : fs::directory_iterator(folder))
    state[entry.path().filename().string()] = {ReadFileBytes(entry.path().string()), entry.last_write_time()};
  return state;
}

void Restore(const std::string& folder, const FolderState& state) {
  for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
  for (const auto& [name, file] : state) {
    WriteFileBytes(folder + "/" + name, file.bytes);
    fs::last_write_time(folder + "/" + name, file.time);
  }
}

// A damaged settings.xml, then a save stopped at any of its steps (a kill
// between the two renames among them): the next load still has every
// setting saved before, and the damaged file is set aside, never put over the
// backup the state was read from.
TEST_F(PrefsTest, DamagedFileThenAStoppedSaveLosesNothing) {
  {
    IPrefs* a = Open("zimbrel");
    ASSERT_EQ(0, a->SetLong(W(u"volume"), 7));
    ASSERT_EQ(0, a->SetStringW(W(u"skin"), Wide("blue")));
    ASSERT_EQ(0, a->Save());
    ASSERT_EQ(0, a->Save());  // settings.xml and its backup both hold them
  }
  accessors.clear();
  store.reset();
  const std::string damaged = "<prefs><section name=\"zimbrel\">";
  WriteFileBytes(Settings(), damaged);
  Restart();
  {
    IPrefs* a = Open("zimbrel");
    int32_t volume = 0;
    ASSERT_EQ(0, a->GetLong(W(u"volume"), volume));
    ASSERT_EQ(7, volume);  // from the backup
    ASSERT_EQ(0, a->SetLong(W(u"volume"), 8));
  }
  struct Stop {
    PreferenceSystem::SaveStep step;
    FolderState files;
  };
  struct Recorder {
    std::string folder;
    std::vector<Stop> stops;
  } recorder{Folder(), {}};
  // The folder as it was before the save: the first state a kill could leave.
  const FolderState before = Snapshot(Folder());
  PreferenceSystem::SetSaveStepHook(
      [](PreferenceSystem::SaveStep step, void* context) {
        Recorder& r = *static_cast<Recorder*>(context);
        r.stops.push_back({step, Snapshot(r.folder)});
      },
      &recorder);
  const int saved = Accessor()->Save();
  PreferenceSystem::SetSaveStepHook(nullptr, nullptr);
  ASSERT_EQ(0, saved);
  using Step = PreferenceSystem::SaveStep;
  // The state was read from the backup, not the temporary file: the save
  // has nothing to put in place first.
  const std::vector<Step> steps = {Step::kEarlierTemporaryRemoved, Step::kTemporaryCreated, Step::kTemporaryFilled,
                                   Step::kTemporaryWritten,        Step::kOldFileMoved,      Step::kDone};
  ASSERT_EQ(steps.size(), recorder.stops.size());
  for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i], recorder.stops[i].step);
  const FolderState& moved = recorder.stops[4].files;
  EXPECT_EQ(1u, moved.count("settings.xml.damaged"));
  EXPECT_EQ(0u, moved.count("settings.xml"));
  EXPECT_EQ(damaged, ReadFileBytes(Settings() + ".damaged"));
  EXPECT_NE(std::string::npos, ReadFileBytes(Backup()).find("<item name=\"volume\">7</item>"));

  // Every state a kill could leave, the folder as it was before the save
  // first: the backup's settings or the new ones, never none.
  recorder.stops.insert(recorder.stops.begin(), Stop{Step::kEarlierTemporaryRemoved, before});
  for (size_t i = 0; i < recorder.stops.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "stopped before step " << i);
    // Once the new file is complete it is what loads.
    const int expected = i == 0 || recorder.stops[i].step < Step::kTemporaryFilled ? 7 : 8;
    accessors.clear();
    store.reset();
    Restore(Folder(), recorder.stops[i].files);
    Restart();
    IPrefs* a = Accessor();
    ASSERT_EQ(0, a->OpenSection(W(u"zimbrel"), false));
    int32_t volume = 0;
    TString<unsigned short> skin;
    ASSERT_EQ(0, a->GetLong(W(u"volume"), volume));
    EXPECT_EQ(expected, volume);
    ASSERT_EQ(0, a->GetStringW(W(u"skin"), skin));
    EXPECT_EQ("blue", Narrow(skin));
    // And the save after it loses nothing either.
    ASSERT_EQ(0, a->Save());
    Restart();
    a = Accessor();
    ASSERT_EQ(0, a->OpenSection(W(u"zimbrel"), false));
    ASSERT_EQ(0, a->GetLong(W(u"volume"), volume));
    EXPECT_EQ(expected, volume);
  }
}

// A complete temporary file counts only when it is not older than
// settings.xml and its backup; an incomplete one never.
TEST_F(PrefsTest, TemporaryFileLoadsOnlyWhenCompleteAndNewest) {
  {
    IPrefs* a = Open("zimbrel");
    ASSERT_EQ(0, a->SetLong(W(u"volume"), 1));
    ASSERT_EQ(0, a->Save());
    ASSERT_EQ(0, a->SetLong(W(u"volume"), 2));
    ASSERT_EQ(0, a->Save());
  }
  accessors.clear();
  store.reset();
  const std::string current = ReadFileBytes(Settings());
  std::string newer = current;
  newer.replace(newer.find(">2<"), 3, ">3<");
  const auto now = fs::last_write_time(Settings());
  struct Case {
    const char* name;
    std::string temp;
    fs::file_time_type::duration age;  // of the temporary file against settings.xml
    int volume;
  } cases[] = {
      {"complete and newer", newer, std::chrono::seconds(-5), 3},
      {"complete, same time", newer, std::chrono::seconds(0), 3},
      {"complete but older", newer, std::chrono::seconds(5), 2},
      {"cut off", newer.substr(0, newer.size() - 20), std::chrono::seconds(-5), 2},
      {"no prefs element", "<other/>", std::chrono::seconds(-5), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    accessors.clear();
    store.reset();
    WriteFileBytes(Settings(), current);
    fs::last_write_time(Settings(), now);
    fs::last_write_time(Backup(), now - std::chrono::seconds(60));
    WriteFileBytes(Settings() + ".tmp", c.temp);
    fs::last_write_time(Settings() + ".tmp", now - c.age);
    Restart();
    IPrefs* a = Accessor();
    ASSERT_EQ(0, a->OpenSection(W(u"zimbrel"), false));
    int32_t volume = 0;
    ASSERT_EQ(0, a->GetLong(W(u"volume"), volume));
    EXPECT_EQ(c.volume, volume);
  }
}

// An item holding both words and an element (a hand-edited file): what the
// writer lays out around the element is not read back into the item's text,
// so the file stays the same from save to save and the words stay a list.
// Texts as a file may hold them, of a list's words with layout, line feeds and
// an element among them: every save gives the same words, and from the first
// save on the file no longer changes (a text's tabs and line breaks are written
// as references, so it gains no lines and keeps every character it holds).
TEST_F(PrefsTest, ItemsKeepTheirWordsAndTheFileItsBytesFromSaveToSave) {
  const struct {
    const char* item;
    std::vector<int32_t> numbers;
  } rows[] = {
      {"1 2<x/>", {1, 2}},
      {"1\t2\n3", {1, 2, 3}},
      {"\n 4 \n", {4}},
      {"5 6\n", {5, 6}},
  };
  for (const auto& row : rows) {
    Restart();
    accessors.clear();
    store.reset();
    WriteFileBytes(Settings(), std::string("<prefs><section name=\"s\"><item name=\"n\">") + row.item +
                                   "</item><item name=\"t\">a line\nand  another\n</item></section></prefs>");
    std::string saved;
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(testing::Message() << row.item << ", load " << round);
      Restart();
      IPrefs* a = Accessor();
      ASSERT_EQ(0, a->OpenSection(W(u"s"), false));
      TArray<int32_t> numbers;
      ASSERT_EQ(0, a->GetLongList(W(u"n"), numbers));
      EXPECT_EQ(row.numbers, std::vector<int32_t>(numbers.begin(), numbers.end()));
      // A text keeps the white space it holds inside (read trimmed at its ends).
      TString<char> text;
      ASSERT_EQ(0, a->GetStringA(W(u"t"), text));
      EXPECT_STREQ("a line\nand  another", text.Chars());
      ASSERT_EQ(0, a->Save());
      if (round > 0) {
        EXPECT_EQ(saved, ReadFileBytes(Settings()));
      }
      saved = ReadFileBytes(Settings());
    }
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
