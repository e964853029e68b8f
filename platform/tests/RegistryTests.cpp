// The file-backed registry store.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/File.h"
#include "platform/Registry.h"
#include "platform/Thread.h"
#include "platform/tests/PlatformTestHelpers.h"
#include "testsupport/TestSupport.h"

using namespace platform;
using platform_test::ReadWholeFile;
using testsupport::ScopedEnv;
using testsupport::ScopedTempDir;

namespace {

// Drives the registry store against a real file in a temporary folder and checks both its answers
// and the file itself: text, permissions and neighbours. The fixture points the store at that file
// through environment variables, and a test starts with neither the file nor its folder in place.
// Store calls are static and go by what the file holds at that moment. A test can therefore write
// the text by hand, change it from another process or read back what a Set wrote.
constexpr Hive kUser = Hive::CurrentUser;
constexpr Hive kClasses = Hive::ClassesRoot;

class RegistryTest : public testing::Test {
 protected:
  // The store folder is not made here: the first Set makes it, and a test that writes the file by
  // hand must make the folder first.
  std::string File() const { return m_temp / "store/registry.txt"; }

  // Must stay the first member, since both guards below use its path in their initializers.
  // Destruction runs the other way, so the variables are released before the folder goes.
  ScopedTempDir m_temp;
  ScopedEnv m_runtime{"XDG_RUNTIME_DIR", m_temp.dir.c_str()};
  ScopedEnv m_file{"ZB2_REGISTRY_FILE", (m_temp.dir + "/store/registry.txt").c_str()};
};

// The mask drops the file type bits: a regular file's mode 0100600 becomes 0600. A failed stat
// gives all ones, which no masked mode can equal, so a missing file fails the comparison.
unsigned ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : ~0u;
}

// Turns literals into strings so that a whole list, order included, can be compared at once.
std::vector<std::string> Names(std::initializer_list<const char*> names) {
  return std::vector<std::string>(names.begin(), names.end());
}

}  // namespace

TEST_F(RegistryTest, MissingFileIsAnEmptyStore) {
  // Reads that fail must not touch the output, so it starts with a recognizable text.
  std::string s = "untouched";
  EXPECT_FALSE(RegistryStore::GetString(kUser, "Software\\QOR", "sharedpath", &s));
  EXPECT_EQ(s, "untouched");
  EXPECT_FALSE(RegistryStore::KeyExists(kUser, "Software"));
  EXPECT_TRUE(RegistryStore::KeyExists(kUser, ""));  // the root of a hive
  // Starts with an entry to show that listing replaces the contents and does not append to them.
  std::vector<std::string> names{"x"};
  EXPECT_TRUE(RegistryStore::ListSubKeys(kUser, "", &names));
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(RegistryStore::DeleteValue(kUser, "Software", "x"));
  EXPECT_FALSE(RegistryStore::DeleteKey(kUser, "Software"));
  EXPECT_EQ(PathKind(File().c_str()), kPathMissing);  // reading makes nothing
}

TEST_F(RegistryTest, ValuesOfEveryTypeRoundTrip) {
  // Tabs, line breaks and percent signs have a meaning in the file, so they come back only if
  // escaped; the text %25 must return as three characters, not as one percent sign. The string
  // with the nul needs its length, 3 + 1 + 4 = 8, or it would end at the nul. The last literal is
  // split because e is a hex digit and would otherwise be taken into the escape \x9F.
  const std::string strings[] = {
      "/usr/lib/zimbrel2",
      "",
      "tab\there, new\nline, cr\r, percent %25 %",
      std::string("nul\0byte", 8),
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x9C\x93 \x7F \\back\\slash",
  };
  for (size_t i = 0; i < sizeof strings / sizeof strings[0]; ++i) {
    std::string name = "s" + std::to_string(i);
    ASSERT_TRUE(RegistryStore::SetString(kUser, "Software\\QOR", name.c_str(), strings[i]));
  }
  // Holds a zero, bytes on both sides of the 0x7F boundary and the file's own special characters.
  const std::vector<uint8_t> blob = {0, 1, 0x7F, 0x80, 0xFF, '\n', '\t', '%'};
  ASSERT_TRUE(RegistryStore::SetBinary(kUser, "Software\\QOR", "blob", blob));
  ASSERT_TRUE(RegistryStore::SetBinary(kUser, "Software\\QOR", "empty", {}));
  // The two ends of the 32-bit range.
  ASSERT_TRUE(RegistryStore::SetNumber(kUser, "Software\\QOR", "max", 0xFFFFFFFFu));
  ASSERT_TRUE(RegistryStore::SetNumber(kUser, "Software\\QOR", "zero", 0));
  // A null name means the key's default value; below it is read back under the empty name.
  ASSERT_TRUE(RegistryStore::SetString(kUser, "Software\\QOR", nullptr, "default"));

  for (size_t i = 0; i < sizeof strings / sizeof strings[0]; ++i) {
    std::string name = "s" + std::to_string(i), got;
    EXPECT_TRUE(RegistryStore::GetString(kUser, "Software\\QOR", name.c_str(), &got));
    EXPECT_EQ(got, strings[i]) << name;
  }
  // Starts non-empty, and still holds the blob when the empty value is read, so a read that
  // appends would show.
  std::vector<uint8_t> gotBlob{9};
  EXPECT_TRUE(RegistryStore::GetBinary(kUser, "Software\\QOR", "blob", &gotBlob));
  EXPECT_EQ(gotBlob, blob);
  EXPECT_TRUE(RegistryStore::GetBinary(kUser, "Software\\QOR", "empty", &gotBlob));
  EXPECT_TRUE(gotBlob.empty());
  uint32_t n = 1;
  EXPECT_TRUE(RegistryStore::GetNumber(kUser, "Software\\QOR", "max", &n));
  EXPECT_EQ(n, 0xFFFFFFFFu);
  EXPECT_TRUE(RegistryStore::GetNumber(kUser, "Software\\QOR", "zero", &n));
  EXPECT_EQ(n, 0u);
  std::string got;
  EXPECT_TRUE(RegistryStore::GetString(kUser, "Software\\QOR", "", &got));  // "" is the default
  EXPECT_EQ(got, "default");

  // A value is read as its own type only; a Set of another type replaces it.
  n = 5;
  EXPECT_FALSE(RegistryStore::GetNumber(kUser, "Software\\QOR", "s0", &n));
  EXPECT_EQ(n, 5u);
  EXPECT_FALSE(RegistryStore::GetString(kUser, "Software\\QOR", "max", &got));
  EXPECT_FALSE(RegistryStore::GetString(kUser, "Software\\QOR", "blob", &got));
  ASSERT_TRUE(RegistryStore::SetNumber(kUser, "Software\\QOR", "s0", 17));
  EXPECT_TRUE(RegistryStore::GetNumber(kUser, "Software\\QOR", "s0", &n));
  EXPECT_EQ(n, 17u);
  EXPECT_FALSE(RegistryStore::GetString(kUser, "Software\\QOR", "s0", &got));

  EXPECT_FALSE(RegistryStore::GetString(kClasses, "Software\\QOR", "s1", &got));  // hives apart
  // A null key is refused when writing, and a null output when reading, even though s1 exists.
  EXPECT_FALSE(RegistryStore::SetString(kUser, nullptr, "x", "y"));
  EXPECT_FALSE(RegistryStore::GetString(kUser, "Software\\QOR", "s1", nullptr));

  // Owner-only, and no temporary file left behind.
  EXPECT_EQ(ModeOf(File()), 0600u);
  EXPECT_EQ(ModeOf(m_temp / "store"), 0700u);
  std::vector<std::string> files;
  ListDirectory((m_temp / "store").c_str(), [&](const DirEntry& e) {
    files.push_back(e.name);
    return true;
  });
  EXPECT_EQ(files, Names({"registry.txt"}));
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheFirstSpelling) {
  ASSERT_TRUE(RegistryStore::SetString(kUser, "Software\\QOR", "SharedPath", "one"));
  std::string got;
  EXPECT_TRUE(RegistryStore::GetString(kUser, "SOFTWARE\\qor", "sharedpath", &got));
  EXPECT_EQ(got, "one");
  // Leading, doubled and trailing backslashes are ignored, so this names the same key as
  // Software\QOR.
  EXPECT_TRUE(RegistryStore::GetString(kUser, "\\software\\\\QOR\\", "SHAREDPATH", &got));
  // A different spelling updates the existing value. The list below therefore has one name,
  // spelled as it was first written.
  ASSERT_TRUE(RegistryStore::SetString(kUser, "software\\qor", "SHAREDPATH", "two"));
  EXPECT_TRUE(RegistryStore::GetString(kUser, "Software\\QOR", "SharedPath", &got));
  EXPECT_EQ(got, "two");

  std::vector<std::string> names;
  EXPECT_TRUE(RegistryStore::ListValues(kUser, "SOFTWARE\\QOR", &names));
  EXPECT_EQ(names, Names({"SharedPath"}));
  // The parent keys are spelled differently here too, yet the lists still give Software and QOR
  // from the first write.
  ASSERT_TRUE(RegistryStore::SetNumber(kUser, "SOFTWARE\\qor\\Sub", "n", 1));
  EXPECT_TRUE(RegistryStore::ListSubKeys(kUser, "", &names));
  EXPECT_EQ(names, Names({"Software"}));
  EXPECT_TRUE(RegistryStore::ListSubKeys(kUser, "software", &names));
  EXPECT_EQ(names, Names({"QOR"}));
}

TEST_F(RegistryTest, KeysListAndDelete) {
  // A and A\Alpha never get values of their own: they exist only because deeper keys do. The names
  // are written out of alphabetical order so that sorting shows in the lists.
  ASSERT_TRUE(RegistryStore::SetNumber(kUser, "A\\B\\C", "v", 1));
  ASSERT_TRUE(RegistryStore::SetNumber(kUser, "A\\beta", "w", 2));
  ASSERT_TRUE(RegistryStore::SetNumber(kUser, "A\\Alpha\\Deep", "x", 3));
  ASSERT_TRUE(RegistryStore::SetNumber(kUser, "A\\B", "second", 4));
  ASSERT_TRUE(RegistryStore::SetNumber(kUser, "A\\B", "first", 5));
  ASSERT_TRUE(RegistryStore::SetNumber(kUser, "A\\B", "second", 6));  // an update keeps its place

  // A\Bx must not be found by its shared beginning with A\B, nor B by being the last part of a
  // longer key.
  struct Case {
    const char* key;
    bool exists;
  } keys[] = {{"A", true},      {"a\\b", true},        {"A\\B\\C", true}, {"A\\Alpha", true},
              {"A\\Bx", false}, {"A\\B\\C\\D", false}, {"B", false}};
  for (const Case& k : keys) EXPECT_EQ(RegistryStore::KeyExists(kUser, k.key), k.exists) << k.key;

  std::vector<std::string> names;
  EXPECT_TRUE(RegistryStore::ListSubKeys(kUser, "A", &names));
  // Subkeys come sorted by name; in the order of writing they would be B, beta, Alpha. B appears
  // once, although it has both values and a subkey.
  EXPECT_EQ(names, Names({"Alpha", "B", "beta"}));
  EXPECT_TRUE(RegistryStore::ListValues(kUser, "A\\B", &names));
  // Values keep the order in which they were first written.
  EXPECT_EQ(names, Names({"second", "first"}));
  EXPECT_TRUE(RegistryStore::ListValues(kUser, "A\\Alpha", &names));  // a key without values
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(RegistryStore::ListSubKeys(kUser, "Missing", &names));
  EXPECT_FALSE(RegistryStore::ListValues(kUser, "Missing", &names));

  // The key outlives its last value.
  EXPECT_TRUE(RegistryStore::DeleteValue(kUser, "a\\b\\c", "V"));
  // The value has just been deleted under another spelling, so a second delete finds nothing and
  // answers false.
  EXPECT_FALSE(RegistryStore::DeleteValue(kUser, "A\\B\\C", "v"));
  EXPECT_TRUE(RegistryStore::KeyExists(kUser, "A\\B\\C"));
  EXPECT_TRUE(RegistryStore::ListValues(kUser, "A\\B\\C", &names));
  EXPECT_TRUE(names.empty());

  // A key goes with its subkeys; the key above stays, even when nothing else keeps it.
  EXPECT_TRUE(RegistryStore::DeleteKey(kUser, "A\\Alpha"));
  EXPECT_FALSE(RegistryStore::KeyExists(kUser, "A\\Alpha\\Deep"));
  EXPECT_FALSE(RegistryStore::KeyExists(kUser, "A\\Alpha"));
  EXPECT_TRUE(RegistryStore::DeleteKey(kUser, "A\\B"));
  EXPECT_FALSE(RegistryStore::KeyExists(kUser, "A\\B\\C"));
  uint32_t n = 0;
  EXPECT_FALSE(RegistryStore::GetNumber(kUser, "A\\B", "first", &n));
  EXPECT_TRUE(RegistryStore::DeleteKey(kUser, "A\\beta"));
  EXPECT_TRUE(RegistryStore::KeyExists(kUser, "A"));
  EXPECT_TRUE(RegistryStore::ListSubKeys(kUser, "A", &names));
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(RegistryStore::DeleteKey(kUser, "A\\B"));
  // The root of a hive exists without any records, but it cannot be deleted.
  EXPECT_FALSE(RegistryStore::DeleteKey(kUser, ""));
  EXPECT_FALSE(RegistryStore::DeleteKey(kClasses, "A"));
}

TEST_F(RegistryTest, ReadsTheFileAfreshAndKeepsLinesItCannotRead) {
  // Each line fails for its own reason: no fields, an unknown hive, a letter after the digits, a
  // number one above 4294967295, an odd count of hex digits, a bad escape, a cut escape, a missing
  // field, a key record with a name, and an unknown type.
  const std::string unreadable[] = {
      "garbage",
      "HKXX\tSoftware\tstr\tname\tdata",
      "HKCU\tSoftware\tnum\tn\t12x",
      "HKCU\tSoftware\tnum\tn\t4294967296",
      "HKCU\tSoftware\tbin\tb\tabc",
      "HKCU\tSoftware\tstr\ts\tbad%zz",
      "HKCU\tSoftware\tstr\ts\tcut%4",
      "HKCU\tSoftware\tstr\tfour fields",
      "HKCU\tSoftware\tkey\tname\t",
      "HKCU\tSoftware\tfloat\tf\t1.5",
  };
  // The good line ends in CR LF, and its value must come back without the CR and with %09 turned
  // into a tab.
  std::string text = "# written by hand\n\nHKCU\tSoftware\\QOR\tstr\tsharedpath\t/opt/z%09b\r\n";
  for (const std::string& line : unreadable) text += line + "\n";
  text += "HKCR\tQOR\tnum\tcount\t12";  // the last line may lack its newline
  // Writing the file does not create its folder, so the folder comes first.
  ASSERT_TRUE(MakeDirectory((m_temp / "store").c_str(), 0700));
  ASSERT_TRUE(platform_test::WriteWholeFile(File(), text));

  std::string got;
  EXPECT_TRUE(RegistryStore::GetString(kUser, "Software\\QOR", "sharedpath", &got));
  EXPECT_EQ(got, "/opt/z\tb");
  uint32_t n = 0;
  EXPECT_TRUE(RegistryStore::GetNumber(kClasses, "QOR", "count", &n));
  EXPECT_EQ(n, 12u);
  // Neither damaged number may be read in part: 12x must not give 12, and 4294967296 must not wrap
  // to 0.
  EXPECT_FALSE(RegistryStore::GetNumber(kUser, "Software", "n", &n));

  // A change keeps both the readable values and the lines that did not read.
  ASSERT_TRUE(RegistryStore::SetNumber(kUser, "Software\\QOR", "added", 1));
  const std::string rewritten = ReadWholeFile(File());
  for (const std::string& line : unreadable) {
    // The line break is part of the search, so a line that gained characters at its end would not
    // match.
    EXPECT_NE(rewritten.find(line + "\n"), std::string::npos) << line;
  }
  EXPECT_TRUE(RegistryStore::GetString(kUser, "Software\\QOR", "sharedpath", &got));
  EXPECT_TRUE(RegistryStore::GetNumber(kClasses, "QOR", "count", &n));

  // Another writer's file replaces ours: the next read sees it.
  ASSERT_TRUE(platform_test::WriteWholeFile(File(), "HKCU\tSoftware\\QOR\tstr\tsharedpath\tnew\n"));
  EXPECT_TRUE(RegistryStore::GetString(kUser, "Software\\QOR", "sharedpath", &got));
  EXPECT_EQ(got, "new");
  // The value added earlier is gone with the old file, so nothing remembered in memory may be
  // merged back.
  EXPECT_FALSE(RegistryStore::GetNumber(kUser, "Software\\QOR", "added", &n));
}

// A line that does not read keeps every byte through any number of rewrites,
// a CR of its own before the line break included.
TEST_F(RegistryTest, UnreadableLinesSurviveRewritesByteForByte) {
  // These endings are easy to lose. If reading took CR LF as the line break and writing put back
  // only LF, each rewrite would cost one CR, and "garbage" with two of them would have none after
  // two rounds.
  const std::string kept[] = {"garbage\r\r", "HKCU\tSoftware\tfloat\tf\t1.5\r", "trailing tab\t"};
  std::string text;
  for (const std::string& line : kept) text += line + "\n";
  ASSERT_TRUE(MakeDirectory((m_temp / "store").c_str(), 0700));
  ASSERT_TRUE(platform_test::WriteWholeFile(File(), text));
  // The number changes every round, so each Set has something new to write, and repeating it
  // exposes losses that add up.
  for (uint32_t round = 0; round < 3; ++round) {
    ASSERT_TRUE(RegistryStore::SetNumber(kUser, "Software", "round", round));
    const std::string rewritten = ReadWholeFile(File());
    for (const std::string& line : kept) EXPECT_NE(rewritten.find(line + "\n"), std::string::npos) << round;
  }
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
  const int kEach = 20;
  // Two threads of this process and a child process, each writing values of its own.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ok = true;
    for (int i = 0; i < kEach; ++i) {
      // The write stands before "&& ok", so the remaining values are still written after a
      // failure.
      ok = RegistryStore::SetNumber(kUser, "Writers\\Child", ("v" + std::to_string(i)).c_str(),
                                    static_cast<uint32_t>(i)) &&
           ok;
    }
    // Ends the child without returning into the test runner, which would tear down the fixture and
    // delete the folder the parent still uses. It also skips flushing output buffers copied from
    // the parent.
    _exit(ok ? 0 : 1);
  }
  // Captures nothing, so it converts to a plain function pointer; kEach is a constant and needs no
  // capture.
  auto writer = [](void* arg) -> unsigned {
    const char* key = static_cast<const char*>(arg);
    unsigned failures = 0;
    for (int i = 0; i < kEach; ++i) {
      if (!RegistryStore::SetNumber(kUser, key, ("v" + std::to_string(i)).c_str(), static_cast<uint32_t>(i))) {
        ++failures;
      }
    }
    return failures;
  };
  // Writable arrays, because the thread argument is a plain void pointer. They must outlive both
  // joins.
  char key0[] = "Writers\\T0", key1[] = "Writers\\T1";
  // The threads start after the fork, because a forked child gets only the calling thread and
  // could inherit a lock that another thread held.
  auto t0 = Thread::Start(writer, key0);
  auto t1 = Thread::Start(writer, key1);
  ASSERT_TRUE(t0->Join());
  ASSERT_TRUE(t1->Join());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(t0->ExitCode(), 0u);
  EXPECT_EQ(t1->ExitCode(), 0u);

  for (const char* key : {"Writers\\T0", "Writers\\T1", "Writers\\Child"}) {
    std::vector<std::string> names;
    EXPECT_TRUE(RegistryStore::ListValues(kUser, key, &names));
    // The three writers share one file, so a read, change and write that overlapped another would
    // drop values. Each key must list all 20.
    EXPECT_EQ(names.size(), static_cast<size_t>(kEach)) << key;
  }
}

TEST_F(RegistryTest, DefaultFileLivesInTheApplicationDataFolder) {
  // Hides the fixture's setting for this test, so that the default path is used.
  ScopedEnv noFile("ZB2_REGISTRY_FILE", nullptr);
  ScopedEnv config("XDG_CONFIG_HOME", (m_temp.dir + "/cfg").c_str());
  const std::string expected = m_temp / "cfg/Team Zimbrel/registry.txt";
  EXPECT_EQ(RegistryStore::FilePath(), expected);
  ASSERT_TRUE(RegistryStore::SetString(kUser, "Software\\QOR", "sharedpath", "/x"));
  EXPECT_EQ(ModeOf(expected), 0600u);
  EXPECT_EQ(ModeOf(m_temp / "cfg/Team Zimbrel"), 0700u);
  // Not even the configuration folder existed before the Set, so it had to make both levels, each
  // open to the owner only.
  EXPECT_EQ(ModeOf(m_temp / "cfg"), 0700u);
}
