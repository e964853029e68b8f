/*
 * Answers whether code belongs to the named set at that index; anything not found answers false.
 */
#include "framework/IErrorStrings.h"

bool ErrorCodeIs(IErrorStrings* registry, int code, int index, const char* setName) {
  if (!registry || !setName) return false;
  ErrorSet* set = registry->FindSet(setName);
  if (!set) return false;
  ErrorEntry* entry = registry->FindEntryByCode(code, set);
  return entry && entry->index == index;
}
