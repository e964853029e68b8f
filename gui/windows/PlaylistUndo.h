// PlaylistUndo: the playlist window's undo and redo records. A record is a move or a removal of
// entries, cut into runs of neighbouring rows, each run with the entry that stood just above it
// (0 at the top), so that undoing puts every run back where it was: a removal's runs keep full
// copies of their entries, which return with their own IDs. The undo stack keeps the ten newest
// records; a new record clears the redo stack.
//
// Threading: none of its own; the window holds its undo lock around every call.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "core/playlist/IPlaylist.h"  // with the entry records and change lists

namespace gui {

struct PlaylistUndoRun {
  PlaylistUID above = kBeforeFirst;
  PlaylistUIDList ids;
  PlaylistItemInfoList items;  // a removal's entries, in order
};

struct PlaylistUndoRecord {
  enum Kind { kMove = 0, kRemoval = 1 };
  Kind kind = kRemoval;
  std::vector<PlaylistUndoRun> runs;  // in list order
  PlaylistUIDList ids;                // the moved or removed entries
  PlaylistUID target = kBeforeFirst;  // a move's drop target
};

class PlaylistUndoStacks {
 public:
  static constexpr size_t kDepth = 10;

  // A new action's record: the redo stack empties, and the oldest record goes beyond ten.
  void Push(std::unique_ptr<PlaylistUndoRecord> record) {
    m_redo.clear();
    Keep(std::move(record));
  }
  // A redone move's record, back on the undo stack (the redo stack stays).
  void Keep(std::unique_ptr<PlaylistUndoRecord> record) {
    if (m_undo.size() == kDepth) m_undo.pop_front();
    m_undo.push_back(std::move(record));
  }
  std::unique_ptr<PlaylistUndoRecord> PopUndo() { return Pop(&m_undo); }
  std::unique_ptr<PlaylistUndoRecord> PopRedo() { return Pop(&m_redo); }
  void PushRedo(std::unique_ptr<PlaylistUndoRecord> record) { m_redo.push_back(std::move(record)); }
  size_t UndoCount() const { return m_undo.size(); }
  size_t RedoCount() const { return m_redo.size(); }

 private:
  using Stack = std::deque<std::unique_ptr<PlaylistUndoRecord>>;
  static std::unique_ptr<PlaylistUndoRecord> Pop(Stack* stack) {
    if (stack->empty()) return nullptr;
    std::unique_ptr<PlaylistUndoRecord> record = std::move(stack->back());
    stack->pop_back();
    return record;
  }
  Stack m_undo;  // oldest first
  Stack m_redo;  // oldest first
};

}  // namespace gui
