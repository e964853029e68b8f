#include "core/playlist/PlaylistTables.h"

#include <mutex>

#include "core/playlist/ItemPool.h"
#include "core/playlist/PlaylistEntry.h"
#include "core/playlist/RadixSort.h"
#include "framework/foundation/PathUtils.h"

namespace {

// The library's node pool of one kind, made by the first table of the kind
// and freed with the last.
template <class Node>
class NodePool {
 public:
  static ItemPool<Node>* Join() {
    std::lock_guard<std::mutex> guard(Lock());
    if (Users()++ == 0) Pool() = new ItemPool<Node>;
    return Pool();
  }
  static void Leave() {
    std::lock_guard<std::mutex> guard(Lock());
    if (--Users() == 0) {
      delete Pool();
      Pool() = nullptr;
    }
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static int& Users() {
    static int users = 0;
    return users;
  }
  static ItemPool<Node>*& Pool() {
    static ItemPool<Node>* pool = nullptr;
    return pool;
  }
};

// Appends node at the end of the chain that starts at head.
template <class Node>
void Append(Node*& head, Node* node) {
  node->next = nullptr;
  Node** at = &head;
  while (*at) at = &(*at)->next;
  *at = node;
}

// Doubles the buckets, keeping the order of the nodes within each chain.
template <class Node, class BucketOf>
void Rehash(std::vector<Node*>& buckets, BucketOf bucketOf) {
  std::vector<Node*> grown(buckets.size() * 2, nullptr);
  std::vector<Node*> tails(grown.size(), nullptr);
  for (Node* head : buckets) {
    for (Node* n = head; n;) {
      Node* next = n->next;
      n->next = nullptr;
      uint32_t b = bucketOf(n);
      if (tails[b])
        tails[b]->next = n;
      else
        grown[b] = n;
      tails[b] = n;
      n = next;
    }
  }
  buckets.swap(grown);
}

constexpr uint32_t kNodesPerBucket = 2;
// Fewer UIDs than this are removed in the order given: sorting them by place
// pays only once they are many.
constexpr size_t kSortedRemovalFrom = 256;
// How far ahead a URL removal asks for the nodes of the entries to come, and
// (half as far) for the places their links write to.
constexpr size_t kNodeLookAhead = 16;

}  // namespace

uint32_t TextHash(const TString<unsigned short>& text, bool caseSensitive) {
  // FNV-1a over the 16-bit characters: each one is folded in and multiplied
  // through, so it moves every bit above its own...
  uint32_t h = 2166136261u;
  for (int i = 0; i < text.Length(); ++i) {
    unsigned c = text[i];
    if (!caseSensitive) c = FoldCase(c);
    h = (h ^ c) * 16777619u;
  }
  // ...and the finish mixes the high bits down into the low ones that pick
  // the bucket, so paths that differ only early on spread as widely as paths
  // that differ at the end.
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

uint32_t BucketCountFor(uint32_t sizeHint) {
  uint32_t buckets = 1;
  while (buckets * 2 <= sizeHint && buckets < 0x40000000u) buckets *= 2;
  return buckets;
}

// UidTable --------------------------------------------------------------------

UidTable::UidTable(uint32_t sizeHint) : m_slots(BucketCountFor(sizeHint), Slot{0, nullptr}) {
  uint32_t bits = 0;
  while ((1u << bits) < m_slots.size()) ++bits;
  m_shift = 32 - bits;
}

PlaylistEntry* UidTable::Find(PlaylistUID uid) const {
  const uint32_t mask = static_cast<uint32_t>(m_slots.size()) - 1;
  for (uint32_t i = Home(uid);; i = (i + 1) & mask) {
    const Slot& s = m_slots[i];
    if (!s.entry) return nullptr;
    if (s.key == uid) return s.entry;
  }
}

bool UidTable::Insert(PlaylistEntry* entry) {
  if (2 * (m_size + 1) > m_slots.size()) Grow();
  const uint32_t mask = static_cast<uint32_t>(m_slots.size()) - 1;
  uint32_t i = Home(entry->Uid());
  while (m_slots[i].entry) i = (i + 1) & mask;
  m_slots[i] = {entry->Uid(), entry};
  ++m_size;
  return true;
}

bool UidTable::Remove(PlaylistUID uid) {
  const uint32_t mask = static_cast<uint32_t>(m_slots.size()) - 1;
  uint32_t i = Home(uid);
  while (m_slots[i].entry && m_slots[i].key != uid) i = (i + 1) & mask;
  if (!m_slots[i].entry) return false;
  // Backward shift: every later member of the probe run whose home does not
  // lie between the hole and itself moves into the hole.
  for (uint32_t j = (i + 1) & mask; m_slots[j].entry; j = (j + 1) & mask) {
    const uint32_t home = Home(m_slots[j].key);
    const bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (between) continue;
    m_slots[i] = m_slots[j];
    i = j;
  }
  m_slots[i] = {0, nullptr};
  --m_size;
  return true;
}

void UidTable::RemoveEach(std::vector<PlaylistUID> uids) {
  // By home place: each removal starts where the last one left off or a
  // little after it, so the array is read once, in address order, however
  // scattered the UIDs are.
  if (uids.size() >= kSortedRemovalFrom) RadixSort(uids, 32 - m_shift, [this](PlaylistUID uid) { return Home(uid); });
  for (PlaylistUID uid : uids) Remove(uid);
}

void UidTable::Clear() {
  for (Slot& s : m_slots) s = {0, nullptr};
  m_size = 0;
}

void UidTable::Reserve(uint32_t size) {
  while (2 * static_cast<uint64_t>(size) > m_slots.size() && m_shift > 1) Grow();
}

void UidTable::Grow() {
  if (m_shift <= 1) return;
  std::vector<Slot> old(m_slots.size() * 2, Slot{0, nullptr});
  old.swap(m_slots);
  --m_shift;
  m_size = 0;
  for (const Slot& s : old)
    if (s.entry) Insert(s.entry);
}

// UrlTable --------------------------------------------------------------------

UrlTable::UrlTable(uint32_t sizeHint) : m_buckets(BucketCountFor(sizeHint), nullptr) {
  m_pool = NodePool<Node>::Join();
}

UrlTable::~UrlTable() {
  Clear();
  NodePool<Node>::Leave();
}

bool UrlTable::Insert(const TString<unsigned short>& url, PlaylistEntry* entry) {
  if (m_size >= kNodesPerBucket * m_buckets.size()) Grow();
  const uint32_t hash = TextHash(url, false);
  Node* node = m_pool->Alloc(Node{url, entry, nullptr, nullptr, hash});
  if (!node) return false;
  Node** at = &m_buckets[hash & (m_buckets.size() - 1)];
  while (*at) at = &(*at)->next;
  *at = node;
  node->link = at;
  entry->urlNode = node;
  ++m_size;
  return true;
}

PlaylistEntry* UrlTable::Find(const TString<unsigned short>& url) const {
  const uint32_t hash = TextHash(url, false);
  for (Node* n = m_buckets[hash & (m_buckets.size() - 1)]; n; n = n->next)
    if (n->hash == hash && CompareTextW(n->key.Chars(), url.Chars(), false) == 0) return n->value;
  return nullptr;
}

void UrlTable::Unlink(Node* node) {
  *node->link = node->next;
  if (node->next) node->next->link = node->link;
  node->value->urlNode = nullptr;
  --m_size;
}

bool UrlTable::Remove(PlaylistEntry* entry) {
  Node* node = entry->urlNode;
  if (!node) return false;
  Unlink(node);
  m_pool->Free(node);
  return true;
}

void UrlTable::RemoveEntries(PlaylistEntry* const* entries, size_t n) {
  std::vector<Node*> gone;
  gone.reserve(n);
  // Each unlink writes to the place its link names and to the node after it,
  // both anywhere in memory: they are asked for while the nodes of the
  // entries a little ahead are read, so the waits for them overlap.
  for (size_t i = 0; i < n; ++i) {
    if (i + kNodeLookAhead < n) __builtin_prefetch(entries[i + kNodeLookAhead]->urlNode);
    if (i + kNodeLookAhead / 2 < n) {
      if (const Node* ahead = entries[i + kNodeLookAhead / 2]->urlNode) {
        __builtin_prefetch(ahead->link, 1);
        if (ahead->next) __builtin_prefetch(ahead->next, 1);
      }
    }
    Node* node = entries[i]->urlNode;
    if (!node) continue;
    Unlink(node);
    gone.push_back(node);
  }
  m_pool->Free(gone.data(), gone.size());
}

void UrlTable::Clear() {
  std::vector<Node*> gone;
  gone.reserve(m_size);
  for (Node*& head : m_buckets) {
    for (Node* n = head; n; n = n->next) {
      n->value->urlNode = nullptr;
      gone.push_back(n);
    }
    head = nullptr;
  }
  m_pool->Free(gone.data(), gone.size());
  m_size = 0;
}

void UrlTable::Reserve(uint32_t size) {
  while (static_cast<uint64_t>(size) > kNodesPerBucket * m_buckets.size()) Grow();
}

void UrlTable::Grow() {
  Rehash(m_buckets, [&](Node* n) { return n->hash & (m_buckets.size() * 2 - 1); });
  // Every link names a place in the old buckets or a next that may have
  // changed: each is set again from the new chains.
  for (Node*& head : m_buckets) {
    Node** at = &head;
    for (Node* n = head; n; n = n->next) {
      n->link = at;
      at = &n->next;
    }
  }
}

// TokenTable ------------------------------------------------------------------

TokenTable::TokenTable(uint32_t sizeHint) : m_buckets(BucketCountFor(sizeHint), nullptr) {
  m_pool = NodePool<Node>::Join();
}

TokenTable::~TokenTable() {
  Clear();
  NodePool<Node>::Leave();
}

TokenTable::Node* TokenTable::FindNode(const TString<unsigned short>& name, uint32_t hash) const {
  for (Node* n = m_buckets[hash & (m_buckets.size() - 1)]; n; n = n->next)
    if (n->hash == hash && CompareTextW(n->key.Chars(), name.Chars(), false) == 0) return n;
  return nullptr;
}

void TokenTable::Count(const TString<unsigned short>& name) {
  const uint32_t hash = TextHash(name, false);
  if (Node* n = FindNode(name, hash)) {
    ++n->count;
    return;
  }
  if (m_size >= kNodesPerBucket * m_buckets.size()) Grow();
  Node* node = m_pool->Alloc(Node{name, 1, nullptr, hash});
  if (!node) return;
  Append(m_buckets[hash & (m_buckets.size() - 1)], node);
  ++m_size;
}

void TokenTable::Uncount(const TString<unsigned short>& name) {
  const uint32_t hash = TextHash(name, false);
  for (Node** at = &m_buckets[hash & (m_buckets.size() - 1)]; *at; at = &(*at)->next) {
    Node* n = *at;
    if (n->hash != hash || CompareTextW(n->key.Chars(), name.Chars(), false) != 0) continue;
    if (--n->count > 0) return;
    *at = n->next;
    m_pool->Free(n);
    --m_size;
    return;
  }
}

int32_t TokenTable::CountOf(const TString<unsigned short>& name) const {
  Node* n = FindNode(name, TextHash(name, false));
  return n ? n->count : 0;
}

void TokenTable::Clear() {
  ItemPool<Node>* pool = m_pool;
  for (Node*& head : m_buckets) {
    for (Node* n = head; n;) {
      Node* next = n->next;
      pool->Free(n);
      n = next;
    }
    head = nullptr;
  }
  m_size = 0;
}

void TokenTable::Grow() {
  Rehash(m_buckets, [&](Node* n) { return n->hash & (m_buckets.size() * 2 - 1); });
}
