// EntryBlockList: the order of a playlist's entries, kept in blocks of
// kBlockSlots entry pointers. Inserting or removing a run moves at most a
// block's worth of pointers, and every entry knows its own slot, which gives
// its position without a search: its index in its block plus the counts of
// the blocks before it. Those sums are kept in an index of the blocks, made
// again on the first position asked for after a change (one step per
// block), so a run of lookups between changes costs one step each (and a
// slot by position a binary search).
//
// Invariants: slots 0 .. count-1 of a block are used, in list order; each
// used slot's entry points back at that slot; the list order is the block
// order followed by the slot order; there is always at least one block, and
// only the last block can be empty (an empty list, or a large insert into an
// empty list that left the first block behind).
//
// Shape: runs of fewer than kSmallRun entries go into a block in place when
// they fit; larger runs get blocks of their own. After a removal a block of
// at most kMergeBelow entries merges with a neighbour that is as small; a
// block split for an insert gives its head (at most kSplitHeadMax entries) to
// the block before it.
//
// Threading: none of its own; the playlist's lock guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PlaylistEntry;
struct EntryBlock;

constexpr int kBlockSlots = 256;
constexpr int kSmallRun = 128;
constexpr int kMergeBelow = 64;
constexpr int kSplitHeadMax = 32;

struct EntrySlot {
  EntryBlock* block;
  PlaylistEntry* entry;
};

struct EntryBlock {
  EntryBlock* prev = nullptr;
  EntryBlock* next = nullptr;
  int count = 0;
  uint32_t ordinal = 0;  // place in the list's block index
  EntrySlot slots[kBlockSlots];

  EntryBlock() {
    for (EntrySlot& s : slots) {
      s.block = this;
      s.entry = nullptr;
    }
  }
};

class EntryBlockList {
 public:
  EntryBlockList();
  ~EntryBlockList();
  EntryBlockList(const EntryBlockList&) = delete;
  EntryBlockList& operator=(const EntryBlockList&) = delete;

  uint32_t Count() const { return m_count; }
  // Frees every block but one, which is left empty.
  void Clear();

  // The slot at a position; null at or past the end.
  EntrySlot* SlotAt(uint32_t position) const;
  // The position of a used slot.
  uint32_t PositionOf(const EntrySlot* slot) const;
  EntrySlot* First() const;
  EntrySlot* Last() const;
  static EntrySlot* Next(EntrySlot* slot);
  static EntrySlot* Prev(EntrySlot* slot);

  // Inserts the entries as one run so that the first stands at position
  // (Count() appends); answers the first one's slot (null for an empty run).
  EntrySlot* InsertAt(uint32_t position, PlaylistEntry* const* entries, int n);
  // Removes n entries from position on.
  void RemoveAt(uint32_t position, uint32_t n);
  // Removes the given entries (each listed once, in list order), wherever
  // they stand; each leaves without a slot. One pass over every block that
  // held one of them, and the block index made again once, when a position
  // is next asked for: removing k entries scattered over n costs about
  // k + (blocks touched) x kBlockSlots, not a walk of the blocks per run.
  void RemoveEntries(PlaylistEntry* const* entries, size_t n);
  void RemoveEntries(const std::vector<PlaylistEntry*>& entries) { RemoveEntries(entries.data(), entries.size()); }
  // Moves the n entries at source .. source+n-1 so that the first of them
  // stands at destination of the resulting list.
  void MoveRange(uint32_t destination, uint32_t source, uint32_t n);

  // Every entry in list order.
  std::vector<PlaylistEntry*> Entries() const;
  // For tests: the block counts in order.
  std::vector<int> BlockCounts() const;

 private:
  EntrySlot* Insert(EntryBlock* block, int index, PlaylistEntry* const* entries, int n);
  EntrySlot* InsertInPlace(EntryBlock* block, int index, PlaylistEntry* const* entries, int n);
  EntryBlock* NewBlockBefore(EntryBlock* block);
  void Unlink(EntryBlock* block);
  void RemoveRange(EntryBlock* block, int index, uint32_t n);
  // Merges a small block with a small neighbour; answers the block that now
  // holds its slots.
  EntryBlock* Compact(EntryBlock* block);
  // Moves the block's entries to its front, over the slots emptied by a
  // removal.
  static int Sweep(EntryBlock* block);
  static void Repoint(EntryBlock* block, int from);
  // The block and index of a position for an insert (Count() gives the end of
  // the last non-empty block).
  void Locate(uint32_t position, EntryBlock** block, int* index) const;

  void Changed() { m_indexed = false; }
  void BuildIndex() const;

  EntryBlock* m_first;
  EntryBlock* m_last;
  uint32_t m_count = 0;
  // The block index: every block in order and the position of its first slot.
  mutable std::vector<EntryBlock*> m_blocks;
  mutable std::vector<uint32_t> m_starts;
  mutable bool m_indexed = false;
};
