/*
 * Keeps named values in a chained hash table whose nodes come from one pool shared by all tables.
 * Set turns a value into its stored form, then overwrites a node or adds one; ReleaseStored undoes
 * that form by the same type, unless the value is handed to the caller. Find returns the link that
 * leads to a node, not the node, so Set can append and Remove can unlink through it.
 */
#include "toolkit/containers/PropertyTable.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "framework/foundation/TString.h"
#include "toolkit/containers/RecordPool.h"

// An entry in a bucket's chain. The name is already lower-cased, and type decides how value is
// read and released, so the two must change together.
struct PropertyTable::Node {
  TString<char> name;
  void* value;
  int32_t type;
  Node* next;
};

namespace {

constexpr int kNodesPerChunk = 128;
using NodePool = RecordPool<PropertyTable::Node, kNodesPerChunk>;

// The pool lives from the first table made to the last one gone.
std::mutex g_poolLock;
NodePool* g_pool = nullptr;
int g_tables = 0;

void AttachTable() {
  std::lock_guard<std::mutex> guard(g_poolLock);
  if (g_tables++ == 0) g_pool = new NodePool;
}

void DetachTable() {
  std::lock_guard<std::mutex> guard(g_poolLock);
  if (--g_tables == 0) {
    delete g_pool;
    g_pool = nullptr;
  }
}

size_t TextLength(const unsigned short* t) {
  size_t n = 0;
  while (t[n]) ++n;
  return n;
}

// The table's own form of a value; false when a copy could not be made.
bool StoredForm(void* value, int32_t type, void** out) {
  switch (type) {
    case kPropertyDouble: {
      double* d = new (std::nothrow) double(value ? *static_cast<const double*>(value) : 0.0);
      *out = d;
      return d != nullptr;
    }
    case kPropertyText: {
      const unsigned short* text = static_cast<const unsigned short*>(value);
      size_t n = text ? TextLength(text) : 0;
      // A null text is stored as an empty one, a single zero unit, so a stored text pointer is not
      // null.
      unsigned short* copy = new (std::nothrow) unsigned short[n + 1];
      if (!copy) return false;
      if (n) std::memcpy(copy, text, n * sizeof(unsigned short));
      copy[n] = 0;
      *out = copy;
      return true;
    }
    case kPropertyCounted:
    case kPropertyCountedOwned:
      if (value) static_cast<IQorObject*>(value)->AddRef();
      *out = value;
      return true;
    // Kept as passed in. This includes kPropertyObject, on which the table takes no reference, so
    // ReleaseStored drops none.
    default:
      *out = value;
      return true;
  }
}

// Writes all 64 bits in one atomic store, so a reader on another thread sees the old or the new
// number, not a mix. Relaxed order promises nothing about other data.
void StoreRealInPlace(double* at, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  __atomic_store_n(reinterpret_cast<uint64_t*>(at), bits, __ATOMIC_RELAXED);
}

void ReleaseStored(void* value, int32_t type) {
  switch (type) {
    case kPropertyDouble:
      delete static_cast<double*>(value);
      break;
    case kPropertyText:
      delete[] static_cast<unsigned short*>(value);
      break;
    case kPropertyCounted:
    case kPropertyCountedOwned:
      if (value) static_cast<IQorObject*>(value)->Release();
      break;
    default:
      break;
  }
}

}  // namespace

PropertyTable::PropertyTable(int bucketCount) : m_buckets(new Node*[bucketCount]()), m_bucketCount(bucketCount) {
  AttachTable();
}

PropertyTable::~PropertyTable() {
  // Clear gives the nodes back to the pool, so it must come before DetachTable, which deletes the
  // pool with the last table.
  Clear();
  delete[] m_buckets;
  DetachTable();
}

PropertyKey::PropertyKey(const char* name) {
  size_t n = name ? std::strlen(name) : 0;
  char* out = m_small;
  // A name of 63 characters still fits m_small with its zero; one of 64 goes to m_large.
  if (n >= sizeof m_small) {
    m_large.resize(n + 1);
    out = &m_large[0];
  }
  for (size_t i = 0; i < n; ++i) {
    char c = name[i];
    // Only A to Z are folded; bytes of accented letters stay as they are and still compare by
    // case.
    out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  out[n] = 0;
  m_chars = out;
  m_size = n;
  m_hash = PropertyTable::Hash(out);
}

uint32_t PropertyTable::Hash(const char* name) {
  uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    h = h * 16 + *p;
    // Folding keeps h below 2^28 after each character. For "abcdefgh", 0x789ABA7 * 16 + 0x68 is
    // 0x789ABAD8; its low 28 bits, 0x89ABAD8, xor 7 * 16 give 0x89ABAA8.
    if (h >= 0x10000000u) h = (h & 0x0FFFFFFFu) ^ ((h >> 28) * 16);
  }
  return h;
}

PropertyTable::Node** PropertyTable::Find(const char* lowerName, uint32_t hash) const {
  // The mask picks a bucket only because the count is a power of two: with 16 buckets, hash 0x672
  // gives bucket 2. For an absent name the result is the null link that ends the chain.
  Node** link = &m_buckets[hash & static_cast<uint32_t>(m_bucketCount - 1)];
  while (*link && std::strcmp((*link)->name.Chars(), lowerName) != 0) link = &(*link)->next;
  return link;
}

bool PropertyTable::Set(const char* name, void* value, int32_t type, StoredValue* replaced) {
  if (replaced) *replaced = StoredValue{nullptr, 0};
  PropertyKey lower(name);
  if (lower.empty()) return false;
  Node** link = Find(lower.c_str(), lower.hash());
  // On this path replaced keeps type 0, since no old value leaves the table.
  if (*link && (*link)->type == kPropertyDouble && type == kPropertyDouble) {
    // A number changes where it stands: readers on other threads hold the pointer they were
    // given (an animation steps the value while the script reads it), so it stays valid for the
    // property's life and is written as one word.
    StoreRealInPlace(static_cast<double*>((*link)->value), value ? *static_cast<const double*>(value) : 0.0);
    return true;
  }
  void* stored = nullptr;
  // The new form is made before the old value is released. A failure thus leaves the table
  // unchanged, and setting the same counted object again raises its count before lowering it.
  if (!StoredForm(value, type, &stored)) return false;
  if (*link) {
    if (replaced)
      *replaced = StoredValue{(*link)->value, (*link)->type};
    else
      ReleaseStored((*link)->value, (*link)->type);
    (*link)->value = stored;
    (*link)->type = type;
    return true;
  }
  // Used without g_poolLock: this table's own share in g_tables keeps the pool alive, and the pool
  // locks itself.
  Node* node = g_pool->New();
  if (!node || !node->name.Assign(lower.c_str(), static_cast<int>(lower.size()))) {
    if (node) g_pool->Delete(node);
    ReleaseStored(stored, type);
    return false;
  }
  node->value = stored;
  node->type = type;
  node->next = nullptr;
  *link = node;
  ++m_count;
  return true;
}

void* PropertyTable::Get(const char* name, int32_t* type, bool addRef) const {
  void* value = nullptr;
  Lookup(name, &value, type, addRef);
  return value;
}

bool PropertyTable::Lookup(const char* name, void** value, int32_t* type, bool addRef) const {
  return Lookup(PropertyKey(name), value, type, addRef);
}

bool PropertyTable::Lookup(const PropertyKey& key, void** value, int32_t* type, bool addRef) const {
  Node* node = *Find(key.c_str(), key.hash());
  if (!node) return false;
  if (type) *type = node->type;
  bool counted = node->type == kPropertyObject || node->type == kPropertyCounted || node->type == kPropertyCountedOwned;
  // The caller's reference is separate from the table's, and also covers kPropertyObject, for
  // which the table holds none.
  if (addRef && counted && node->value) static_cast<IQorObject*>(node->value)->AddRef();
  *value = node->value;
  return true;
}

bool PropertyTable::Remove(const char* name) {
  PropertyKey lower(name);
  Node** link = Find(lower.c_str(), lower.hash());
  Node* node = *link;
  if (!node) return false;
  *link = node->next;
  // The entry is unlinked by now, so a Release that looks into this table no longer finds it.
  ReleaseStored(node->value, node->type);
  g_pool->Delete(node);
  --m_count;
  return true;
}

bool PropertyTable::RemoveType(int32_t type, TArray<StoredValue>* removed) {
  for (int b = 0; b < m_bucketCount; ++b) {
    Node** link = &m_buckets[b];
    while (Node* node = *link) {
      if (node->type != type) {
        link = &node->next;
        continue;
      }
      // Listed before it is unlinked: if the list cannot grow, this value stays in the table,
      // while those already listed belong to the caller.
      if (!removed->Append(StoredValue{node->value, node->type})) return false;
      *link = node->next;
      g_pool->Delete(node);
      --m_count;
    }
  }
  return true;
}

void PropertyTable::ReleaseValue(const StoredValue& stored) { ReleaseStored(stored.value, stored.type); }

void PropertyTable::Clear() {
  for (int b = 0; b < m_bucketCount; ++b) {
    // Takes the head off each time, so the chain stays whole while a value is released.
    while (Node* node = m_buckets[b]) {
      m_buckets[b] = node->next;
      ReleaseStored(node->value, node->type);
      g_pool->Delete(node);
    }
  }
  m_count = 0;
}

int PropertyTable::NodeChunkCount() {
  std::lock_guard<std::mutex> guard(g_poolLock);
  return g_pool ? g_pool->ChunkCount() : 0;
}
