/*
 * Appends each input record with the calling thread's id under one mutex, and answers queries from
 * a copy taken under it.
 */
#include "toolkit/window/tests/RecordingInput.h"

#include "platform/Thread.h"

namespace windowtest {

void RecordingInput::Input(int32_t type, const InputRecord& record) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_entries.push_back(Entry{type, record, platform::CurrentThreadId()});
  m_entries.back().record.files = nullptr;  // only the call's own: not kept
}

std::vector<RecordingInput::Entry> RecordingInput::Entries() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_entries;
}

std::vector<RecordingInput::Entry> RecordingInput::Matching(const std::function<bool(const Entry&)>& filter) const {
  std::vector<Entry> out;
  // Entries() has already released the lock, so the filter may call back into this object without
  // deadlocking on the non-recursive mutex.
  for (const Entry& e : Entries())
    if (filter(e)) out.push_back(e);
  return out;
}

size_t RecordingInput::Count(int32_t type, int32_t key) const {
  return Matching([&](const Entry& e) { return e.type == type && (key == -1 || e.record.key == key); }).size();
}

// Drops only what has arrived so far; a record still on its way is kept.
void RecordingInput::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_entries.clear();
}

}  // namespace windowtest
