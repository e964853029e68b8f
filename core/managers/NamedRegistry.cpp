/*
 * Judges a name by its ending alone, whoever chose it.
 */
#include "core/managers/NamedRegistry.h"

namespace {

bool IsHexDigit(unsigned short c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool IsQuietName(const TString<unsigned short>& name) {
  constexpr int kDigits = 8;
  const int n = name.Length();
  // For "a_0123abcd" n is 10, so the '_' is looked for at index 1.
  if (n < kDigits + 2 || name[n - kDigits - 1] != '_') return false;
  for (int i = n - kDigits; i < n; ++i)
    if (!IsHexDigit(name[i])) return false;
  return true;
}
