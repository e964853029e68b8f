/*
 * Walks a keyword table backwards, so of two rows whose names differ only in case the later one
 * answers.
 */
#include "framework/foundation/ModuleLookupTable.h"

#include "framework/foundation/TextCompare.h"

bool ModuleLookupTable::Find(const ModuleLookupTable& table, const TString<unsigned short>& name, int32_t* value) {
  for (int i = table.count - 1; i >= 0; --i) {
    if (CompareTextWithA(name, table.entries[i].name, TextCase::Ignore) == 0) {
      // A null value turns the search into a plain membership test.
      if (value) *value = table.entries[i].value;
      return true;
    }
  }
  return false;
}
