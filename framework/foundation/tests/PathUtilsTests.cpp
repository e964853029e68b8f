/*
 * Runs the path helpers and the text comparison over tables of inputs and expected results, in
 * 16-bit and 8-bit forms. 16-bit results go through N, which narrows them to std::string for
 * comparison with plain literals. The tables pin the odd cases, such as missing parts, mixed
 * separators and null texts.
 */
#include "framework/foundation/PathUtils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string N(const TStringW& s) {
  TStringA a(s);
  return a.Chars();
}

TEST(PathUtils, ExtractDirectoryAndFileName) {
  // A name without a separator lies in ".", but one at the root has the empty directory, from
  // which MakePath gets the root path back.
  struct Case {
    const char16_t* path;
    const char* directory;
    const char* name;
  } cases[] = {
      {u"/a/b.txt", "/a", "b.txt"},
      {u"C:\\a\\b.txt", "C:\\a", "b.txt"},
      {u"b.txt", ".", "b.txt"},
      {u"/b.txt", "", "b.txt"},
      {u"dir/", "dir", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.directory, N(ExtractDirectory(W(c.path)))) << c.directory;
    EXPECT_EQ(c.name, N(FileNameOfPath(W(c.path))));
  }
}

TEST(PathUtils, ResolvePath) {
  // Surplus ".." steps stop at the root, so "/base" with "../../x" gives "/x". A rooted path or
  // one with a drive replaces the base.
  struct Case {
    const char* base;
    const char* path;
    const char* expected;
  } cases[] = {
      {"/base", "sub/../x.so", "/base/x.so"},
      {"/base", "sub\\..\\x.so", "/base/x.so"},
      {"/base", "/y.so", "/y.so"},
      {"/base", "D:\\y.dll", "D:\\y.dll"},
      {"/base", "./x.so", "/base/x.so"},
      {"/base/", "a/b/", "/base/a/b/"},
      {"/base", "../../x", "/x"},
      {".", "qor", "./qor"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.expected, ResolvePath(c.base, c.path).Chars()) << c.path;
  EXPECT_EQ("/base/x.so", N(ResolvePath(W(u"/base"), W(u"sub/../x.so"))));
}

TEST(PathUtils, MakePathAndExtension) {
  EXPECT_STREQ("/dir/name.so", MakePath("/dir", "name", "so").Chars());
  EXPECT_STREQ("/name", MakePath("", "name").Chars());
  EXPECT_STREQ("dir//name", MakePath("dir/", "name", "").Chars());
  EXPECT_EQ("/a.b/c", N(PathWithoutExtension(W(u"/a.b/c"))));
  // The cut is at the first dot of the last component, so "c.tar.gz" loses both endings.
  EXPECT_EQ("/a/c", N(PathWithoutExtension(W(u"/a/c.tar.gz"))));
}

TEST(PathUtils, CompareText) {
  const char* p = "same";
  // Count -1 compares the whole texts, and null sorts after a text.
  struct Case {
    const char* a;
    const char* b;
    bool caseSensitive;
    int count;
    int sign;
  } cases[] = {
      {nullptr, "x", false, -1, 1},
      {"x", nullptr, true, -1, -1},
      {p, p, true, -1, 0},
      {"Song.MP3", "song.mp3", false, -1, 0},
      {"Song.MP3", "song.mp3", true, -1, -1},
      {"abcX", "abcY", true, 3, 0},
      {"caf\xC3\x89", "caf\xC3\xA9", false, -1, 0},  // É and é
      {"a", "b", false, -1, -1},
      {"b", "ab", true, -1, 1},
  };
  for (const Case& c : cases) {
    int r = CompareText(c.a, c.b, c.caseSensitive, c.count);
    EXPECT_EQ(c.sign, (r > 0) - (r < 0)) << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
  }
  EXPECT_EQ(0, CompareTextW(W(u"\u00C9T\u00C9"), W(u"\u00E9t\u00E9"), false));
}

}  // namespace
