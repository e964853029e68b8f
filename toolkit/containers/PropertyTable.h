// PropertyTable: the toolkit's named-value table (the global property table of the window list; the
// tables of windows and elements). Names are 8-bit, lower-cased before every store and lookup, so
// they compare without regard to case; values carry a type that says how the table keeps them.
//
// Threading: a table has no lock of its own; its owner guards it. The node pool that every table's
// entries come from is shared by all tables of the library and locked.
//
// Ownership: the table keeps its stored form of every value (copies of doubles and texts, one
// reference on counted objects) and releases it when the value is replaced, removed or the table
// is cleared or destroyed; an owner that must not release values under its lock (a Release may call
// back into it) takes the replaced or removed ones and releases them afterwards. Get answers the
// stored form, not a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"
#include "toolkit/element/Events.h"

// A value in the table's stored form.
struct StoredValue {
  void* value;
  int32_t type;
};

// A name lower-cased and hashed once (on the stack when it is short), for the look-up of one name
// in a chain of tables.
class PropertyKey {
 public:
  explicit PropertyKey(const char* name);
  PropertyKey(const PropertyKey&) = delete;
  PropertyKey& operator=(const PropertyKey&) = delete;
  const char* c_str() const { return m_chars; }
  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  uint32_t hash() const { return m_hash; }

 private:
  char m_small[64];
  std::string m_large;
  const char* m_chars;
  size_t m_size;
  uint32_t m_hash;
};

class PropertyTable {
 public:
  static constexpr int kElementBuckets = 16;
  static constexpr int kWindowBuckets = 256;

  // bucketCount must be a power of two.
  explicit PropertyTable(int bucketCount);
  ~PropertyTable();
  PropertyTable(const PropertyTable&) = delete;
  PropertyTable& operator=(const PropertyTable&) = delete;

  // Stores the value's stored form under the name, replacing what was there; false when the name
  // is empty or memory ran out (the table is then as it was).
  // With replaced, the old value (type 0 when there was none) goes to the caller unreleased.
  bool Set(const char* name, void* value, int32_t type, StoredValue* replaced = nullptr);
  // The stored form (for doubles and texts a pointer to the table's copy), or null when the name is
  // absent (type is then left alone; it may be null). With addRef, objects of types 4, 5 and 6 get a
  // reference for the caller.
  void* Get(const char* name, int32_t* type, bool addRef) const;
  // As Get, telling a stored null from an absent name.
  bool Lookup(const char* name, void** value, int32_t* type, bool addRef) const;
  bool Lookup(const PropertyKey& key, void** value, int32_t* type, bool addRef) const;
  bool Remove(const char* name);
  // Removes every value of the type, handing each to the caller unreleased; false when memory for
  // the list ran out (what was not listed stays).
  bool RemoveType(int32_t type, TArray<StoredValue>* removed);
  // Releases a value handed out by Set or RemoveType as its type says.
  static void ReleaseValue(const StoredValue& stored);
  void Clear();
  int Count() const { return m_count; }

  // The name's bucket hash: h = h * 16 + c, folding the top four bits back in whenever they fill.
  static uint32_t Hash(const char* lowerName);
  // Chunks held by the library's node pool (for tests).
  static int NodeChunkCount();

  struct Node;  // an entry, from the library's node pool (PropertyTable.cpp)

 private:
  Node** Find(const char* lowerName, uint32_t hash) const;

  Node** m_buckets;
  int m_bucketCount;
  int m_count = 0;
};
