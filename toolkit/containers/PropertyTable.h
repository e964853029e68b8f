// PropertyTable: the toolkit's named-value table (the global property table of the window list; the
// tables of windows and elements). Names are 8-bit, lower-cased before every store and lookup, so
// they compare without regard to case; values carry a type that says how the table keeps them.
//
// Threading: a table has no lock of its own; its owner guards it. The node pool that every table's
// entries come from is shared by all tables of the library and locked.
//
// Ownership: the table keeps its stored form of every value (copies of doubles and texts, one
// reference on counted objects) and releases it when the value is replaced, removed or the table
// is cleared or destroyed. Get answers the stored form, not a copy.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"

enum PropertyType : int32_t {
  kPropertyInteger = 1,       // the value itself, held in place
  kPropertyDouble = 2,        // the table keeps a copy of the double the value points to
  kPropertyObject = 4,        // an object pointer held without a reference
  kPropertyCounted = 5,       // an IQorObject holding one reference
  kPropertyCountedOwned = 6,  // an IQorObject holding one reference (removed when its element leaves)
  kPropertyText = 7,          // the table keeps a copy of the 16-bit text the value points to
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
  bool Set(const char* name, void* value, int32_t type);
  // The stored form (for doubles and texts a pointer to the table's copy), or null when the name is
  // absent (type is then left alone; it may be null). With addRef, objects of types 4, 5 and 6 get a
  // reference for the caller.
  void* Get(const char* name, int32_t* type, bool addRef) const;
  bool Remove(const char* name);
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
