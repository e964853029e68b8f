/*
 * Maps 32-bit numbers to script objects through buckets picked by the number's low bits. Add takes
 * a reference for the table, Remove and TakeAll hand that reference to the caller, and Find adds
 * one of the caller's own. m_count follows the entries under the same lock.
 */
#include "zml/script/ScriptHandleTable.h"

#include "zml/script/IScriptObject.h"

ScriptHandleTable::ScriptHandleTable(uint32_t firstNumber) : m_next(firstNumber) {}

ScriptHandleTable::~ScriptHandleTable() {
  // TakeAll has dropped m_lock before the first Release, so no object is released under it.
  for (IScriptObject* o : TakeAll()) o->Release();
}

// The caller holds m_lock; std::mutex is not recursive, so locking here would deadlock Add.
bool ScriptHandleTable::ContainsLocked(uint32_t number) const {
  for (const Entry& e : m_buckets[number & (kBuckets - 1)])
    if (e.number == number) return true;
  return false;
}

uint32_t ScriptHandleTable::Add(IScriptObject* object) {
  std::lock_guard<std::mutex> guard(m_lock);
  // With all 0xFFFFFFFF nonzero numbers taken, the search below would never end.
  if (m_count >= 0xFFFFFFFFull) return 0;
  uint32_t number = m_next;
  while (number == 0 || ContainsLocked(number)) ++number;
  m_next = number + 1;
  object->AddRef();
  m_buckets[number & (kBuckets - 1)].push_back({number, object});
  ++m_count;
  return number;
}

IScriptObject* ScriptHandleTable::Remove(uint32_t number) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto& bucket = m_buckets[number & (kBuckets - 1)];
  for (auto it = bucket.begin(); it != bucket.end(); ++it) {
    if (it->number != number) continue;
    IScriptObject* object = it->object;
    bucket.erase(it);
    // erase keeps the capacity; the swap frees it.
    if (bucket.empty()) std::vector<Entry>().swap(bucket);
    --m_count;
    return object;
  }
  return nullptr;
}

IScriptObject* ScriptHandleTable::Find(uint32_t number) {
  std::lock_guard<std::mutex> guard(m_lock);
  for (const Entry& e : m_buckets[number & (kBuckets - 1)]) {
    if (e.number == number) {
      // Counted under the lock, before another thread can remove the entry and release the table's
      // reference.
      e.object->AddRef();
      return e.object;
    }
  }
  return nullptr;
}

bool ScriptHandleTable::Contains(uint32_t number) {
  std::lock_guard<std::mutex> guard(m_lock);
  return ContainsLocked(number);
}

std::vector<IScriptObject*> ScriptHandleTable::TakeAll() {
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<IScriptObject*> all;
  for (auto& bucket : m_buckets) {
    if (all.size() == m_count) break;  // the rest are empty
    for (const Entry& e : bucket) all.push_back(e.object);
    std::vector<Entry>().swap(bucket);
  }
  m_count = 0;
  return all;
}

void ScriptHandleTable::SetNextNumber(uint32_t next) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_next = next;
}
