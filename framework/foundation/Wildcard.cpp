#include "framework/foundation/Wildcard.h"

#include <cstddef>

namespace {

// Case folding to upper case. For 16-bit text a character is one code unit.
// For 8-bit text (UTF-8) the fold of a byte needs the byte before it: a Latin-1
// small letter U+00E0..U+00FE (not U+00F7) is C3 A0..C3 BE and its capital is
// C3 80..C3 9E, so a second byte after C3 folds by 0x20. Other bytes above 0x7F
// compare as they are.
struct FoldWide {
  static unsigned Upper(const unsigned short* s, size_t i) {
    const unsigned c = s[i];
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    return c;
  }
};

struct FoldNarrow {
  static unsigned Upper(const char* s, size_t i) {
    const unsigned c = static_cast<unsigned char>(s[i]);
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c >= 0xA0 && c <= 0xBE && c != 0xB7 && i > 0 && static_cast<unsigned char>(s[i - 1]) == 0xC3) return c - 0x20;
    return c;
  }
};

// The matcher works on runs: the pattern is split at its "*" into runs of
// literal and "?" characters. The first run is anchored at the name's start,
// the last (when the pattern does not end in "*") at the name's end, and each
// run between is taken at its leftmost place after the previous one. Taking the
// leftmost place never loses a match: any later place for a run leaves less of
// the name to the runs after it. The anchored last run must fit in what the
// runs before it left over, so it never overlaps them ("abc*bcd" does not match
// "abcd"). All comparisons go by lengths; the pattern is never written.
template <typename CharT, typename Fold>
class Matcher {
 public:
  Matcher(const CharT* pattern, size_t patternLength, const CharT* name, size_t nameLength)
      : m_pattern(pattern), m_patternLength(patternLength), m_name(name), m_nameLength(nameLength) {}

  bool Match() const {
    size_t pi = RunEnd(0);
    if (pi == m_patternLength)
      return m_patternLength == m_nameLength && RunAt(0, m_patternLength, 0);  // no "*": the whole name
    if (pi > m_nameLength || !RunAt(0, pi, 0)) return false;
    size_t ni = pi;
    for (;;) {
      while (pi < m_patternLength && m_pattern[pi] == '*') ++pi;
      if (pi == m_patternLength) return true;  // a final "*" takes the rest of the name
      const size_t end = RunEnd(pi);
      const size_t run = end - pi;
      if (end == m_patternLength) return m_nameLength - ni >= run && RunAt(pi, run, m_nameLength - run);
      size_t at = ni;
      while (at + run <= m_nameLength && !RunAt(pi, run, at)) ++at;
      if (at + run > m_nameLength) return false;
      ni = at + run;
      pi = end;
    }
  }

 private:
  size_t RunEnd(size_t pi) const {
    while (pi < m_patternLength && m_pattern[pi] != '*') ++pi;
    return pi;
  }
  // Pattern characters [pi, pi + run) against the name from ni (which the caller
  // keeps within the name).
  bool RunAt(size_t pi, size_t run, size_t ni) const {
    for (size_t k = 0; k < run; ++k) {
      if (m_pattern[pi + k] == '?') continue;
      if (Fold::Upper(m_pattern, pi + k) != Fold::Upper(m_name, ni + k)) return false;
    }
    return true;
  }

  const CharT* m_pattern;
  size_t m_patternLength;
  const CharT* m_name;
  size_t m_nameLength;
};

template <typename CharT, typename Fold>
int WildcardMatch(const CharT* pattern, const CharT* name, int length) {
  if (pattern == name) return 0;
  if (!pattern || !name) return 1;
  size_t n = 0;
  while ((length < 0 || n < static_cast<size_t>(length)) && name[n]) ++n;
  size_t pl = 0;
  size_t literal = 0;  // pattern characters other than "*": each takes one name character
  for (; pattern[pl]; ++pl) {
    if (pattern[pl] != '*') ++literal;
  }
  if (literal > n) return 1;  // cannot match, answered without a walk
  return Matcher<CharT, Fold>(pattern, pl, name, n).Match() ? 0 : 1;
}

}  // namespace

int WildcardMatchW(const unsigned short* pattern, const unsigned short* name, int length) {
  return WildcardMatch<unsigned short, FoldWide>(pattern, name, length);
}

int WildcardMatchA(const char* pattern, const char* name, int length) {
  return WildcardMatch<char, FoldNarrow>(pattern, name, length);
}
