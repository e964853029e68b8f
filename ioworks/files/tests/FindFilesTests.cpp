/*
 * Checks the file search, the directory test, the modified time and the text comparison against a
 * real directory tree on disk. The fixture builds that tree anew for each test, and its Find runs
 * one search with a fresh list, compares the answer with the list's count and hands the paths back
 * as narrow strings. Expected lists are sorted where order is not the point; the depth-first test
 * reads the order as it came.
 */
#include "ioworks/files/FindFiles.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

#include <sys/stat.h>

#include <fcntl.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using testsupport::Narrow;
using testsupport::Wide;

std::vector<std::string> Listed(const StringArrayW& list) {
  std::vector<std::string> out;
  for (const TStringW& path : list) out.push_back(Narrow(path));
  return out;
}

// Sorts by byte value, so capitals come before small letters and "/B.XML" stands before "/a.psd".
// Expected lists must be written in that order.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// root/pkg holds:
//   a.psd  B.XML  sub/c.xml  sub/deeper/d.txt  x.xml/e.bin  x.xml/f.XmL  empty/
class FindFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty root the tree would be built at "/pkg", outside the temporary directory. A
    // fatal failure here also keeps the test body from running.
    ASSERT_FALSE(m_root.empty());
    m_pkg = m_root + "/pkg";
    // create_directory makes one level only, so a parent must stand before its children; the empty
    // entry makes pkg itself.
    for (const char* dir : {"", "/sub", "/sub/deeper", "/x.xml", "/empty"}) fs::create_directory(m_pkg + dir);
    for (const char* file : {"/a.psd", "/B.XML", "/sub/c.xml", "/sub/deeper/d.txt", "/x.xml/e.bin", "/x.xml/f.XmL"})
      std::ofstream(m_pkg + file) << "x";
  }
  // Fits only searches that replace the list: with kFindAppend on a filled list, answer and count
  // would differ.
  std::vector<std::string> Find(const std::string& pattern, FindFilesFlags flags, int* answer = nullptr) {
    StringArrayW list;
    int n = FindFilesW(list, Wide(pattern).Chars(), flags);
    if (answer) *answer = n;
    EXPECT_EQ(n, list.Count()) << pattern;
    return Listed(list);
  }

  testsupport::ScopedTempDir m_temp;  // removed with everything below it
  // Must stay below m_temp: members are initialised in the order they are declared, and this one
  // reads m_temp.dir.
  const std::string m_root = m_temp.dir;
  std::string m_pkg;
};

TEST_F(FindFilesTest, ListsByFlagsAndNamePattern) {
  const std::string p = m_pkg;
  struct Case {
    std::string pattern;
    FindFilesFlags flags;
    std::vector<std::string> expected;
  } cases[] = {
      // A directory that ends with a separator gets no second one.
      {p + "//*",
       kFindRecurse,
       {p + "/B.XML", p + "/a.psd", p + "/sub/c.xml", p + "/sub/deeper/d.txt", p + "/x.xml/e.bin", p + "/x.xml/f.XmL"}},
      // Directories are entered whatever their names; names match without regard to case.
      {p + "/*.xml", kFindRecurse, {p + "/B.XML", p + "/sub/c.xml", p + "/x.xml/f.XmL"}},
      // A directory is listed only when its own name matches.
      {p + "/*.xml",
       kFindRecurse | kFindDirectories,
       {p + "/B.XML", p + "/sub/c.xml", p + "/x.xml", p + "/x.xml/f.XmL"}},
      {p + "/*",
       kFindRecurse | kFindDirectories | kFindNoFiles,
       {p + "/empty", p + "/sub", p + "/sub/deeper", p + "/x.xml"}},
      {p + "/*", 0, {p + "/B.XML", p + "/a.psd"}},
      {p + "/*", kFindNoFiles, {}},
      {p + "/?.psd", 0, {p + "/a.psd"}},
      // Both separators read; the paths built use "/".
      {m_root + "\\pkg\\sub\\*", kFindRecurse, {m_root + "\\pkg\\sub/c.xml", m_root + "\\pkg\\sub/deeper/d.txt"}},
      {p + "/empty/*", kFindRecurse, {}},
      {p + "/missing/*", kFindRecurse, {}},
  };
  for (const Case& c : cases) {
    // Find fills this inside the first check, so the check of the count has to follow it.
    int answer = -1;
    EXPECT_EQ(c.expected, Sorted(Find(c.pattern, c.flags, &answer))) << c.pattern << " flags " << int(c.flags);
    EXPECT_EQ(static_cast<int>(c.expected.size()), answer) << c.pattern;
  }

  StringArrayA narrow;
  EXPECT_EQ(3, FindFilesA(narrow, (p + "/*.xml").c_str(), kFindRecurse));
  std::vector<std::string> got;
  for (const TStringA& path : narrow) got.push_back(path.Chars());
  EXPECT_EQ((std::vector<std::string>{p + "/B.XML", p + "/sub/c.xml", p + "/x.xml/f.XmL"}), Sorted(got));
}

// A subdirectory's entries come where it is met, right before the directory
// itself: depth first.
TEST_F(FindFilesTest, RecursionIsDepthFirst) {
  std::vector<std::string> all = Find(m_pkg + "/*", kFindRecurse | kFindDirectories);
  ASSERT_EQ(10u, all.size());  // six files, four directories
  for (size_t i = 0; i < all.size(); ++i) {
    if (!fs::is_directory(all[i])) continue;
    // The entries under this directory must fill exactly the places right before it. For "/sub"
    // that is three: c.xml, deeper and deeper/d.txt; for "/empty" it is none. The "/" added to the
    // prefix keeps out the directory itself and siblings whose names merely begin alike.
    size_t below = 0;
    for (const std::string& other : all)
      if (other.compare(0, all[i].size() + 1, all[i] + "/") == 0) ++below;
    // Fatal because i - below is unsigned: with too few entries before the directory it would wrap
    // round to a huge index.
    ASSERT_GE(i, below) << all[i];
    for (size_t j = i - below; j < i; ++j)
      EXPECT_EQ(0, all[j].compare(0, all[i].size() + 1, all[i] + "/")) << all[j] << " before " << all[i];
  }
}

// Calls FindFilesW directly, since one list has to live through several searches.
TEST_F(FindFilesTest, AppendKeepsAndOtherwiseReplaces) {
  StringArrayW list;
  list.Append(W(u"stale"));
  EXPECT_EQ(1, FindFilesW(list, Wide(m_pkg + "/*.psd").Chars(), 0));
  EXPECT_EQ((std::vector<std::string>{m_pkg + "/a.psd"}), Listed(list));
  // The answer counts what this call found, 1, not the 2 entries now in the list. A path already
  // there is added again.
  EXPECT_EQ(1, FindFilesW(list, Wide(m_pkg + "/*.psd").Chars(), kFindAppend));
  EXPECT_EQ((std::vector<std::string>{m_pkg + "/a.psd", m_pkg + "/a.psd"}), Listed(list));
  EXPECT_EQ(0, FindFilesW(list, Wide(m_pkg + "/*.none").Chars(), 0));
  EXPECT_EQ(0, list.Count());  // a readable directory clears the list even when nothing matches
  list.Append(W(u"kept"));
  // The answer is 0 here as it is for a pattern without a match; only the list tells the two cases
  // apart.
  EXPECT_EQ(0, FindFilesW(list, Wide(m_pkg + "/missing/*").Chars(), 0));
  EXPECT_EQ(1, list.Count());  // an unreadable one leaves it alone
  EXPECT_EQ(0, FindFilesW(list, nullptr, 0));
}

TEST_F(FindFilesTest, PatternWithoutSeparatorListsTheCurrentDirectory) {
  fs::path previous = fs::current_path();
  // The current directory belongs to the whole process, so it is put back before the result is
  // compared. Find's own check is not fatal, so a mismatch there still reaches the restore.
  fs::current_path(m_pkg);
  std::vector<std::string> got = Find("*.psd", 0);
  fs::current_path(previous);
  EXPECT_EQ((std::vector<std::string>{"./a.psd"}), got);
}

TEST_F(FindFilesTest, LinksToFoldersAreListedButNeverEntered) {
  std::string loop = m_root + "/loop";
  fs::create_directory(loop);
  std::ofstream(loop + "/file.txt") << "x";
  fs::create_directory_symlink(loop, loop + "/self");  // a loop back to its own folder
  fs::create_directory_symlink(m_pkg, loop + "/pkg");
  fs::create_symlink(loop + "/file.txt", loop + "/alias.txt");
  // A link to a folder counts as a directory: "pkg" and "self" appear here and drop out below
  // without kFindDirectories, while the link to a file stays in both. Entering "pkg" would add the
  // files of the fixture's tree, and entering "self" would list the same folder again.
  EXPECT_EQ((std::vector<std::string>{loop + "/alias.txt", loop + "/file.txt", loop + "/pkg", loop + "/self"}),
            Sorted(Find(loop + "/*", kFindRecurse | kFindDirectories)));
  EXPECT_EQ((std::vector<std::string>{loop + "/alias.txt", loop + "/file.txt"}),
            Sorted(Find(loop + "/*", kFindRecurse)));
  EXPECT_TRUE(IsDirectoryW(Wide(loop + "/self").Chars()));  // the test itself follows links
}

TEST_F(FindFilesTest, ModifiedTimeIsTheCivilUtcDate) {
  struct Case {
    int64_t unixSeconds;
    FileTime expected;  // second, minute, hour, day, month - 1, year
  } cases[] = {
      {0, {0, 0, 0, 1, 0, 1970, {0, 0, 0}}},
      {-1, {59, 59, 23, 31, 11, 1969, {0, 0, 0}}},
      {951782400, {0, 0, 0, 29, 1, 2000, {0, 0, 0}}},  // a leap day of a 400-year
      {951868800, {0, 0, 0, 1, 2, 2000, {0, 0, 0}}},
      {1234567890, {30, 31, 23, 13, 1, 2009, {0, 0, 0}}},
      {1709251199, {59, 59, 23, 29, 1, 2024, {0, 0, 0}}},
      {4107542399, {59, 59, 23, 28, 1, 2100, {0, 0, 0}}},  // 2100 has no 29 February
      {4107542400, {0, 0, 0, 1, 2, 2100, {0, 0, 0}}},
      {-2077747200, {0, 0, 0, 29, 1, 1904, {0, 0, 0}}},  // before 1970 (file systems reach back to 1901)
  };
  std::string path = m_pkg + "/a.psd";
  for (const Case& c : cases) {
    // The access time is left as it is. The largest fraction shows that it is dropped and not
    // rounded up: -1 s plus 999999999 ns is one nanosecond before 1970 and must still read
    // 23:59:59 on 31 December 1969.
    timespec times[2] = {{0, UTIME_OMIT}, {c.unixSeconds, 999999999}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
    FileTime t;
    // The filler makes a byte that the call leaves unwritten show up in memcmp, the unused ones
    // included, which must come back as zero.
    std::memset(&t, 0x55, sizeof t);
    ASSERT_TRUE(FileModifiedTime(Wide(path).Chars(), t)) << c.unixSeconds;
    EXPECT_EQ(0, std::memcmp(&c.expected, &t, sizeof t))
        << c.unixSeconds << ": " << t.year << "-" << t.month + 1 << "-" << t.day << " " << t.hour << ":" << t.minute
        << ":" << t.second << " " << t.unused[0] << t.unused[1] << t.unused[2];
  }
  FileTime t;
  EXPECT_FALSE(FileModifiedTime(Wide(m_pkg + "/none").Chars(), t));
  EXPECT_FALSE(FileModifiedTime(nullptr, t));
}

TEST_F(FindFilesTest, CompareStrAndIsDirectory) {
  const unsigned short* a = W(u"a");
  EXPECT_EQ(0, CompareStrW(nullptr, nullptr, true));
  // A null sorts after a text, and two nulls are equal. The exact -1 and 1 are expected here, not
  // just the sign.
  EXPECT_EQ(-1, CompareStrW(a, nullptr, true));
  EXPECT_EQ(1, CompareStrW(nullptr, a, false));
  EXPECT_EQ(0, CompareStrW(a, a, true));
  EXPECT_EQ(0, CompareStrW(W(u"ABC"), W(u"abc"), false));
  // With case regarded, "A" (0x41) comes before "a" (0x61).
  EXPECT_LT(CompareStrW(W(u"ABC"), W(u"abc"), true), 0);
  // The last argument limits the comparison to two characters, so "X" and "Y" are not reached.
  EXPECT_EQ(0, CompareStrW(W(u"abX"), W(u"abY"), true, 2));

  EXPECT_TRUE(IsDirectoryW(Wide(m_pkg).Chars()));
  EXPECT_FALSE(IsDirectoryW(Wide(m_pkg + "/a.psd").Chars()));
  EXPECT_FALSE(IsDirectoryW(Wide(m_pkg + "/none").Chars()));
  EXPECT_FALSE(IsDirectoryW(nullptr));
  // The narrow form reads a backslash as a separator too.
  EXPECT_TRUE(IsDirectoryA((m_pkg + "\\sub").c_str()));
  EXPECT_FALSE(IsDirectoryA((m_pkg + "/B.XML").c_str()));
  EXPECT_FALSE(IsDirectoryA(nullptr));
}

}  // namespace
