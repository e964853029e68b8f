#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "framework/foundation/FormatNarrow.h"
#include "framework/foundation/FormatW.h"

namespace {

const unsigned short* U(const char16_t* s) { return reinterpret_cast<const unsigned short*>(s); }

std::u16string Widen(const std::string& s) {
  std::u16string w;
  for (char c : s) w.push_back(static_cast<unsigned char>(c));
  return w;
}

constexpr int kBig = 8192;  // larger than any output below
constexpr char kSentinel = '#';

// One format run twice: counting mode, then into a big buffer pre-filled with a
// sentinel, so a missing terminator or a write past the answer shows.
template <typename Text>
struct Result {
  Text text;
  int counted = 0;
  int written = 0;
  bool terminated = false;
};

template <typename... A>
Result<std::string> Narrow(const char* format, A... args) {
  Result<std::string> r;
  std::vector<char> buf(kBig, kSentinel);
  r.counted = FormatNarrow(nullptr, 0, format, args...);
  r.written = FormatNarrow(buf.data(), kBig, format, args...);
  if (r.written >= 0 && r.written < kBig) {
    r.text.assign(buf.data(), r.written);
    r.terminated = buf[r.written] == 0;
  }
  return r;
}

template <typename... A>
Result<std::u16string> Wide(const std::u16string& format, A... args) {
  Result<std::u16string> r;
  std::vector<unsigned short> buf(kBig, kSentinel);
  const unsigned short* f = U(format.c_str());
  r.counted = FormatW(nullptr, 0, f, args...);
  r.written = FormatW(buf.data(), kBig, f, args...);
  if (r.written >= 0 && r.written < kBig) {
    r.text.assign(reinterpret_cast<const char16_t*>(buf.data()), r.written);
    r.terminated = buf[r.written] == 0;
  }
  return r;
}

template <typename Text>
void ExpectWhole(const Result<Text>& r, const Text& expected) {
  EXPECT_EQ(r.text, expected);
  EXPECT_EQ(r.written, static_cast<int>(expected.size()));
  EXPECT_EQ(r.counted, r.written) << "counting mode disagrees with the written length";
  EXPECT_TRUE(r.terminated);
}

// Cases whose arguments read the same in both widths: run through FormatNarrow
// and, with the format and the expected text widened, through FormatW.
struct BothCase {
  const char* format;
  std::string expected;
  Result<std::string> narrow;
  Result<std::u16string> wide;
};
#define BOTH(expected, format, ...) \
  BothCase { format, expected, Narrow(format, __VA_ARGS__), Wide(Widen(format), __VA_ARGS__) }

void RunBoth(const std::vector<BothCase>& cases) {
  for (const BothCase& c : cases) {
    SCOPED_TRACE(c.format);
    ExpectWhole(c.narrow, c.expected);
    ExpectWhole(c.wide, Widen(c.expected));
  }
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FormatTest, IntegersInBothWidths) {
  RunBoth({
      BOTH("42", "%d", 42),
      BOTH("7", "%i", 7),
      BOTH("-2147483648", "%d", INT_MIN),
      BOTH("4294967295", "%u", -1),
      BOTH("42", "%ld", 42),  // 'l' is a 32-bit long: still an int
      BOTH("65535", "%hd", -1),  // 'h': low 16 bits, unsigned, no sign extension
      BOTH("9029", "%hu", 0x12345),
      BOTH("ffff", "%hx", -1),
      BOTH("10", "%o", 8),
      BOTH("abcdef", "%x", 0xABCDEF),
      BOTH("ABCDEF", "%X", 0xABCDEF),
      BOTH("0", "%x", 0),
      BOTH("0", "%.0x", 0),  // precision 0 still prints one digit
      BOTH("0", "%.0d", 0),
      BOTH("005", "%.3d", 5),
      BOTH("     005", "%8.3d", 5),
      BOTH("00000005", "%08.3d", 5),  // '0' pads to the width, past the precision
      BOTH("-005    |", "%-8.3d|", -5),
      BOTH("  -42", "%5d", -42),
      BOTH("-0042", "%05d", -42),  // the sign goes before zero padding
      BOTH("42   |", "%-05d|", 42),  // left-justified padding is spaces
      BOTH("+5", "%+d", 5),
      BOTH(" 5", "% d", 5),
      BOTH("+5", "% +d", 5),
      BOTH("5", "%+u", 5),  // signs only for d and i
      BOTH("    0xff", "%#6x", 255),  // the prefix does not use up width
      BOTH("0x0000ff", "%#06x", 255),
      BOTH("0xff    |", "%-#6x|", 255),
      BOTH("0XFF", "%#X", 255),
      BOTH("o10", "%#o", 8),
      BOTH("   42", "%*d", 5, 42),
      BOTH("42   |", "%*d|", -5, 42),
      BOTH("007", "%.*d", 3, 7),
      BOTH("42", "%.*d", -3, 42),  // a negative precision is no precision
      BOTH("00001234", "%p", reinterpret_cast<void*>(0x1234)),
      BOTH("123456789AB", "%p", reinterpret_cast<void*>(0x123456789ABull)),
      BOTH("0X00001234", "%#p", reinterpret_cast<void*>(0x1234)),
  });
}

TEST(FormatTest, SpecificationSyntaxInBothWidths) {
  RunBoth({
      BOTH("100%", "%d%%", 100),
      BOTH("ab", "a%qb", 0),  // an unknown conversion prints nothing, the rest goes on
      BOTH("a7", "a%5.2q%d", 7),
      BOTH("ab", "ab%", 0),
      BOTH("A", "%c", 'A'),
      BOTH("z", "%C", 'z'),
      BOTH("A  |", "%-3c|", 'A'),
  });
}

TEST(FormatTest, FloatsInBothWidths) {
  RunBoth({
      BOTH("2.5", "%f", 2.5),  // trailing fraction zeros dropped
      BOTH("2.500000", "%#f", 2.5),
      BOTH("1", "%.1f", 0.96),  // rounds to 1.0, then the zero goes
      BOTH("10", "%.1f", 9.96),  // carry into a new leading digit
      BOTH("10.0", "%#.1f", 9.96),
      BOTH("9.9", "%.1f", 9.94),
      BOTH("3", "%.0f", 2.5),  // half up
      BOTH("0.3", "%.1f", 0.25),
      BOTH("2.68", "%.2f", 2.675),  // stored as 2.67499999..., nudged up to the half
      BOTH("2.67", "%.2f", static_cast<double>(2.675f)),  // a float needs 'h' for that
      BOTH("2.68", "%.2hf", static_cast<double>(2.675f)),
      BOTH("1.00000000000000044409", "%.20f", 1.0),  // the nudge itself, in double arithmetic
      BOTH("0", "%f", 0.0),
      BOTH("12.3", "%0.1lf", 12.34),
      BOTH("0.5 ", "%lf ", 0.5),
      BOTH("  1.5", "%5.1f", 1.5),
      BOTH("-00001.5", "%08.2f", -1.5),
      BOTH("-1.5    |", "%-08.2f|", -1.5),
      BOTH("+3.1", "%+.1f", 3.14159),
      BOTH(" 3.142", "% .3f", 3.14159),
      BOTH("3.", "%#.0f", 3.0),
      BOTH("   3.", "%#5.0f", 3.0),  // the point counts in the field
      BOTH("0", "%f", 1e-308),
      BOTH(" INF", "%f", kInf),
      BOTH("-INF", "%f", -kInf),
      BOTH("+INF", "%+f", kInf),
      BOTH(" NaN", "%f", kNaN),
      BOTH("   INF", "%06f", kInf),
      BOTH(" INF  |", "%-6e|", kInf),
      // e and E take the fixed form while the precision exceeds the exponent.
      BOTH("1234.5", "%e", 1234.5),
      BOTH("1e+010", "%e", 1e10),
      BOTH("1.00000e+010", "%#e", 1e10),
      BOTH("1.5E+020", "%E", 1.5e20),
      BOTH("1e+308", "%e", 1e308),
      BOTH("1e+000", "%.0e", 0.5),  // below 1 the exponent is 0
      BOTH("2e+003", "%.0e", 1500.0),
      BOTH("1e+011", "%.0e", 9.6e10),  // a carry out of the top digit moves into the exponent
      BOTH("1.0E+003", "%#.2E", 999.6),
      BOTH("    1.5e+010", "%12.2e", 1.5e10),
      BOTH("-001.5e+010", "%011.2e", -1.5e10),
      BOTH("0", "%e", 1e-308),
      BOTH("1234.5", "%g", 1234.5),
      BOTH("123456", "%g", 123456.0),
      BOTH("1e+006", "%g", 1e6),
      BOTH("1E+006", "%G", 1e6),
      BOTH("0.5", "%g", 0.5),
      BOTH("0.0001", "%g", 0.0001),
      BOTH("3.14", "%.3g", 3.14159),
      BOTH("1.5", "%#g", 1.5),  // g drops zeros even with '#'
      BOTH("1e+006", "%#g", 1e6),  // and writes no bare point
  });
}

TEST(FormatTest, FieldsSaturateAt1023) {
  const std::string spaces1022(1022, ' ');
  const std::string zeros1023(1023, '0');
  RunBoth({
      BOTH(spaces1022 + "1", "%2000d", 1),
      BOTH(spaces1022 + "1", "%1023d", 1),
      BOTH(std::string(1023, '0'), "%.5000d", 0),
      BOTH("0", "%.2000f", 0.0),
      BOTH("0." + zeros1023, "%#.2000f", 0.0),
      BOTH(spaces1022 + "x", "%*c", 100000, 'x'),
  });
}

TEST(FormatTest, ExtremeMagnitudes) {
  // 1e308 has 309 integer digits; its double (nudged up by the multiplication)
  // is exactly an integer.
  const Result<std::string> big = Narrow("%f", 1e308);
  ASSERT_EQ(big.text.size(), 309u);
  EXPECT_EQ(big.text.substr(0, 17), "10000000000000004");
  EXPECT_EQ(big.text.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(big.counted, big.written);

  // The full precision on the largest values, with the point forced.
  const Result<std::string> wide = Narrow("%#1023.1023f", -1e308);
  EXPECT_EQ(wide.text.size(), 1u + 309 + 1 + 1023);
  EXPECT_EQ(wide.text.substr(310), "." + std::string(1023, '0'));
  EXPECT_EQ(wide.counted, wide.written);

  // The smallest subnormal, 4.9406564584124654e-324, digit by exact digit.
  ExpectWhole(Narrow("%.330f", 5e-324), "0." + std::string(323, '0') + "4940656");
  const Result<std::string> tiny = Narrow("%#.1023e", 5e-324);
  EXPECT_EQ(tiny.text.size(), 1u + 1 + 1022);
  EXPECT_EQ(tiny.text.substr(325, 6), "494065");

  // The exponent form with many digits drawn from a long integer part.
  const Result<std::string> exp = Narrow("%#.300e", 1e308);
  EXPECT_EQ(exp.text.size(), 1u + 1 + 299 + 5);
  EXPECT_EQ(exp.text.substr(0, 17), "1.000000000000000");
  EXPECT_EQ(exp.text.substr(exp.text.size() - 5), "e+308");
}

TEST(FormatTest, NarrowStrings) {
  const char unterminated[3] = {'x', 'y', 'z'};
  const char* const null = nullptr;
  const unsigned short* const wnull = nullptr;
  struct Case {
    const char* format;
    std::string expected;
    Result<std::string> r;
  };
  const Case cases[] = {
      {"%5.2s", "   ab", Narrow("%5.2s", "abc")},
      {"%.5s", "   ab", Narrow("%.5s", "ab")},  // a precision raises the width
      {"%.0s", "abc", Narrow("%.0s", "abc")},
      {"%-5s", "ab   |", Narrow("%-5s|", "ab")},
      {"%05s", "000ab", Narrow("%05s", "ab")},
      {"%-05s", "ab   |", Narrow("%-05s|", "ab")},
      {"%.3s unterminated", "xyz", Narrow("%.3s", unterminated)},
      {"%s null", "(null)", Narrow("%s", null)},
      {"%8s null", "  (null)", Narrow("%8s", null)},
      {"%S", "abc", Narrow("%S", U(u"abc"))},
      {"%S above 255", "\xFE" "x\xFF", Narrow("%S", U(u"\u0100x\u00FF"))},
      {"%S null", "(null)", Narrow("%S", wnull)},
      {"%c low byte", "A", Narrow("%c", 0x141)},
      {"%s-%d", "ab-42", Narrow("%s-%d", "ab", 42)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ExpectWhole(c.r, c.expected);
  }
}

TEST(FormatTest, WideStrings) {
  const unsigned short* const wnull = nullptr;
  const char* const null = nullptr;
  struct Case {
    const char* format;
    std::u16string expected;
    Result<std::u16string> r;
  };
  const Case cases[] = {
      {"%s", u"abc", Wide(u"%s", U(u"abc"))},
      {"%5.2s", u"   ab", Wide(u"%5.2s", U(u"abc"))},
      {"%s null", u"(null)", Wide(u"%s", wnull)},
      {"%S", u"abc", Wide(u"%S", "abc")},
      {"%S signed bytes", u"ab\uFFE9", Wide(u"%S", "ab\xE9")},
      {"%S null", u"(null)", Wide(u"%S", null)},
      {"%c low 16 bits", u"\u0141", Wide(u"%c", 0x10141)},
      {"literal non-ASCII", u"\u00E9\u20AC5\uFFFF", Wide(u"\u00E9\u20AC%d\uFFFF", 5)},
      {"%-4s", u"\u00E9   |", Wide(u"%-4s|", U(u"\u00E9"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ExpectWhole(c.r, c.expected);
  }
}

TEST(FormatTest, CountingMode) {
  EXPECT_EQ(FormatNarrow(nullptr, 0, "%s-%d", "ab", 42), 5);
  EXPECT_EQ(FormatNarrow(nullptr, 100, "%s-%d", "ab", 42), 5);  // the size does not matter
  EXPECT_EQ(FormatW(nullptr, 0, U(u"%lf "), 0.5), 4);
  int at = -1;
  EXPECT_EQ(FormatNarrow(nullptr, 0, "ab%ncd", &at), 4);
  EXPECT_EQ(at, 2);
}

TEST(FormatTest, BufferLimits) {
  char buf[16];
  std::memset(buf, kSentinel, sizeof buf);
  EXPECT_EQ(FormatNarrow(buf, 4, "abcdef"), 4);
  EXPECT_EQ(std::string(buf, 5), "abcd#");  // full: no terminator, nothing past it

  std::memset(buf, kSentinel, sizeof buf);
  EXPECT_EQ(FormatNarrow(buf, 5, "abcde"), 5);
  EXPECT_EQ(buf[5], kSentinel);
  EXPECT_EQ(FormatNarrow(buf, 6, "abcde"), 5);
  EXPECT_EQ(buf[5], '\0');

  std::memset(buf, kSentinel, sizeof buf);
  EXPECT_EQ(FormatNarrow(buf, 3, "%d", 12345), 3);  // cut inside a conversion
  EXPECT_EQ(std::string(buf, 4), "123#");

  std::memset(buf, kSentinel, sizeof buf);
  EXPECT_EQ(FormatNarrow(buf, 0, "abc"), 0);
  EXPECT_EQ(FormatNarrow(buf, -1, "abc"), 0);
  EXPECT_EQ(buf[0], kSentinel);

  EXPECT_EQ(FormatNarrow(buf, 8, nullptr), 0);
  EXPECT_EQ(buf[0], '\0');

  int at = -1;
  EXPECT_EQ(FormatNarrow(buf, 16, "ab%ncd", &at), 4);
  EXPECT_EQ(at, 2);

  unsigned short wbuf[8];
  for (unsigned short& c : wbuf) c = kSentinel;
  EXPECT_EQ(FormatW(wbuf, 4, U(u"abcdef")), 4);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wbuf), 5), u"abcd#");
  EXPECT_EQ(FormatW(wbuf, 0, U(u"abc")), 0);
}

// Property: for every format, counting mode answers the length written into a
// big buffer, and a buffer of any smaller size k receives exactly the first k
// characters of that text, unterminated, with the answer k.
template <typename CharT, typename... A>
void CheckCuts(int (*format)(CharT*, int, const CharT*, ...), const CharT* f, A... args) {
  std::vector<CharT> full(kBig, kSentinel);
  const int counted = format(nullptr, 0, f, args...);
  const int written = format(full.data(), kBig, f, args...);
  ASSERT_EQ(counted, written);
  ASSERT_LT(written, kBig);
  ASSERT_EQ(full[written], 0);
  for (int k : {1, 2, written / 2, written - 1, written}) {
    if (k < 1 || k > written) continue;
    std::vector<CharT> cut(kBig, kSentinel);
    ASSERT_EQ(format(cut.data(), k, f, args...), k) << "size " << k;
    ASSERT_TRUE(std::equal(cut.begin(), cut.begin() + k, full.begin())) << "size " << k;
    ASSERT_EQ(cut[k], kSentinel) << "size " << k;
  }
}

template <typename... A>
void CheckBothWidths(const char* f, A... args) {
  SCOPED_TRACE(f);
  CheckCuts<char>(&FormatNarrow, f, args...);
  const std::u16string w = Widen(f);
  CheckCuts<unsigned short>(&FormatW, U(w.c_str()), args...);
}

TEST(FormatTest, CountingMatchesWritingAndCutsArePrefixes) {
  const char* const floatFormats[] = {"%f",     "%e",      "%E",          "%g",        "%G",       "%#f",
                                      "%.0f",   "%#.0e",   "%+12.4f|",    "%-012.3e|", "% 020.9g", "%#.1023f",
                                      "%.1023e", "%1023.3G", "x%.2hf%%y", "%lf "};
  const double values[] = {0.0,     0.5,    -2.5,  9.96,  1.0 / 3.0, 123456789.0, 1e10, 1e-5,
                           1e-308,  5e-324, 1e308, -1e300, kInf,     -kInf,       kNaN};
  for (const char* f : floatFormats) {
    for (double v : values) CheckBothWidths(f, v);
  }
  const char* const intFormats[] = {"%d", "%5i|", "%-8u|", "%08x", "%#o", "%#-10X|", "%+.4d", "% hd", "%*d %n."};
  const int ints[] = {0, 1, -1, 42, INT_MIN, INT_MAX, 0x12345};
  for (const char* f : intFormats) {
    for (int v : ints) {
      if (std::strstr(f, "%n")) {
        int at = 0;
        CheckBothWidths(f, 7, v, &at);
      } else {
        CheckBothWidths(f, v);
      }
    }
  }
  CheckBothWidths("lead %c %5c %% tail", 'a', 'b');
  CheckBothWidths("%p|%#20p", reinterpret_cast<void*>(0x1234), reinterpret_cast<void*>(~uintptr_t(0)));
  CheckCuts<char>(&FormatNarrow, "%s|%10.3s|%-6s|%S", "abcdef", "abcdef", "ab", U(u"xyz"));
  CheckCuts<unsigned short>(&FormatW, U(u"%s|%10.3s|%-6s|%S"), U(u"abcdef"), U(u"abcdef"), U(u"ab"), "xyz");
}

}  // namespace
