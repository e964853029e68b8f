#include "framework/foundation/TextCompare.h"

unsigned short FoldTextCase(unsigned short c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned short>(c - 32);
  // Latin-1 small letters 0xE0-0xFE map 32 down, except the division sign
  // 0xF7; 0xFF (y with diaeresis) has no upper case in Latin-1.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned short>(c - 32);
  return c;
}

int CompareTextWithA(const TString<unsigned short>& text, const char* text8, TextCase textCase, int count) {
  // The 8-bit side is decoded once, so multi-byte characters compare as the
  // characters they encode.
  TString<unsigned short> other;
  if (text8) other.AssignA(text8);
  const int a = text.Length();
  const int b = other.Length();
  const int limit = count < 0 ? (a > b ? a : b) : count;
  for (int i = 0; i < limit; ++i) {
    unsigned short x = i < a ? text[i] : 0;
    unsigned short y = i < b ? other[i] : 0;
    if (textCase == TextCase::Ignore) {
      x = FoldTextCase(x);
      y = FoldTextCase(y);
    }
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) break;
  }
  return 0;
}
