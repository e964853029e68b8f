#include <gtest/gtest.h>

#include <string>

#include "framework/foundation/Wildcard.h"

namespace {

const unsigned short* U(const char16_t* s) { return reinterpret_cast<const unsigned short*>(s); }

std::u16string Widen(const char* s) {
  std::u16string w;
  for (; *s; ++s) w.push_back(static_cast<unsigned char>(*s));
  return w;
}

struct Case {
  const char* pattern;
  const char* name;
  int length;
  int expected;  // 0 matches, 1 does not
};

// ASCII cases, run through both widths.
const Case kCases[] = {
    {"*.MP3", "song.mp3", -1, 0},  // case is ignored
    {"*.mp3", "song.mp2", -1, 1},
    {"s?ng*", "sing", -1, 0},
    {"a*b*c", "aXbYc", -1, 0},
    {"abcd", "a", -1, 1},  // answered before any walk
    {"*abc", "ab", -1, 1},
    {"abc*bcd", "abcd", -1, 1},  // the last run may not reuse what "abc" took
    {"abc*bcd", "abcbcd", -1, 0},
    {"a*b*bc", "aXbc", -1, 1},  // nor what the middle run took
    {"abc*bcd", "abcXbcd", -1, 0},
    {"*a*", "banana", -1, 0},
    {"b*n*na", "banana", -1, 0},
    {"*na", "banana", -1, 0},
    {"*an", "banana", -1, 1},
    {"a*bc*bc", "abcbc", -1, 0},
    {"a*a", "a", -1, 1},
    {"a*a", "aa", -1, 0},
    {"", "", -1, 0},
    {"*", "", -1, 0},
    {"***", "", -1, 0},
    {"a***", "a", -1, 0},
    {"**a**", "a", -1, 0},
    {"", "a", -1, 1},
    {"a", "", -1, 1},
    {"?", "", -1, 1},
    {"*?", "", -1, 1},
    {"*?", "a", -1, 0},
    {"???", "abc", -1, 0},
    {"???", "abcd", -1, 1},  // without "*" the whole name must be taken
    {"ba?", "banana", -1, 1},
    {"BaNaNa", "bAnAnA", -1, 0},
    {"*.*", "readme", -1, 1},
    {"*.*", "read.me", -1, 0},
    {"a*", "a*x", -1, 0},  // a "*" in the name is an ordinary character
    {"*x*y*z*", "axbyc", -1, 1},
    {"[ab]", "a", -1, 1},  // no character classes
    {"*.mp3", "song.mp3.bak", 8, 0},  // length limits the name
    {"*.bak", "song.mp3.bak", 8, 1},
    {"song", "songbird", 4, 0},
    {"*", "anything", 0, 0},
    {"?", "x", 0, 1},
    {"*.mp3", "a.mp3", 100, 0},  // a terminator before length ends the name
};

TEST(WildcardTest, Table) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name + " / " + std::to_string(c.length));
    EXPECT_EQ(WildcardMatchA(c.pattern, c.name, c.length), c.expected) << "8-bit";
    const std::u16string p = Widen(c.pattern);
    const std::u16string n = Widen(c.name);
    EXPECT_EQ(WildcardMatchW(U(p.c_str()), U(n.c_str()), c.length), c.expected) << "16-bit";
  }
}

TEST(WildcardTest, Latin1LettersFold) {
  // 16-bit: one code unit per letter; the multiplication and division signs
  // (U+00D7, U+00F7) are not a case pair.
  EXPECT_EQ(WildcardMatchW(U(u"*\u00C9.MP3"), U(u"caf\u00E9.mp3"), -1), 0);
  EXPECT_EQ(WildcardMatchW(U(u"\u00DE\u00C0"), U(u"\u00FE\u00E0"), -1), 0);
  EXPECT_EQ(WildcardMatchW(U(u"\u00D7"), U(u"\u00F7"), -1), 1);
  EXPECT_EQ(WildcardMatchW(U(u"\u0100"), U(u"\u0101"), -1), 1);  // beyond Latin-1: exact
  // 8-bit UTF-8: a Latin-1 letter is C3 xx; the same second byte after another
  // lead byte is a different character and must not fold.
  EXPECT_EQ(WildcardMatchA("*\xC3\x89.MP3", "caf\xC3\xA9.mp3", -1), 0);
  EXPECT_EQ(WildcardMatchA("\xC3\x97", "\xC3\xB7", -1), 1);
  EXPECT_EQ(WildcardMatchA("\xE2\x80\xA9", "\xE2\x80\x89", -1), 1);
  EXPECT_EQ(WildcardMatchA("?\xC3\x89", "x\xC3\xA9", -1), 0);
}

TEST(WildcardTest, PointersAndNulls) {
  const char* text = "abc";
  EXPECT_EQ(WildcardMatchA(text, text, 1), 0);  // the same text always matches
  EXPECT_EQ(WildcardMatchA(nullptr, nullptr, -1), 0);
  EXPECT_EQ(WildcardMatchA(nullptr, "a", -1), 1);
  EXPECT_EQ(WildcardMatchA("a", nullptr, -1), 1);
  EXPECT_EQ(WildcardMatchW(nullptr, U(u"a"), -1), 1);
  EXPECT_EQ(WildcardMatchW(U(u"a"), nullptr, -1), 1);
}

TEST(WildcardTest, NameIsReadOnlyUpToLength) {
  // An unterminated name: reading past length would be caught by the sanitizer.
  const char name[4] = {'s', 'o', 'n', 'g'};
  EXPECT_EQ(WildcardMatchA("s*g", name, 4), 0);
  EXPECT_EQ(WildcardMatchA("*ng", name, 4), 0);
  const unsigned short wname[3] = {'a', 'b', 'c'};
  EXPECT_EQ(WildcardMatchW(U(u"*C"), wname, 3), 0);
}

}  // namespace
