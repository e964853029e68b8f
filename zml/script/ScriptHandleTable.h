// ScriptHandleTable: the engine's handles, numbers that name attached script
// objects in script text as "#%08X". Hashed on the number alone (4096
// buckets, masked), so the lookup every object passed through a variable
// costs stays a mask and a short scan.
//
// Threading: every operation takes the table's lock.
//
// Ownership: the table holds one reference on every registered object.
// Numbers start at a clock reading, so handles differ from run to run, never
// 0, and after the counter wraps a number still in use is skipped.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

class IScriptObject;

class ScriptHandleTable {
 public:
  static constexpr uint32_t kBuckets = 4096;

  explicit ScriptHandleTable(uint32_t firstNumber);
  ~ScriptHandleTable();  // releases every object still registered
  ScriptHandleTable(const ScriptHandleTable&) = delete;
  ScriptHandleTable& operator=(const ScriptHandleTable&) = delete;

  // A new number for the object, counted; 0 when every number is in use.
  uint32_t Add(IScriptObject* object);
  // Drops the entry of number; the object it held, uncounted (the caller
  // releases the table's reference), or null.
  IScriptObject* Remove(uint32_t number);
  // The object under number, counted; null when none.
  IScriptObject* Find(uint32_t number);
  bool Contains(uint32_t number);
  // Every registered object, taken out of the table (each with the table's reference).
  std::vector<IScriptObject*> TakeAll();
  // Where the next number is taken (tests of the wrap).
  void SetNextNumber(uint32_t next);

 private:
  struct Entry {
    uint32_t number;
    IScriptObject* object;
  };
  bool ContainsLocked(uint32_t number) const;

  std::mutex m_lock;
  std::vector<Entry> m_buckets[kBuckets];
  uint32_t m_next;
  uint64_t m_count = 0;
};
