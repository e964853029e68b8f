/*
 * Keeps named sets of error texts and gives each text a negative code. Registering a table copies
 * its texts into a set, numbers them downward from the set's base and writes the codes back into
 * the caller's table, so the registry's copies do not depend on the caller's memory. The sets,
 * their entries and the next free base are shared state under m_lock. The helpers whose names end
 * in Locked, and DestroySet, expect the caller to hold it.
 */
#include "framework/qor/ErrorStrings.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/PathUtils.h"

namespace {

// The codes every component shares, from the one list that also names them.
ErrorEntry g_basicErrors[] = {
#define ZB_BASIC_ERROR_ENTRY(name, text) {text, 0, 0, 0, nullptr},
    ZB_BASIC_ERRORS(ZB_BASIC_ERROR_ENTRY)
#undef ZB_BASIC_ERROR_ENTRY
};

char* CopyText(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// A null text equals nothing, not even another null.
bool SameText(const char* a, const char* b) { return a && b && CompareText(a, b, false) == 0; }

}  // namespace

// Being the first set, this one gets base -1, so its codes run -1, -2, -3 in list order.
ErrorStrings::ErrorStrings() { RegisterSet(g_basicErrors, kBasicErrorCount, "Basic Errors"); }

ErrorStrings::~ErrorStrings() {
  LockGuard guard(m_lock);
  while (m_sets.Count() > 0) {
    DestroySet(m_sets[0]);
    m_sets.RemoveAt(0);
  }
}

// Each entry also stores the set's name pointer, so the name is freed after the entries. Pointers
// that the find methods gave out for this set are dead afterwards.
void ErrorStrings::DestroySet(ErrorSet* set) {
  for (ErrorEntry* e : set->entries) {
    std::free(const_cast<char*>(e->text));
    delete e;
  }
  std::free(const_cast<char*>(set->name));
  delete set;
}

ErrorSet* ErrorStrings::FindSetLocked(const char* name) const {
  for (ErrorSet* s : m_sets)
    if (SameText(s->name, name)) return s;
  return nullptr;
}

// Codes run downward: a set with base -257 and 3 entries owns -257 to -259, tested as code <= -257
// and code > -260. An empty set owns none.
ErrorSet* ErrorStrings::FindSetByCodeLocked(int code) const {
  for (ErrorSet* s : m_sets)
    if (code <= s->base && code > s->base - s->entries.Count()) return s;
  return nullptr;
}

ErrorEntry* ErrorStrings::FindEntryByCodeLocked(int code, ErrorSet* set) const {
  if (!set) set = FindSetByCodeLocked(code);
  if (!set) return nullptr;
  for (ErrorEntry* e : set->entries)
    if (e->code == code) return e;
  return nullptr;
}

ErrorSet* ErrorStrings::FindSet(const char* name) {
  LockGuard guard(m_lock);
  return FindSetLocked(name);
}

ErrorSet* ErrorStrings::FindSetByCode(int code) {
  LockGuard guard(m_lock);
  return FindSetByCodeLocked(code);
}

ErrorEntry* ErrorStrings::FindEntry(const char* text, ErrorSet* set) {
  if (!text) return nullptr;
  LockGuard guard(m_lock);
  for (ErrorSet* s : m_sets) {
    // The given set is only compared by address, so one that is not registered finds nothing.
    if (set && s != set) continue;
    for (ErrorEntry* e : s->entries)
      if (SameText(e->text, text)) return e;
  }
  return nullptr;
}

ErrorEntry* ErrorStrings::FindEntryByCode(int code, ErrorSet* set) {
  LockGuard guard(m_lock);
  return FindEntryByCodeLocked(code, set);
}

int ErrorStrings::GetCode(const ErrorEntry* table, int index) { return table ? table[index].code : 0; }

int ErrorStrings::AddEntryLocked(ErrorSet* set, ErrorEntry* entry, const char* text, int index) {
  ErrorEntry* copy = new (std::nothrow) ErrorEntry;
  if (!copy) return kErrOutOfMemory;
  // The entry count gives the next code: with base -257 and 2 entries it is -259.
  int code = set->base - set->entries.Count();
  *copy = {CopyText(text), code, index, 0, set->name};
  if ((text && !copy->text) || !set->entries.Append(copy)) {
    std::free(const_cast<char*>(copy->text));
    delete copy;
    return kErrOutOfMemory;
  }
  entry->code = code;
  entry->index = index;
  return code;
}

int ErrorStrings::AddEntry(ErrorSet* set, ErrorEntry* entry, const char* name, int index) {
  if (!set || !entry) return kErrInvalidParameter;
  LockGuard guard(m_lock);
  return AddEntryLocked(set, entry, name ? name : entry->text, index);
}

int ErrorStrings::RegisterSet(ErrorEntry* table, int count, const char* name) {
  if (!name && table && count > 0) name = table[0].setName;
  if (!name) return kErrInvalidParameter;
  if (count < 0 || (count > 0 && !table)) return kErrInvalidParameter;
  LockGuard guard(m_lock);
  if (ErrorSet* known = FindSetLocked(name)) {
    // A set registered again keeps its codes; only new texts get new ones.
    for (int i = 0; i < count; ++i) {
      ErrorEntry* match = nullptr;
      // The same position is tried first, so an unchanged table matches at once and a text listed
      // twice keeps a separate code for each place.
      if (i < known->entries.Count() && SameText(known->entries[i]->text, table[i].text)) match = known->entries[i];
      for (int k = 0; !match && k < known->entries.Count(); ++k)
        if (SameText(known->entries[k]->text, table[i].text)) match = known->entries[k];
      if (match) {
        table[i].code = match->code;
        table[i].index = i;
      } else {
        AddEntryLocked(known, &table[i], table[i].text, i);
      }
    }
    return known->base;
  }
  ErrorSet* set = new (std::nothrow) ErrorSet;
  if (!set) return kErrOutOfMemory;
  set->name = CopyText(name);
  set->base = m_nextBase;
  if (!set->name || !m_sets.Append(set)) {
    std::free(const_cast<char*>(set->name));
    delete set;
    return kErrOutOfMemory;
  }
  // Bases go -1, -257, -513; the codes of two sets stay apart as long as neither holds more than
  // 256 entries.
  m_nextBase -= 256;
  for (int i = 0; i < count; ++i) AddEntryLocked(set, &table[i], table[i].text, i);
  return count > 0 ? set->base : 0;
}

int ErrorStrings::RemoveSetAt(int position) {
  LockGuard guard(m_lock);
  if (position < 0 || position >= m_sets.Count()) return kErrInvalidParameter;
  DestroySet(m_sets[position]);
  m_sets.RemoveAt(position);
  return position;  // its codes are not handed out again: the next base stays
}

int ErrorStrings::RemoveSet(const char* name) {
  // RemoveSetAt takes m_lock again on this thread, so the lock must let its owner enter twice.
  LockGuard guard(m_lock);
  for (int i = 0; i < m_sets.Count(); ++i)
    if (SameText(m_sets[i]->name, name)) return RemoveSetAt(i);
  return kErrNotFound;
}

int ErrorStrings::UnregisterSet(const char* name) { return RemoveSet(name); }
