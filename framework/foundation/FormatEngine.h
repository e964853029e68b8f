// FormatEngine: the printf-style formatter behind FormatNarrowCore (8-bit) and
// FormatToBufferW (16-bit). Internal to the foundation: other code calls those
// two entries or their fronts, never this header.
//
// Threading: no state outside the call. Any thread may format at any time; the
// caller owns the buffer and the arguments, and nothing is kept after return.
//
// Contract of Run(buffer, size, format, args):
// - buffer null: counting mode, nothing is written, the answer is the length the
//   output would have. buffer given with size <= 0: answers 0, writes nothing.
// - Output stops when the buffer is full; the terminating zero is written only
//   when the text leaves room for it (a buffer filled to its size is not
//   terminated). The answer is the number of characters written (or counted).
// - A specification is "%" flags [width] ["." precision] ["h"|"l"] letter with
//   flags from "-+ #0"; width and precision are decimal or "*" (an int
//   argument) and saturate at 1023. A letter that is not a conversion ends the
//   specification and nothing of it is written.
// - The runtime's printf family is never used: integers, strings and floating
//   values are all turned into digits here, the floating ones with exact
//   integer arithmetic on the bits of the double.
#pragma once

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <typename CharT>
class FormatEngine {
  static_assert(std::is_same<CharT, char>::value || std::is_same<CharT, unsigned short>::value,
                "the formatter runs over 8-bit or 16-bit characters");

 public:
  // The string width that "%S" reads: the other one.
  using OtherChar = typename std::conditional<sizeof(CharT) == 1, unsigned short, char>::type;

  static int Run(CharT* buffer, int size, const CharT* format, va_list args) {
    if (buffer && size <= 0) return 0;
    Output out(buffer, size);
    if (format) {
      va_list ap;
      va_copy(ap, args);
      Walk(out, format, &ap);  // by pointer: every conversion advances the one list
      va_end(ap);
    }
    return out.Finish();
  }

 private:
  static constexpr int kFieldMax = 1023;  // width and precision are 10-bit fields

  // One conversion specification.
  struct Spec {
    bool minus = false;
    bool plus = false;
    bool space = false;
    bool hash = false;
    bool zero = false;
    bool point = false;  // a '.' was seen
    bool sizeH = false;
    bool sizeL = false;  // a 32-bit long on the original platform: changes nothing
    int width = 0;       // 0..kFieldMax
    int precision = 0;   // 0..kFieldMax
  };

  // The write cursor. In counting mode (no buffer) the end is unlimited and only
  // the count moves; the count is kept wide so that counting a huge string
  // cannot wrap, and is clamped to int at the end.
  class Output {
   public:
    Output(CharT* buffer, int size) : m_buffer(buffer), m_size(size) {}
    bool Full() const { return m_buffer && m_count >= m_size; }
    void Put(CharT c) {
      if (!m_buffer) {
        ++m_count;
      } else if (m_count < m_size) {
        m_buffer[m_count++] = c;
      }
    }
    void Repeat(CharT c, long long n) {
      if (n <= 0) return;
      if (!m_buffer) {
        m_count += n;
        return;
      }
      while (n-- > 0 && m_count < m_size) m_buffer[m_count++] = c;
    }
    long long Count() const { return m_count; }
    int Finish() {
      if (m_buffer && m_count < m_size) m_buffer[m_count] = 0;
      return m_count > INT_MAX ? INT_MAX : static_cast<int>(m_count);
    }

   private:
    CharT* m_buffer;
    long long m_size;
    long long m_count = 0;
  };

  static bool IsDigit(CharT c) { return c >= '0' && c <= '9'; }

  static int Saturate(long long v) { return v > kFieldMax ? kFieldMax : static_cast<int>(v); }

  static void Walk(Output& out, const CharT* f, va_list* ap) {
    while (*f && !out.Full()) {
      if (*f != '%') {
        out.Put(*f++);
        continue;
      }
      ++f;
      Spec s;
      for (bool flags = true; flags;) {
        switch (*f) {
          case '-':
            s.minus = true;
            ++f;
            break;
          case '+':
            s.plus = true;
            ++f;
            break;
          case ' ':
            s.space = true;
            ++f;
            break;
          case '#':
            s.hash = true;
            ++f;
            break;
          case '0':
            s.zero = true;
            ++f;
            break;
          default:
            flags = false;
            break;
        }
      }
      if (*f == '*') {
        // A negative width argument left-justifies, as printf callers expect.
        long long w = va_arg(*ap, int);
        if (w < 0) {
          s.minus = true;
          w = -w;
        }
        s.width = Saturate(w);
        ++f;
      } else {
        int w = 0;
        while (IsDigit(*f)) w = Saturate(w * 10LL + (*f++ - '0'));
        s.width = w;
      }
      if (*f == '.') {
        s.point = true;
        ++f;
        if (*f == '*') {
          // A negative precision argument counts as no precision at all.
          int p = va_arg(*ap, int);
          if (p < 0) {
            s.point = false;
            p = 0;
          }
          s.precision = Saturate(p);
          ++f;
        } else {
          int p = 0;
          while (IsDigit(*f)) p = Saturate(p * 10LL + (*f++ - '0'));
          s.precision = p;
        }
      }
      if (*f == 'h') {
        s.sizeH = true;
        ++f;
      } else if (*f == 'l') {
        s.sizeL = true;
        ++f;
      }
      const CharT conv = *f;
      if (!conv) break;
      ++f;
      Convert(out, s, conv, ap);
    }
  }

  static void Convert(Output& out, const Spec& s, CharT conv, va_list* ap) {
    switch (conv) {
      case '%':
        out.Put('%');
        break;
      case 'c':
      case 'C': {
        const unsigned v = static_cast<unsigned>(va_arg(*ap, int));
        const CharT ch = static_cast<CharT>(sizeof(CharT) == 1 ? (v & 0xFFu) : (v & 0xFFFFu));
        Spec one = s;
        one.point = false;  // a character is a one-character string; precision does not cut it
        EmitString(out, one, &ch, 1, [](CharT c) { return c; });
        break;
      }
      case 'd':
      case 'i': {
        const int v = va_arg(*ap, int);
        if (s.sizeH) {
          // The low 16 bits as an unsigned value, without sign extension.
          EmitInteger(out, s, conv, static_cast<unsigned>(v) & 0xFFFFu, false);
        } else {
          const bool negative = v < 0;
          const unsigned magnitude = negative ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
          EmitInteger(out, s, conv, magnitude, negative);
        }
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        unsigned v = va_arg(*ap, unsigned);
        if (s.sizeH) v &= 0xFFFFu;
        EmitInteger(out, s, conv, v, false);
        break;
      }
      case 'p':
        EmitInteger(out, s, conv, reinterpret_cast<uintptr_t>(va_arg(*ap, void*)), false);
        break;
      case 's': {
        const CharT* str = va_arg(*ap, const CharT*);
        if (!str) {
          EmitNull(out, s);
        } else {
          EmitString(out, s, str, -1, [](CharT c) { return c; });
        }
        break;
      }
      case 'S': {
        const OtherChar* str = va_arg(*ap, const OtherChar*);
        if (!str) {
          EmitNull(out, s);
        } else {
          EmitString(out, s, str, -1, [](OtherChar c) { return Cross(c); });
        }
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G':
        EmitFloat(out, s, conv, va_arg(*ap, double));
        break;
      case 'n': {
        int* where = va_arg(*ap, int*);
        if (where) {
          const long long n = out.Count();
          *where = n > INT_MAX ? INT_MAX : static_cast<int>(n);
        }
        break;
      }
      default:
        break;  // not a conversion letter: nothing of it is written
    }
  }

  // A character of the other width, as "%S" writes it: 16-bit characters above
  // 255 narrow to 0xFE; 8-bit bytes widen as signed values (0x80..0xFF become
  // 0xFF80..0xFFFF).
  static CharT Cross(unsigned short c) { return static_cast<CharT>(c > 255 ? 0xFE : c); }
  static CharT Cross(char c) { return static_cast<CharT>(static_cast<short>(static_cast<signed char>(c))); }

  static void EmitNull(Output& out, const Spec& s) {
    static const char kNull[] = "(null)";
    EmitString(out, s, kNull, -1, [](char c) { return static_cast<CharT>(c); });
  }

  // A precision other than 0 limits the characters taken and raises the width
  // to at least that many. length < 0: up to the terminating zero (never read
  // past the precision limit, so an unterminated text cut by a precision is
  // safe).
  template <typename SrcChar, typename Map>
  static void EmitString(Output& out, const Spec& s, const SrcChar* str, long long length, Map map) {
    const bool limited = s.point && s.precision != 0;
    long long n = 0;
    if (length >= 0) {
      n = length;
    } else {
      while ((!limited || n < s.precision) && str[n]) ++n;
    }
    if (limited && n > s.precision) n = s.precision;
    long long width = s.width;
    if (limited && width < s.precision) width = s.precision;
    const long long pad = width > n ? width - n : 0;
    if (!s.minus) out.Repeat(s.zero ? '0' : ' ', pad);
    for (long long i = 0; i < n && !out.Full(); ++i) out.Put(map(str[i]));
    if (s.minus) out.Repeat(' ', pad);  // left-justified padding is always spaces
  }

  // Integer layout, with width W (the '#' prefix's length added to it, so the
  // prefix never uses up width) and M = the minimum digit count:
  //   right, no '0':  spaces, sign, prefix, zeros up to M, digits
  //   right, '0':     sign, prefix, zeros up to W, zeros up to M, digits
  //   left:           sign, prefix, zeros up to M, digits, spaces up to W
  static void EmitInteger(Output& out, const Spec& s, CharT conv, uint64_t value, bool negative) {
    const unsigned base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X' || conv == 'p') ? 16 : 10;
    const char* alphabet = conv == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
    char digits[24];  // 64 bits in octal is 22 digits
    int n = 0;
    do {
      digits[n++] = alphabet[value % base];
      value /= base;
    } while (value);

    // Pointers are 64-bit here: all significant digits, but never fewer than 8.
    const int minDigits = conv == 'p' ? 8 : (s.point && s.precision != 0) ? s.precision : 1;
    const int body = n > minDigits ? n : minDigits;

    char sign = 0;
    if (conv == 'd' || conv == 'i') {
      if (negative) {
        sign = '-';
      } else if (s.plus) {
        sign = '+';
      } else if (s.space) {
        sign = ' ';
      }
    }
    const char* prefix = "";
    if (s.hash) {
      if (conv == 'x') {
        prefix = "0x";
      } else if (conv == 'X' || conv == 'p') {
        prefix = "0X";
      } else if (conv == 'o') {
        prefix = "o";
      }
    }
    const int prefixLength = static_cast<int>(std::strlen(prefix));
    const int width = s.width + prefixLength;
    const int field = (sign ? 1 : 0) + prefixLength + body;
    const int pad = width > field ? width - field : 0;

    if (!s.minus && !s.zero) out.Repeat(' ', pad);
    if (sign) out.Put(sign);
    for (const char* p = prefix; *p; ++p) out.Put(*p);
    if (!s.minus && s.zero) out.Repeat('0', pad);
    out.Repeat('0', body - n);
    while (n > 0) out.Put(digits[--n]);
    if (s.minus) out.Repeat(' ', pad);
  }

  // ---- Floating conversions -------------------------------------------------
  //
  // The double is split into m * 2^e (m < 2^53). Its integer part is m << e or
  // m >> -e, turned into decimal by division by 10^9; its fraction r / 2^k
  // (k = -e, at most 1074) yields one exact digit per step: r *= 10, the digit
  // is r >> k, r keeps its low k bits. Every printed digit is exact, so
  // rounding half up at the last printed digit needs only the next digit.
  //
  // Sizes: the integer part of a double has at most 309 digits; at most
  // kFieldMax + 1 fraction digits are ever needed (kFieldMax printed, one for
  // rounding); one more slot in front takes a carry out of the top digit.

  static constexpr int kLimbs = 40;  // 1280 bits: holds r * 10 for k = 1074, and m << 971
  static constexpr int kMaxIntegerDigits = 309;
  static constexpr int kMaxDigits = 1 + kMaxIntegerDigits + kFieldMax + 2;

  struct Big {
    uint32_t limb[kLimbs];
    int used;  // limbs in use; limb[used..] are zero

    void SetShifted(uint64_t m, int shift) {
      std::memset(limb, 0, sizeof limb);
      const int whole = shift / 32;
      const int bits = shift % 32;
      const uint64_t lo = m << bits;                    // bits of m below 64 - bits
      const uint64_t hi = bits ? m >> (64 - bits) : 0;  // what spilled over
      limb[whole] = static_cast<uint32_t>(lo);
      limb[whole + 1] = static_cast<uint32_t>(lo >> 32);
      limb[whole + 2] = static_cast<uint32_t>(hi);
      used = whole + 3;
      Trim();
    }
    void Trim() {
      while (used > 0 && limb[used - 1] == 0) --used;
    }
    bool IsZero() const { return used == 0; }
    // Divides in place; answers the remainder.
    uint32_t DivSmall(uint32_t d) {
      uint64_t rem = 0;
      for (int i = used - 1; i >= 0; --i) {
        const uint64_t cur = (rem << 32) | limb[i];
        limb[i] = static_cast<uint32_t>(cur / d);
        rem = cur % d;
      }
      Trim();
      return static_cast<uint32_t>(rem);
    }
    void MulSmall(uint32_t f) {
      uint64_t carry = 0;
      for (int i = 0; i < used; ++i) {
        const uint64_t cur = static_cast<uint64_t>(limb[i]) * f + carry;
        limb[i] = static_cast<uint32_t>(cur);
        carry = cur >> 32;
      }
      if (carry) limb[used++] = static_cast<uint32_t>(carry);
    }
  };

  // Decimal digits (values 0..9) of a finite v >= 0. slot[0] is kept free for a
  // rounding carry; the integer digits start at slot[1] (a single 0 when v < 1)
  // and the fraction digits follow them on demand.
  class Digits {
   public:
    explicit Digits(double v) {
      uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      const int biased = static_cast<int>((bits >> 52) & 0x7FF);
      uint64_t m = bits & ((uint64_t(1) << 52) - 1);
      int e;
      if (biased == 0) {
        e = -1074;  // subnormal (or zero)
      } else {
        m |= uint64_t(1) << 52;
        e = biased - 1075;
      }

      // Integer part, least significant digits first into a scratch, then
      // reversed into place.
      char scratch[kMaxIntegerDigits + 9];
      int n = 0;
      if (e >= 0) {
        Big big;
        big.SetShifted(m, e);
        while (!big.IsZero()) {
          uint32_t chunk = big.DivSmall(1000000000u);
          const bool last = big.IsZero();
          for (int i = 0; i < 9 && (!last || chunk); ++i) {
            scratch[n++] = static_cast<char>(chunk % 10);
            chunk /= 10;
          }
        }
        m_fraction.used = 0;
        m_shift = 0;
      } else {
        const int k = -e;
        uint64_t whole = k < 64 ? m >> k : 0;
        while (whole) {
          scratch[n++] = static_cast<char>(whole % 10);
          whole /= 10;
        }
        const uint64_t rest = k < 64 ? m & ((uint64_t(1) << k) - 1) : m;
        m_fraction.SetShifted(rest, 0);
        m_shift = k;
      }
      if (n == 0) scratch[n++] = 0;
      m_integerDigits = n;
      m_slot[0] = 0;
      for (int i = 0; i < n; ++i) m_slot[1 + i] = scratch[n - 1 - i];
      m_available = n;
    }

    // Integer digits before any rounding carry (1 when v < 1).
    int IntegerDigits() const { return m_integerDigits; }

    // Makes digits[0 .. count) valid (count within kMaxDigits - 1).
    void Ensure(int count) {
      while (m_available < count) m_slot[1 + m_available++] = NextFractionDigit();
    }
    char* Stream() { return m_slot + 1; }

   private:
    char NextFractionDigit() {
      if (m_fraction.IsZero()) return 0;
      m_fraction.MulSmall(10);
      // r < 2^k before, so r * 10 < 2^(k + 4): the digit is the 4 bits at k.
      const int li = m_shift / 32;
      const int bi = m_shift % 32;
      const uint64_t window =
          static_cast<uint64_t>(m_fraction.limb[li]) | (static_cast<uint64_t>(m_fraction.limb[li + 1]) << 32);
      const char digit = static_cast<char>((window >> bi) & 0xF);
      m_fraction.limb[li] &= bi ? (uint32_t(1) << bi) - 1 : 0;
      m_fraction.limb[li + 1] = 0;
      m_fraction.Trim();
      return digit;
    }

    char m_slot[kMaxDigits];
    int m_integerDigits = 0;
    int m_available = 0;
    Big m_fraction;
    int m_shift = 0;
  };

  // Floating layout. v is first multiplied by 1.0000000000000004
  // (1.000000238418579 with 'h', for values that were floats), which nudges
  // decimal values stored just below a half up to it. P is the precision (6
  // without '.'), X the exponent: floor(log10 v) when v >= 1, else 0.
  //   f:        D = integer digits of v (1 when v < 1), F = P
  //   e E g G:  when P > X the fixed form, D = X + 1, F = max(P - D, 0);
  //             otherwise one digit, F = P - 1 (0 for P = 0) and "e+XXX"
  //             ('E' for E and G), the value being v / 10^X
  // Digits are rounded half up at the last printed one (a carry may add a
  // leading digit); trailing zero fraction digits are dropped unless '#' (for g
  // and G always). The point is written when fraction digits follow, or with
  // '#' for e, E and f.
  static void EmitFloat(Output& out, const Spec& s, CharT conv, double value) {
    double v = value * (s.sizeH ? 1.000000238418579 : 1.0000000000000004);
    const bool negative = v < 0;  // NaN compares false: never negative
    if (negative) v = -v;
    char sign = negative ? '-' : s.plus ? '+' : s.space ? ' ' : 0;

    if (!std::isfinite(v)) {
      const char* word = std::isnan(v) ? "NaN" : "INF";
      if (!sign) sign = ' ';  // always four characters
      // Padded with spaces even with '0': "000 INF" would read as a number.
      const int pad = s.width > 4 ? s.width - 4 : 0;
      if (!s.minus) out.Repeat(' ', pad);
      out.Put(sign);
      for (const char* p = word; *p; ++p) out.Put(*p);
      if (s.minus) out.Repeat(' ', pad);
      return;
    }

    Digits digits(v);
    const int precision = s.point ? s.precision : 6;
    const int x = digits.IntegerDigits() - 1;  // 0 for v < 1 as well
    const bool general = conv == 'g' || conv == 'G';
    bool exponentForm = false;
    int pointPos = digits.IntegerDigits();  // digits of the stream before the point
    int fraction = precision;
    if (conv != 'f') {
      if (precision > x) {
        fraction = precision - pointPos;
        if (fraction < 0) fraction = 0;
      } else {
        exponentForm = true;
        pointPos = 1;
        fraction = precision > 0 ? precision - 1 : 0;
      }
    }

    // Round half up at digit pointPos + fraction of the stream.
    const int keep = pointPos + fraction;
    digits.Ensure(keep + 1);
    char* d = digits.Stream();
    int lead = 0;  // 1 when a carry ran out of the top digit into d[-1]
    if (d[keep] >= 5) {
      int i = keep - 1;
      while (i >= 0 && d[i] == 9) d[i--] = 0;
      if (i >= 0) {
        ++d[i];
      } else {
        d[-1] = 1;
        lead = 1;
      }
    }
    const char* first = d - lead;
    int integerCount = pointPos + lead;
    int exponent = x;
    if (exponentForm && lead) {
      // 9.96e10 rounded to one digit is 10e10: keep one integer digit and
      // carry into the exponent instead (the digits after the 1 are all 0).
      integerCount = 1;
      ++exponent;
    }

    if (!s.hash || general) {
      while (fraction > 0 && first[integerCount + fraction - 1] == 0) --fraction;
    }
    const bool point = fraction > 0 || (s.hash && !general);

    const int field = (sign ? 1 : 0) + integerCount + (point ? 1 : 0) + fraction + (exponentForm ? 5 : 0);
    const int pad = s.width > field ? s.width - field : 0;

    if (!s.minus && !s.zero) out.Repeat(' ', pad);
    if (sign) out.Put(sign);
    if (!s.minus && s.zero) out.Repeat('0', pad);
    for (int i = 0; i < integerCount && !out.Full(); ++i) out.Put(static_cast<CharT>('0' + first[i]));
    if (point) out.Put('.');
    for (int i = 0; i < fraction && !out.Full(); ++i) out.Put(static_cast<CharT>('0' + first[integerCount + i]));
    if (exponentForm) {
      out.Put(conv == 'e' || conv == 'g' ? 'e' : 'E');
      out.Put('+');  // X is never below 0
      out.Put(static_cast<CharT>('0' + exponent / 100));
      out.Put(static_cast<CharT>('0' + exponent / 10 % 10));
      out.Put(static_cast<CharT>('0' + exponent % 10));
    }
    if (s.minus) out.Repeat(' ', pad);
  }
};
