/*
 * Keeps a list of named memory blocks and looks entries up by a linear search that ignores case.
 * Adding either copies the caller's bytes or keeps a pointer to them, and a flag on the entry
 * records which. Replacing, removing and clearing free a block only when that flag is set. Find
 * takes no lock itself, so the methods that call it lock first.
 */
#include "ioworks/archives/MemoryArchive.h"

#include <cstring>

#include "framework/foundation/PathUtils.h"
#include "ioworks/archives/ArchiveBuffers.h"

namespace {

void FreeOwned(const void* data, bool owned) {
  if (owned) FreeEntryBuffer(const_cast<void*>(data));
}

}  // namespace

MemoryArchive::~MemoryArchive() { RemoveAll(); }

int MemoryArchive::Find(const char* name) const {
  if (!name) return kNoEntry;
  for (int i = 0; i < m_entries.Count(); ++i)
    if (CompareText(m_entries[i].name.Chars(), name, false) == 0) return i;
  return kNoEntry;
}

bool MemoryArchive::GetEntryInfo(const char* name, ArchiveEntryInfo& info) {
  LockGuard guard(m_lock);
  int i = Find(name);
  if (i < 0) return false;
  info.size = m_entries[i].size;
  info.compressed = false;
  info.storedSize = 0;
  info.name = m_entries[i].name;
  return true;
}

uint64_t MemoryArchive::ReadEntry(const char* name, void** buffer) {
  LockGuard guard(m_lock);
  if (buffer) *buffer = nullptr;
  int i = Find(name);
  // An empty entry answers like an absent one: 0 and a null buffer. With a null buffer pointer the
  // size still comes back.
  if (i < 0 || m_entries[i].size == 0) return 0;
  if (buffer) *buffer = const_cast<void*>(m_entries[i].data);
  return m_entries[i].size;
}

bool MemoryArchive::AddEntry(const void* data, uint64_t size, const char* name, bool copy) {
  if (!name || (!data && size != 0)) return false;
  // The copy is made before the lock, so a large block holds up no other thread, and a failed
  // allocation leaves an existing entry untouched.
  const void* kept = data;
  if (copy && size != 0) {
    void* own = NewEntryBuffer(size);
    if (!own) return false;
    std::memcpy(own, data, static_cast<size_t>(size));
    kept = own;
  }
  bool owned = copy && size != 0;
  LockGuard guard(m_lock);
  int i = Find(name);
  Entry* entry = i >= 0 ? &m_entries[i] : m_entries.AppendNew();
  if (!entry || (i < 0 && !entry->name.Assign(name))) {
    // A new entry that could not take its name is still last in the list, so it is dropped from
    // the end.
    if (entry) m_entries.RemoveAt(m_entries.Count() - 1);
    FreeOwned(kept, owned);
    return false;
  }
  if (i >= 0) FreeOwned(entry->data, entry->owned);
  entry->data = kept;
  entry->size = size;
  entry->owned = owned;
  return true;
}

bool MemoryArchive::RemoveEntry(const char* name) {
  LockGuard guard(m_lock);
  int i = Find(name);
  if (i < 0) return false;
  FreeOwned(m_entries[i].data, m_entries[i].owned);
  m_entries.RemoveAt(i);
  return true;
}

bool MemoryArchive::RemoveAll() {
  LockGuard guard(m_lock);
  if (m_entries.Count() == 0) return false;
  for (int i = m_entries.Count() - 1; i >= 0; --i) FreeOwned(m_entries[i].data, m_entries[i].owned);
  m_entries.RemoveAll();
  return true;
}
