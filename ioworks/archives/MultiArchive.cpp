/*
 * Searches a list of counted sources in ascending priority value and passes each request on while
 * holding the lock. A successful read with a buffer is recorded together with its source, which
 * gains a second reference. FreeBuffer uses that record to return the block and drop the
 * reference, so removing a source does not invalidate its buffers still in use.
 */
#include "ioworks/archives/MultiArchive.h"

#include "ioworks/archives/ArchiveBuffers.h"

MultiArchive::~MultiArchive() {
  RemoveAll();
  // Buffers never given back: each goes home now, so nothing leaks.
  for (int i = m_lent.Count() - 1; i >= 0; --i) {
    m_lent[i].source->FreeBuffer(m_lent[i].buffer);
    m_lent[i].source->Release();
  }
}

bool MultiArchive::GetEntryInfo(const char* name, ArchiveEntryInfo& info) {
  LockGuard guard(m_lock);
  for (const Source& s : m_sources)
    if (s.source->GetEntryInfo(name, info)) return true;
  return false;
}

uint64_t MultiArchive::ReadEntry(const char* name, void** buffer) {
  if (buffer) *buffer = nullptr;
  LockGuard guard(m_lock);
  for (const Source& s : m_sources) {
    void* data = nullptr;
    uint64_t size = s.source->ReadEntry(name, &data);
    // Size 0 covers absent, empty and unreadable entries alike, so the search goes on to the next
    // source.
    if (size == 0) continue;
    if (!buffer || !m_lent.Append(Lent{data, s.source})) {
      s.source->FreeBuffer(data);
      return buffer ? 0 : size;
    }
    s.source->AddRef();
    *buffer = data;
    return size;
  }
  return 0;
}

void MultiArchive::FreeBuffer(void* buffer) {
  if (!buffer) return;
  LockGuard guard(m_lock);
  // A source may lend the same block twice, giving two records; each call settles one.
  for (int i = m_lent.Count() - 1; i >= 0; --i) {
    if (m_lent[i].buffer != buffer) continue;
    IArchiveSource* source = m_lent[i].source;
    m_lent.RemoveAt(i);
    source->FreeBuffer(buffer);
    source->Release();
    return;
  }
}

bool MultiArchive::AddArchive(IArchiveSource* source, uint32_t priority) {
  if (!source) return false;
  LockGuard guard(m_lock);
  // With priorities 1, 5, 5 in the list, a new 5 goes in at index 3 and a new 3 at index 1.
  int at = 0;
  while (at < m_sources.Count() && m_sources[at].priority <= priority) ++at;
  if (!m_sources.InsertAt(at, Source{source, priority})) return false;
  // Counted only after the insert succeeded, so a failure leaves the source's count unchanged.
  source->AddRef();
  return true;
}

bool MultiArchive::RemoveArchive(IArchiveSource* source) {
  LockGuard guard(m_lock);
  for (int i = m_sources.Count() - 1; i >= 0; --i) {
    if (m_sources[i].source != source) continue;
    m_sources.RemoveAt(i);
    source->Release();
    return true;
  }
  return false;
}

bool MultiArchive::RemoveAll() {
  LockGuard guard(m_lock);
  if (m_sources.Count() == 0) return false;
  for (int i = m_sources.Count() - 1; i >= 0; --i) m_sources[i].source->Release();
  m_sources.RemoveAll();
  return true;
}
