/*
 * Runs RegisteredFiles against real files in a temporary media folder and a real preference
 * section. The fixture makes an unloaded registry; a test then calls Load, scans the folder and
 * compares record flags, or calls Close and reads the stored element back through prefs. File
 * times are set explicitly, so each result follows from the test and not from the clock.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <utime.h>

#include "ioworks/files/FileRegistry.h"
#include "ioworks/prefs/tests/PrefsTestSupport.h"

namespace prefstest {
namespace {

namespace fs = std::filesystem;

// 5 March 2002 09:07:03 UTC.
constexpr time_t kMarch2002 = 1015319223;

// Sets access and modification time alike, in whole seconds. ASSERT_EQ needs a function returning
// void, and on failure it leaves only this helper.
void SetTime(const std::string& path, time_t when) {
  utimbuf times{when, when};
  ASSERT_EQ(0, utime(path.c_str(), &times));
}

class FileRegistryTest : public PrefsTest {
 protected:
  void SetUp() override {
    // The base goes first, since home.dir and Open are used right after it.
    PrefsTest::SetUp();
    media = home.dir + "/media";
    fs::create_directory(media);
    prefs = Open("zimbrel/files");
    registry = new RegisteredFiles;
    registry->AddRef();
  }
  void TearDown() override {
    // Released before the base tears down, because the last Release of a loaded registry still
    // writes through its accessor. A test that releases it early sets the pointer to null.
    if (registry) registry->Release();
    PrefsTest::TearDown();
  }
  std::string MakeFile(const std::string& name, time_t when = kMarch2002) {
    std::string path = media + "/" + name;
    WriteFileBytes(path, "x");
    // Must follow the write, which would set the time to now.
    SetTime(path, when);
    return path;
  }
  int Scan() {
    // No flags: only the files directly in media are listed, no folders and nothing below them.
    FindFilesFlags flags = 0;
    return registry->Scan(Wide(media + "/*").Chars(), flags);
  }
  // The flags of the record of path; -1 when there is none.
  int FlagsOf(const std::string& path) {
    RegisteredFile* record = nullptr;
    return registry->Find(Wide(path).Chars(), &record) ? static_cast<int>(record->flags) : -1;
  }
  std::string media;
  IPrefs* prefs = nullptr;
  RegisteredFiles* registry = nullptr;
};

TEST_F(FileRegistryTest, TimeTextIsMonthFromZeroWithoutLeadingZeros) {
  std::string path = MakeFile("a.mp3");
  TString<unsigned short> text;
  ASSERT_TRUE(RegisteredFiles::TimeText(Wide(path).Chars(), text));
  EXPECT_EQ("2/5 2002 9:7:3", Narrow(text));
  EXPECT_FALSE(RegisteredFiles::TimeText(Wide(media + "/missing").Chars(), text));
}

TEST_F(FileRegistryTest, ScanFindsNewThenUnchangedThenModifiedFiles) {
  std::string a = MakeFile("a.mp3");
  ASSERT_EQ(0, registry->Load(prefs));
  EXPECT_EQ(1, Scan());
  // Not marked seen: Scan sets that bit only for records that were there before it met the path.
  EXPECT_EQ(static_cast<int>(kRegisteredNew | kRegisteredHasInfo), FlagsOf(a));
  EXPECT_EQ(1, Scan());
  EXPECT_EQ(static_cast<int>(kRegisteredSeen | kRegisteredUnchanged), FlagsOf(a));
  // One minute later the text goes from "2/5 2002 9:7:3" to "2/5 2002 9:8:3", so the check sees a
  // difference.
  SetTime(a, kMarch2002 + 60);
  EXPECT_EQ(1, Scan());
  EXPECT_EQ(static_cast<int>(kRegisteredSeen | kRegisteredModified), FlagsOf(a));

  // Find ignores case; Next walks the records once.
  std::string upper = a;
  // The last five characters are the file name, so the folder part keeps its case.
  upper.replace(upper.size() - 5, 5, "A.MP3");
  EXPECT_EQ(FlagsOf(a), FlagsOf(upper));
  RegisteredFile* record = nullptr;
  // Scan put the cursor back at 0, and the Find calls in between do not move it.
  ASSERT_TRUE(registry->Next(&record));
  EXPECT_EQ(a, Narrow(record->path));
  EXPECT_FALSE(registry->Next(&record));
  EXPECT_EQ(nullptr, record);
  EXPECT_FALSE(registry->GetAt(1, &record));
  EXPECT_TRUE(registry->GetAt(0, &record));
}

TEST_F(FileRegistryTest, CloseStoresTheListAndLoadMarksGoneFiles) {
  std::string a = MakeFile("a.mp3");
  std::string b = MakeFile("b.mp3");
  ASSERT_EQ(0, registry->Load(prefs));
  EXPECT_EQ(2, Scan());
  EXPECT_TRUE(registry->Close());
  IXmlElement* stored = nullptr;
  ASSERT_EQ(0, prefs->GetXml(W(u"Registered_Files"), &stored));
  EXPECT_EQ(2, stored->CountChildrenNamed("File", kXmlElement));
  IXmlElement* file = stored->FindChildWithAttribute("File", "Path", Wide(a).Chars(), 0, kXmlElement);
  ASSERT_NE(nullptr, file);
  TString<unsigned short> time;
  EXPECT_EQ("2/5 2002 9:7:3", Narrow(file->GetAttribute(time, "TimeModified", nullptr, false)));
  EXPECT_NE(nullptr, file->FindChildNamed("FileType_Info", 0, kXmlElement));

  // It survives the preference file, and a deleted file shows as gone.
  ASSERT_EQ(0, prefs->Save());
  // The registry was closed above, so it holds no accessor over the restart; the next Load gets a
  // newly opened one.
  Restart();
  prefs = Open("zimbrel/files");
  fs::remove(b);
  // The deleted file still counts: Load keeps a record for it, though its element is dropped.
  EXPECT_EQ(2, registry->Load(prefs));
  EXPECT_EQ(static_cast<int>(kRegisteredUnchanged | kRegisteredHasInfo), FlagsOf(a));
  EXPECT_EQ(static_cast<int>(kRegisteredGone), FlagsOf(b));
  RegisteredFile* record = nullptr;
  ASSERT_TRUE(registry->Find(Wide(b).Chars(), &record));
  EXPECT_EQ(nullptr, record->info);
  registry->Close();
  ASSERT_EQ(0, prefs->GetXml(W(u"Registered_Files"), &stored));
  // Load removed the element from the working copy, and this Close carried that into the store.
  EXPECT_EQ(1, stored->CountChildrenNamed("File", kXmlElement));
  EXPECT_EQ(nullptr, stored->FindChildWithAttribute("File", "Path", Wide(b).Chars(), 0, kXmlElement));
}

TEST_F(FileRegistryTest, RemoveDropsStoredFilesButKeepsRecords) {
  std::string a = MakeFile("a.mp3");
  MakeFile("b.ogg");
  FindFilesFlags none = 0;
  EXPECT_EQ(0, registry->Scan(Wide(media + "/*").Chars(), none));  // not loaded: nothing happens
  ASSERT_EQ(0, registry->Load(prefs));
  ASSERT_EQ(2, Scan());
  // The answer is the count left after the one removal, 2 - 1 = 1.
  EXPECT_EQ(1, registry->Remove(Wide(media + "/*.mp3").Chars(), 0));  // one File left
  EXPECT_NE(-1, FlagsOf(a));
  registry->Close();
  IXmlElement* stored = nullptr;
  ASSERT_EQ(0, prefs->GetXml(W(u"Registered_Files"), &stored));
  EXPECT_EQ(1, stored->CountChildrenNamed("File", kXmlElement));
  // Starts non-null so that the check below proves the refused query cleared it.
  void* out = this;
  EXPECT_EQ(kErrUnknownType, registry->QueryInterface(IID_FileRegistry, &out, true, nullptr));
  EXPECT_EQ(nullptr, out);
}

TEST_F(FileRegistryTest, ReleaseClosesALoadedRegistry) {
  MakeFile("a.mp3");
  ASSERT_EQ(0, registry->Load(prefs));
  ASSERT_EQ(1, Scan());
  // This is the last reference, so the destructor calls Close; the test never does. The null keeps
  // TearDown from releasing again.
  registry->Release();
  registry = nullptr;
  IXmlElement* stored = nullptr;
  ASSERT_EQ(0, prefs->GetXml(W(u"Registered_Files"), &stored));
  EXPECT_EQ(1, stored->CountChildrenNamed("File", kXmlElement));
}

}  // namespace
}  // namespace prefstest
