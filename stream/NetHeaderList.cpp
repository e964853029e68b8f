/*
 * Keeps headers as name and value pairs in the order they were appended, where one name may occur
 * several times. Name lookups go through FindIndex, which stops at the first match, so Find and
 * Set reach only the first of several equal names while Remove takes them all. A null name is
 * never stored, and a null value becomes empty text.
 */
#include "stream/NetHeaderList.h"

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/PathUtils.h"

int NetHeaderList::FindIndex(const char* name) {
  if (!name) return kNoIndex;
  for (int i = 0; i < m_pairs.Count(); ++i)
    if (CompareText(m_pairs[i].name.Chars(), name, false) == 0) return i;
  return kNoIndex;
}

const char* NetHeaderList::Name(int index) {
  return index >= 0 && index < m_pairs.Count() ? m_pairs[index].name.Chars() : nullptr;
}

const char* NetHeaderList::Value(int index) {
  return index >= 0 && index < m_pairs.Count() ? m_pairs[index].value.Chars() : nullptr;
}

const char* NetHeaderList::Find(const char* name) {
  int i = FindIndex(name);
  return i != kNoIndex ? m_pairs[i].value.Chars() : nullptr;
}

// Changes the first pair of that name in place; later pairs of the same name keep their values.
int NetHeaderList::Set(const char* name, const char* value) {
  if (!name) return kErrInvalidParameter;
  int i = FindIndex(name);
  if (i == kNoIndex) return Append(name, value);
  return m_pairs[i].value.Assign(value ? value : "") ? kOk : kErrOutOfMemory;
}

int NetHeaderList::Append(const char* name, const char* value) {
  if (!name) return kErrInvalidParameter;
  Pair* pair = m_pairs.AppendNew();
  if (!pair) return kErrOutOfMemory;
  // A pair that could not be filled completely is taken out again, so a failed Append leaves no
  // half-made header.
  if (!pair->name.Assign(name) || !pair->value.Assign(value ? value : "")) {
    m_pairs.RemoveAt(m_pairs.Count() - 1);
    return kErrOutOfMemory;
  }
  return kOk;
}

int NetHeaderList::Remove(const char* name) {
  int removed = 0;
  for (int i = FindIndex(name); i != kNoIndex; i = FindIndex(name)) {
    m_pairs.RemoveAt(i);
    ++removed;
  }
  return removed;
}

int NetHeaderList::Render(TString<char>* out) {
  if (!out) return kErrInvalidParameter;
  out->Release();
  for (const Pair& pair : m_pairs)
    if (out->AppendFormat("%s: %s\n", pair.name.Chars(), pair.value.Chars()) < 0) return kErrOutOfMemory;
  return kOk;
}

// Stops at the first failure; the pairs appended before it stay in the list.
int NetHeaderList::AppendAll(INetHeaderList& other) {
  int count = other.Count();
  for (int i = 0; i < count; ++i) {
    int rc = Append(other.Name(i), other.Value(i));
    if (rc != kOk) return rc;
  }
  return kOk;
}
