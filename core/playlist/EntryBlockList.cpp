#include "core/playlist/EntryBlockList.h"

#include <algorithm>
#include <cstring>

#include "core/playlist/PlaylistEntry.h"

EntryBlockList::EntryBlockList() : m_first(new EntryBlock), m_last(m_first) {}

EntryBlockList::~EntryBlockList() {
  for (EntryBlock* b = m_first; b;) {
    EntryBlock* next = b->next;
    delete b;
    b = next;
  }
}

void EntryBlockList::Clear() {
  Changed();
  for (EntryBlock* b = m_first->next; b;) {
    EntryBlock* next = b->next;
    delete b;
    b = next;
  }
  m_first->next = nullptr;
  m_first->count = 0;
  m_last = m_first;
  m_count = 0;
}

void EntryBlockList::BuildIndex() const {
  m_blocks.clear();
  m_starts.clear();
  uint32_t start = 0;
  for (EntryBlock* b = m_first; b; b = b->next) {
    b->ordinal = static_cast<uint32_t>(m_blocks.size());
    m_blocks.push_back(b);
    m_starts.push_back(start);
    start += static_cast<uint32_t>(b->count);
  }
  m_indexed = true;
}

EntrySlot* EntryBlockList::SlotAt(uint32_t position) const {
  if (position >= m_count) return nullptr;
  if (!m_indexed) BuildIndex();
  // The last block whose first position is at or before position (only the
  // last block can be empty, and it starts at the count).
  size_t at = static_cast<size_t>(std::upper_bound(m_starts.begin(), m_starts.end(), position) - m_starts.begin()) - 1;
  return &m_blocks[at]->slots[position - m_starts[at]];
}

uint32_t EntryBlockList::PositionOf(const EntrySlot* slot) const {
  if (!m_indexed) BuildIndex();
  const EntryBlock* block = slot->block;
  return m_starts[block->ordinal] + static_cast<uint32_t>(slot - block->slots);
}

EntrySlot* EntryBlockList::First() const { return m_count ? &m_first->slots[0] : nullptr; }

EntrySlot* EntryBlockList::Last() const {
  // The last block may be the empty one a large first insert left behind.
  for (EntryBlock* b = m_last; b; b = b->prev)
    if (b->count) return &b->slots[b->count - 1];
  return nullptr;
}

EntrySlot* EntryBlockList::Next(EntrySlot* slot) {
  EntryBlock* block = slot->block;
  int index = static_cast<int>(slot - block->slots);
  if (index + 1 < block->count) return slot + 1;
  EntryBlock* next = block->next;
  return next && next->count ? &next->slots[0] : nullptr;
}

EntrySlot* EntryBlockList::Prev(EntrySlot* slot) {
  EntryBlock* block = slot->block;
  int index = static_cast<int>(slot - block->slots);
  if (index > 0) return slot - 1;
  EntryBlock* prev = block->prev;
  return prev && prev->count ? &prev->slots[prev->count - 1] : nullptr;
}

void EntryBlockList::Repoint(EntryBlock* block, int from) {
  for (int i = from; i < block->count; ++i) block->slots[i].entry->slot = &block->slots[i];
}

EntryBlock* EntryBlockList::NewBlockBefore(EntryBlock* block) {
  EntryBlock* made = new EntryBlock;
  made->next = block;
  made->prev = block->prev;
  if (block->prev)
    block->prev->next = made;
  else
    m_first = made;
  block->prev = made;
  return made;
}

void EntryBlockList::Unlink(EntryBlock* block) {
  if (block->prev)
    block->prev->next = block->next;
  else
    m_first = block->next;
  if (block->next)
    block->next->prev = block->prev;
  else
    m_last = block->prev;
  delete block;
}

void EntryBlockList::Locate(uint32_t position, EntryBlock** block, int* index) const {
  EntryBlock* b = m_first;
  while (b->next && position >= static_cast<uint32_t>(b->count)) {
    position -= static_cast<uint32_t>(b->count);
    b = b->next;
  }
  *block = b;
  *index = static_cast<int>(position);
}

EntrySlot* EntryBlockList::InsertAt(uint32_t position, PlaylistEntry* const* entries, int n) {
  if (n <= 0) return nullptr;
  if (position > m_count) position = m_count;
  EntryBlock* block;
  int index;
  Locate(position, &block, &index);
  EntrySlot* first = Insert(block, index, entries, n);
  Changed();
  return first;
}

EntrySlot* EntryBlockList::InsertInPlace(EntryBlock* block, int index, PlaylistEntry* const* entries, int n) {
  for (int i = block->count - 1; i >= index; --i) block->slots[i + n].entry = block->slots[i].entry;
  for (int i = 0; i < n; ++i) block->slots[index + i].entry = entries[i];
  block->count += n;
  m_count += static_cast<uint32_t>(n);
  Repoint(block, index);
  return &block->slots[index];
}

// Runs that fit go into the block in place; a block that cannot take a run
// at an inner index is split there; runs of kSmallRun and more get blocks of
// their own, filled to kBlockSlots, before the block that was chosen.
EntrySlot* EntryBlockList::Insert(EntryBlock* block, int index, PlaylistEntry* const* entries, int n) {
  EntrySlot* first = nullptr;
  while (n > 0) {
    const bool small = n < kSmallRun;
    if (index > 0) {
      if (small && block->count + n <= kBlockSlots) {
        EntrySlot* at = InsertInPlace(block, index, entries, n);
        return first ? first : at;
      }
      if (index == block->count && block->next) {
        block = block->next;
        index = 0;
        continue;
      }
    }
    if (index == 0) {
      if (small && block->count + n <= kBlockSlots) {
        EntrySlot* at = InsertInPlace(block, 0, entries, n);
        return first ? first : at;
      }
      // New blocks before this one, each filled up; what does not fit in the
      // first goes on after it.
      EntryBlock* made = NewBlockBefore(block);
      const int take = std::min(n, kBlockSlots);
      for (int i = 0; i < take; ++i) made->slots[i].entry = entries[i];
      made->count = take;
      m_count += static_cast<uint32_t>(take);
      Repoint(made, 0);
      if (!first) first = &made->slots[0];
      entries += take;
      n -= take;
      block = made;
      index = made->count;
      continue;
    }
    // Split at index: the head goes to the block before (when that stays
    // small) or to a new block before this one.
    EntryBlock* prev = block->prev;
    if (prev && (small ? n : 0) + prev->count + index <= kSplitHeadMax) {
      for (int i = 0; i < index; ++i) prev->slots[prev->count + i].entry = block->slots[i].entry;
      int from = prev->count;
      prev->count += index;
      Repoint(prev, from);
    } else {
      EntryBlock* head = NewBlockBefore(block);
      for (int i = 0; i < index; ++i) head->slots[i].entry = block->slots[i].entry;
      head->count = index;
      Repoint(head, 0);
    }
    const int rest = block->count - index;
    if (rest + n <= kBlockSlots) {
      // The rest may move either way (n below or above index).
      std::memmove(&block->slots[n], &block->slots[index], static_cast<size_t>(rest) * sizeof(EntrySlot));
      for (int i = 0; i < n; ++i) block->slots[i].entry = entries[i];
      block->count = n + rest;
      m_count += static_cast<uint32_t>(n);
      Repoint(block, 0);
      return first ? first : &block->slots[0];
    }
    for (int i = 0; i < rest; ++i) block->slots[i].entry = block->slots[index + i].entry;
    block->count = rest;
    Repoint(block, 0);
    index = 0;
  }
  return first;
}

void EntryBlockList::RemoveAt(uint32_t position, uint32_t n) {
  if (n == 0 || position >= m_count) return;
  n = std::min(n, m_count - position);
  // The block that holds position (never the end of a block).
  EntrySlot* slot = SlotAt(position);
  RemoveRange(slot->block, static_cast<int>(slot - slot->block->slots), n);
  Changed();
}

void EntryBlockList::RemoveRange(EntryBlock* block, int index, uint32_t n) {
  if (index == 0) {
    // Whole blocks go; the list's only block is kept and emptied instead.
    while (block && n > 0 && n >= static_cast<uint32_t>(block->count) && block->count > 0) {
      n -= static_cast<uint32_t>(block->count);
      m_count -= static_cast<uint32_t>(block->count);
      EntryBlock* next = block->next;
      if (m_first == m_last) {
        block->count = 0;
        return;
      }
      Unlink(block);
      block = next;
    }
    if (!block || n == 0) return;
  }
  const int m = static_cast<int>(std::min<uint32_t>(n, static_cast<uint32_t>(block->count - index)));
  for (int i = index; i + m < block->count; ++i) block->slots[i].entry = block->slots[i + m].entry;
  block->count -= m;
  m_count -= static_cast<uint32_t>(m);
  if (n > static_cast<uint32_t>(m) && block->next) RemoveRange(block->next, 0, n - static_cast<uint32_t>(m));
  if (Compact(block) == block) Repoint(block, index);
}

void EntryBlockList::RemoveEntries(PlaylistEntry* const* entries, size_t n) {
  if (n == 0) return;
  // The blocks that hold them, in list order, each once; a removed entry
  // leaves an empty slot behind, so the sweep tells the kept ones without
  // reading them.
  std::vector<EntryBlock*> touched;
  for (size_t i = 0; i < n; ++i) {
    PlaylistEntry* e = entries[i];
    EntryBlock* block = e->slot->block;
    if (touched.empty() || touched.back() != block) touched.push_back(block);
    e->slot->entry = nullptr;
    e->slot = nullptr;
  }
  for (EntryBlock* block : touched) m_count -= static_cast<uint32_t>(Sweep(block));
  // Last to first: merging a block into a neighbour frees only the block
  // itself or the one after it, never one still to be looked at.
  for (auto at = touched.rbegin(); at != touched.rend(); ++at) {
    EntryBlock* block = *at;
    if (block->count == 0) {
      if (m_first != m_last) Unlink(block);  // the list's only block stays, empty
    } else {
      Compact(block);
    }
  }
  Changed();
}

int EntryBlockList::Sweep(EntryBlock* block) {
  int kept = 0;
  for (int i = 0; i < block->count; ++i) {
    PlaylistEntry* e = block->slots[i].entry;
    if (!e) continue;
    if (kept != i) {
      block->slots[kept].entry = e;
      e->slot = &block->slots[kept];
    }
    ++kept;
  }
  const int removed = block->count - kept;
  block->count = kept;
  return removed;
}

EntryBlock* EntryBlockList::Compact(EntryBlock* block) {
  if (block->count > kMergeBelow) return block;
  EntryBlock* next = block->next;
  EntryBlock* prev = block->prev;
  if (next && next->count <= kMergeBelow && (!prev || next->count < prev->count)) {
    const int from = block->count;
    for (int i = 0; i < next->count; ++i) block->slots[from + i].entry = next->slots[i].entry;
    block->count += next->count;
    Repoint(block, from);
    Unlink(next);
    return block;
  }
  if (prev && prev->count <= kMergeBelow) {
    const int from = prev->count;
    for (int i = 0; i < block->count; ++i) prev->slots[from + i].entry = block->slots[i].entry;
    prev->count += block->count;
    Repoint(prev, from);
    Unlink(block);
    return prev;
  }
  return block;
}

void EntryBlockList::MoveRange(uint32_t destination, uint32_t source, uint32_t n) {
  if (n == 0 || destination == source || source >= m_count) return;
  n = std::min(n, m_count - source);
  std::vector<PlaylistEntry*> run;
  run.reserve(n);
  EntrySlot* slot = SlotAt(source);
  for (uint32_t i = 0; i < n && slot; ++i, slot = Next(slot)) run.push_back(slot->entry);
  RemoveAt(source, n);
  InsertAt(std::min(destination, m_count), run.data(), static_cast<int>(run.size()));
}

std::vector<PlaylistEntry*> EntryBlockList::Entries() const {
  std::vector<PlaylistEntry*> out;
  out.reserve(m_count);
  for (EntryBlock* b = m_first; b; b = b->next)
    for (int i = 0; i < b->count; ++i) out.push_back(b->slots[i].entry);
  return out;
}

std::vector<int> EntryBlockList::BlockCounts() const {
  std::vector<int> out;
  for (EntryBlock* b = m_first; b; b = b->next) out.push_back(b->count);
  return out;
}
