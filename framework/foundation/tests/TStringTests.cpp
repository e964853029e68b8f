#include "framework/foundation/TString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

TEST(TString, AssignReplaceAppendAndNull) {
  TStringA s("abc");
  EXPECT_EQ(3, s.Length());
  EXPECT_TRUE(s.Assign("de", -1, false));
  EXPECT_STREQ("abcde", s.Chars());
  EXPECT_TRUE(s.Assign(nullptr, -1, false));  // appending null changes nothing
  EXPECT_STREQ("abcde", s.Chars());
  EXPECT_TRUE(s.Assign("xyz", 2, true));
  EXPECT_STREQ("xy", s.Chars());
  EXPECT_TRUE(s.Assign(nullptr, -1, true));  // replacing with null empties
  EXPECT_EQ(nullptr, s.Data());
  EXPECT_STREQ("", s.Chars());
}

TEST(TString, CopyOnWriteLeavesOtherHoldersUntouched) {
  TStringA a("shared text");
  TStringA b(a);
  EXPECT_TRUE(a.SharesBufferWith(b));
  EXPECT_EQ(2, a.RefCount());
  b += " changed";
  EXPECT_STREQ("shared text", a.Chars());
  EXPECT_STREQ("shared text changed", b.Chars());
  EXPECT_EQ(1, a.RefCount());
  TStringA empty, alsoEmpty(empty);
  EXPECT_EQ(nullptr, alsoEmpty.Data());
}

TEST(TString, AppendingItselfSurvivesReallocation) {
  TStringA s("abcdefgh");
  s.Assign(s.Chars() + 2, 3, false);
  EXPECT_STREQ("abcdefghcde", s.Chars());
}

TEST(TString, GetBufferDropsSharedTextKeepsOwn) {
  TStringA own("hello");
  char* p = own.GetBuffer(8);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(0, std::memcmp(p, "hello", 5));

  TStringA a("hello"), b(a);
  p = b.GetBuffer(8);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(0, p[0]);  // the shared text was dropped, not copied
  EXPECT_STREQ("hello", a.Chars());
}

TEST(TString, ResizeCapacityRules) {
  struct Case {
    int to, capacity;
  } cases[] = {{15, 20}, {25, 25}, {4, 4}, {6, 10}, {10, 10}};
  for (const Case& c : cases) {
    TStringA s;
    ASSERT_TRUE(s.Resize(10));
    ASSERT_EQ(10, s.Capacity());
    ASSERT_TRUE(s.Resize(c.to));
    EXPECT_EQ(c.capacity, s.Capacity()) << "resize 10 -> " << c.to;
    EXPECT_EQ(c.to - 1, s.Length());
  }
}

TEST(TString, ResizeOfSharedBufferCopiesExactly) {
  TStringA a("abcdef"), b(a);
  ASSERT_TRUE(b.Resize(4));
  EXPECT_STREQ("abc", b.Chars());
  EXPECT_EQ(4, b.Capacity());
  EXPECT_STREQ("abcdef", a.Chars());
}

// An allocator that refuses to grow past a limit, as a failing realloc would.
bool g_refuse = false;
bool LimitedAllocator(void** chars, size_t bytes) {
  if (bytes && g_refuse) return false;
  return TStringA::DefaultAllocator(chars, bytes);
}

TEST(TString, FailedAllocationKeepsOldBufferAndReportsFailure) {
  TStringA s;
  ASSERT_TRUE(s.Assign("keep me", -1, true, &LimitedAllocator));
  g_refuse = true;
  EXPECT_FALSE(s.Assign(" and much more text than fits", -1, false));
  EXPECT_FALSE(s.Resize(200));
  EXPECT_EQ(nullptr, s.GetBuffer(500));
  g_refuse = false;
  EXPECT_STREQ("keep me", s.Chars());
  EXPECT_EQ(2, s.Format("%d", 42));  // the string is usable again once memory is back
  EXPECT_STREQ("42", s.Chars());
}

TEST(TString, WidthConversionsUtf8WithByteFallback) {
  struct Case {
    const char* narrow;
    std::u16string wide;
  } cases[] = {
      {"plain", u"plain"},
      {"caf\xC3\xA9", u"caf\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x8E\xB5", u"\U0001F3B5"},
      {"Latin-1 \xE9t\xE9", u"Latin-1 \u00E9t\u00E9"},  // not UTF-8: bytes keep their value
      {"\xC0\x80", u"\u00C0\u0080"},                    // overlong form is not decoded
      // The encoded surrogates are no characters: byte by byte.
      {"\xED\xA0\x80", u"\u00ED\u00A0\u0080"},                                // U+D800, the first high surrogate
      {"\xED\xAF\xBF", u"\u00ED\u00AF\u00BF"},                                // U+DBFF, the last high surrogate
      {"\xED\xB0\x80", u"\u00ED\u00B0\u0080"},                                // U+DC00, the first low surrogate
      {"\xED\xBF\xBF", u"\u00ED\u00BF\u00BF"},                                // U+DFFF, the last low surrogate
      {"\xED\xA0\xBD\xED\xB2\xA9", u"\u00ED\u00A0\u00BD\u00ED\u00B2\u00A9"},  // a pair written as two
      {"\xED\x9F\xBF", u"\uD7FF"},                                            // the last character before them
      {"\xEE\x80\x80", u"\uE000"},                                            // the first after them
  };
  for (const Case& c : cases) {
    TStringW w;
    w.AssignA(c.narrow);
    EXPECT_EQ(c.wide, std::u16string(reinterpret_cast<const char16_t*>(w.Chars()))) << c.narrow;
  }
  // Every 16-bit text survives a trip through 8 bits.
  TStringW w(W(u"a\u00E9\u20AC\U0001F3B5z"));
  TStringA n(w);
  TStringW back(n);
  EXPECT_TRUE(back == w);
}

TEST(TString, MidTrimPlusAndBlank) {
  TStringA s("hello world");
  EXPECT_STREQ("world", s.Mid(6).Chars());
  EXPECT_STREQ("lo", s.Mid(3, 2).Chars());
  EXPECT_STREQ("d", s.Mid(-2).Chars());
  EXPECT_TRUE(s.Mid(0).SharesBufferWith(s));
  EXPECT_STREQ("hello world!", (s + "!").Chars());
  TStringW t;
  t.AssignTrimmed(W(u" \t\r\n padded \n"));
  EXPECT_TRUE(t.Equals(W(u"padded")));
  EXPECT_TRUE(t.HasNonBlank());
  TStringW blank(W(u" \t\r\n"));
  EXPECT_FALSE(blank.HasNonBlank());
}

TEST(TString, FormatCountsThenPrintsOnce) {
  TStringA a;
  EXPECT_EQ(5, a.Format("%s-%d", "ab", 42));
  EXPECT_STREQ("ab-42", a.Chars());
  TStringW w;
  w.Format(W(u"%d/%s"), 7, W(u"x"));
  w.AppendFormat(W(u" %lf "), 0.5);
  EXPECT_TRUE(w.Equals(W(u"7/x 0.5 ")));
}

// Eight threads copy and write one shared set of strings; every write must
// first make the buffer its own, so each thread only ever sees its own edits.
TEST(TString, ThreadsShareAndWriteCopies) {
  TStringA seed("seed text that all threads start from");
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        TStringA mine(seed);
        mine += "+";
        TStringA again(mine);
        again.Assign("x", -1, false);
        if (mine.Length() != seed.Length() + 1 || again.Length() != seed.Length() + 2) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(0, f);
  EXPECT_EQ(1, seed.RefCount());
}

}  // namespace
