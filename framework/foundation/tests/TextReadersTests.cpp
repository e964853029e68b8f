// The text helpers script methods convert their arguments with: the 8-bit
// comparison, keyword tables and the number readers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "framework/foundation/ModuleLookupTable.h"
#include "framework/foundation/ScriptValueReaders.h"
#include "framework/foundation/TextCompare.h"
#include "testsupport/TestSupport.h"

using testsupport::Wide;

TEST(CompareTextWithA, CasesAndLengths) {
  // Count -1 compares the whole texts, while 5 stops before the "x" of "falsex". A null narrow
  // text counts as empty. In the last row the narrow side has 5 bytes for 3 characters, so it must
  // be decoded as UTF-8 before case can be ignored.
  struct Case {
    const char* wide;
    const char* narrow;
    TextCase textCase;
    int count;
    bool equal;
  } cases[] = {
      {"false", "FALSE", TextCase::Ignore, -1, true},
      {"false", "FALSE", TextCase::Exact, -1, false},
      {"fals", "false", TextCase::Ignore, -1, false},
      {"falsex", "false", TextCase::Ignore, 5, true},
      {"", nullptr, TextCase::Exact, -1, true},
      {"x", nullptr, TextCase::Exact, -1, false},
      {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", TextCase::Ignore, -1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareTextWithA(Wide(c.wide), c.narrow, c.textCase, c.count) == 0, c.equal)
        << c.wide << " / " << (c.narrow ? c.narrow : "(null)");
  }
}

TEST(ModuleLookupTable, SearchesFromTheLastPairWithoutCase) {
  // Two rows differ only in case, and the search from the end meets the 9 first.
  static constexpr ModuleLookupEntry kRows[] = {{"info", 2}, {"warning", 6}, {"INFO", 9}};
  static constexpr ModuleLookupTable kTable{kRows};
  int32_t v = -1;
  EXPECT_TRUE(ModuleLookupTable::Find(kTable, Wide("Info"), &v));
  EXPECT_EQ(v, 9);
  EXPECT_TRUE(ModuleLookupTable::Find(kTable, Wide("WARNING"), &v));
  EXPECT_EQ(v, 6);
  v = -1;
  // Only a whole word matches, neither a shorter nor a longer text, and a failed search leaves v
  // alone.
  EXPECT_FALSE(ModuleLookupTable::Find(kTable, Wide("warn"), &v));
  EXPECT_FALSE(ModuleLookupTable::Find(kTable, Wide("warnings"), &v));
  EXPECT_EQ(v, -1);
}

TEST(TextReaders, NumbersAndTheCharactersTheyUse) {
  // Each reader answers the number of characters it used, or 0 for no number. Decimal values out
  // of range are held at the limit but use up all their digits, whereas 0xFFFFFFFF keeps its 32
  // bits and reads as -1 in the signed reader. Only a lower-case "0x" starts hexadecimal, so
  // "0X10" gives 0 from one character. The double reader alone skips a leading blank, and counts
  // it.
  struct Case {
    const char* text;
    int longUsed;
    int32_t longValue;
    int unsignedUsed;
    uint32_t unsignedValue;
    int doubleUsed;
    double doubleValue;
  } cases[] = {
      {"42", 2, 42, 2, 42, 2, 42},
      {"-7x", 2, -7, 0, 0, 2, -7},
      {"0x10", 4, 16, 4, 16, 4, 16},
      {"0X10", 1, 0, 1, 0, 1, 0},
      {"0xFFFFFFFF", 10, -1, 10, 0xFFFFFFFFu, 10, 4294967295.0},
      {"99999999999", 11, INT32_MAX, 11, 0xFFFFFFFFu, 11, 99999999999.0},
      {"-99999999999", 12, INT32_MIN, 0, 0, 12, -99999999999.0},
      {"1.5e3z", 1, 1, 1, 1, 5, 1500},
      {" 5", 0, 0, 0, 0, 2, 5},
      {".5", 0, 0, 0, 0, 2, 0.5},
      {"1e", 1, 1, 1, 1, 1, 1},
      {"abc", 0, 0, 0, 0, 0, 0},
      {"", 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TString<unsigned short> t = Wide(c.text);
    int32_t l = 0;
    uint32_t u = 0;
    double d = 0;
    EXPECT_EQ(ReadTextLong(t, &l), c.longUsed) << c.text;
    // With 0 characters used there is no value to compare.
    if (c.longUsed) {
      EXPECT_EQ(l, c.longValue) << c.text;
    }
    EXPECT_EQ(ReadTextUnsigned(t, &u), c.unsignedUsed) << c.text;
    if (c.unsignedUsed) {
      EXPECT_EQ(u, c.unsignedValue) << c.text;
    }
    EXPECT_EQ(ReadTextDouble(t, &d), c.doubleUsed) << c.text;
    if (c.doubleUsed) {
      EXPECT_DOUBLE_EQ(d, c.doubleValue) << c.text;
    }
  }
}
