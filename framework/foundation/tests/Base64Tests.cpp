/*
 * Checks the Base64 encoder and decoder against fixed pairs, then against each other on random
 * bytes. Encoded text has no "=" padding, so one, two and three bytes give two, three and four
 * characters.
 */
#include "framework/foundation/Base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string N(const TStringW& s) { return TStringA(s).Chars(); }

TEST(Base64, KnownTextsWithoutPadding) {
  // The last pair reaches both symbols: FB FF splits into 62, 63 and 60, which is "+/8".
  struct Case {
    std::string bytes;
    const char* text;
  } cases[] = {{"A", "QQ"}, {"abc", "YWJj"}, {"ab", "YWI"}, {"", ""}, {"\xFB\xFF", "+/8"}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, N(Base64Encode(c.bytes.data(), static_cast<int>(c.bytes.size()))));
    TStringW t;
    t.AssignA(c.text);
    TByteArray decoded = Base64Decode(t);
    EXPECT_EQ(c.bytes, std::string(reinterpret_cast<const char*>(decoded.Bytes()), decoded.Count()));
  }
  EXPECT_EQ(62, Base64DecodeChar('+'));
  EXPECT_EQ(63, Base64DecodeChar('/'));
  EXPECT_EQ(kNotBase64, Base64DecodeChar('='));
  // A character cut to eight bits would pass as "A" here.
  EXPECT_EQ(kNotBase64, Base64DecodeChar(0x100 + 'A'));
}

TEST(Base64, EncodeThenDecodeGivesTheBytesBack) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 rng(1234);
  for (int len = 0; len < 64; ++len) {
    std::string bytes(len, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    TByteArray back = Base64Decode(Base64Encode(bytes.data(), len));
    ASSERT_EQ(len, back.Count());
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(back.Bytes()), back.Count()));
  }
}

}  // namespace
