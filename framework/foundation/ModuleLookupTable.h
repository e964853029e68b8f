// ModuleLookupTable: a keyword table, a list of (name, integer value) pairs
// searched by name without regard to case. Script methods convert keyword
// arguments through it (argument letter T), and modules keep their level,
// mode and type names in one.
//
//   constexpr ModuleLookupEntry kLevels[] = {{"debug", 1}, {"info", 2}};
//   constexpr ModuleLookupTable kLevelTable{kLevels};
//
// Threading: a table is constant; any thread may search it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/foundation/TString.h"

struct ModuleLookupEntry {
  const char* name;  // ASCII or UTF-8
  int32_t value;
};

struct ModuleLookupTable {
  const ModuleLookupEntry* entries;
  int count;

  template <size_t N>
  constexpr explicit ModuleLookupTable(const ModuleLookupEntry (&rows)[N])
      : entries(rows), count(static_cast<int>(N)) {}
  constexpr ModuleLookupTable(const ModuleLookupEntry* rows, int n) : entries(rows), count(n) {}

  // Searches from the last pair to the first for a name equal to name without
  // regard to case (and of equal length) and stores its value; false, with
  // value untouched, when no pair matches.
  static bool Find(const ModuleLookupTable& table, const TString<unsigned short>& name, int32_t* value);
};
