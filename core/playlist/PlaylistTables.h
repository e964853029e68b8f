// The tables that find a playlist's entries: by UID (the live entries, and
// the removed entries that are still held), by URL (without regard to case;
// several entries may share one), and the number of live entries that carry
// each token name.
//
// The URL and token tables are arrays of buckets, each bucket a chain of
// nodes in the order they were added (so the first node found for a URL is
// the earliest added of the entries with that URL); a text's bucket comes
// from the low bits of a hash over its lower-cased 16-bit characters in which
// every character moves every bit (TextHash), so that a library's paths,
// which share long beginnings and endings ("file:///music/Artist/Album/",
// ".mp3"), spread over all the buckets.
// Their nodes come from the library's node pools, one per kind of table,
// shared by every playlist (made with the first table of the kind, freed
// with the last). The UID table keeps its entries in one array instead. A
// UID's place comes from its multiplicative hash (UIDs from the instance
// counter are consecutive numbers, which a plain cut of their bits would
// pile into one place).
//
// Removing many entries at once: the UID table takes them out in the order
// of their places in its array, so that a removal of half a large playlist
// walks the array from start to end instead of jumping about it; a URL node
// is known to its entry and knows the link that leads to it, so it leaves
// its chain without a hash of its URL or a walk of the chain.
//
// A table starts with its given number of buckets (the largest power of two
// not above the size hint) and doubles them as it fills (more than two nodes
// per bucket; the UID table at half full), so lookups stay flat however large
// the playlist grows.
//
// Threading: none of its own; the playlist's lock guards a table. The node
// pools lock themselves.
#pragma once

#include <cstdint>
#include <vector>

#include "core/playlist/ItemPool.h"
#include "core/playlist/PlaylistItemInfo.h"

struct PlaylistEntry;

// The hash of the text, lower-cased first unless caseSensitive: FNV-1a over
// its 16-bit characters, finished by a mix of the high bits into the low.
uint32_t TextHash(const TString<unsigned short>& text, bool caseSensitive);

// The number of buckets for a size hint: the largest power of two not above
// it (1 for hints of 1 and below).
uint32_t BucketCountFor(uint32_t sizeHint);

// Open addressing: the UIDs and entries stand in one array (at most half
// full), probed linearly from the UID's multiplicative hash, so a lookup
// touches one place of the array and the entry.
class UidTable {
 public:
  explicit UidTable(uint32_t sizeHint);
  UidTable(const UidTable&) = delete;
  UidTable& operator=(const UidTable&) = delete;

  PlaylistEntry* Find(PlaylistUID uid) const;
  // Asks the processor to fetch the UID's home place (a hint; nothing changes).
  void Prefetch(PlaylistUID uid) const { __builtin_prefetch(&m_slots[Home(uid)]); }
  // Duplicates are the caller's concern.
  bool Insert(PlaylistEntry* entry);
  bool Remove(PlaylistUID uid);
  // Removes the UIDs (each in the table once).
  void RemoveEach(std::vector<PlaylistUID> uids);
  void Clear();
  // Room for size entries without growing on the way.
  void Reserve(uint32_t size);
  uint32_t Size() const { return m_size; }
  uint32_t BucketCount() const { return static_cast<uint32_t>(m_slots.size()); }
  // Every entry, in the array's order.
  template <class F>
  void ForEach(F f) const {
    for (const Slot& s : m_slots)
      if (s.entry) f(s.entry);
  }

 private:
  struct Slot {
    PlaylistUID key;
    PlaylistEntry* entry;  // null: empty
  };
  // The high bits of the product with 2^32 / golden ratio (a shift of 32,
  // one place, gives 0).
  uint32_t Home(PlaylistUID uid) const {
    return static_cast<uint32_t>(static_cast<uint64_t>(uid * 2654435769u) >> m_shift);
  }
  void Grow();

  std::vector<Slot> m_slots;
  uint32_t m_shift;
  uint32_t m_size = 0;
};

// A URL's node. link is the pointer that leads to it (its bucket's head, or
// the next of the node before it); the entry's urlNode leads back to it.
struct UrlNode {
  TString<unsigned short> key;
  PlaylistEntry* value;
  UrlNode* next;
  UrlNode** link;
  uint32_t hash;
};

// An entry stands in the table at most once (under the URL it was added
// with); the table keeps the entry's urlNode.
class UrlTable {
 public:
  using Node = UrlNode;

  explicit UrlTable(uint32_t sizeHint);
  ~UrlTable();
  UrlTable(const UrlTable&) = delete;
  UrlTable& operator=(const UrlTable&) = delete;

  bool Insert(const TString<unsigned short>& url, PlaylistEntry* entry);
  // Room for size nodes without growing on the way.
  void Reserve(uint32_t size);
  // The first entry added under the URL (any case); null when none.
  PlaylistEntry* Find(const TString<unsigned short>& url) const;
  // Removes the entry's node; false when it has none.
  bool Remove(PlaylistEntry* entry);
  // Removes the nodes of the entries (each has one), their nodes given back
  // to the pool in batches.
  void RemoveEntries(PlaylistEntry* const* entries, size_t n);
  void RemoveEntries(const std::vector<PlaylistEntry*>& entries) { RemoveEntries(entries.data(), entries.size()); }
  // Empties the table; the entries it held must still exist (they are told
  // that they have no node).
  void Clear();
  uint32_t Size() const { return m_size; }

 private:
  // Takes the node out of its chain and from its entry (not from the pool).
  void Unlink(Node* node);
  void Grow();

  ItemPool<Node>* m_pool;  // the library's pool of URL nodes
  std::vector<Node*> m_buckets;
  uint32_t m_size = 0;
};

class TokenTable {
 public:
  struct Node {
    TString<unsigned short> key;
    int32_t count;
    Node* next;
    uint32_t hash;
  };

  explicit TokenTable(uint32_t sizeHint);
  ~TokenTable();
  TokenTable(const TokenTable&) = delete;
  TokenTable& operator=(const TokenTable&) = delete;

  // One more (one fewer) live entry carries the name; a name whose count
  // falls to 0 leaves the table.
  void Count(const TString<unsigned short>& name);
  void Uncount(const TString<unsigned short>& name);
  // The count of a name (any case); 0 when absent.
  int32_t CountOf(const TString<unsigned short>& name) const;
  void Clear();
  uint32_t Size() const { return m_size; }
  template <class F>
  void ForEach(F f) const {
    for (Node* n : m_buckets)
      for (; n; n = n->next) f(n->key, n->count);
  }

 private:
  Node* FindNode(const TString<unsigned short>& name, uint32_t hash) const;
  void Grow();

  ItemPool<Node>* m_pool;  // the library's pool of token nodes
  std::vector<Node*> m_buckets;
  uint32_t m_size = 0;
};
