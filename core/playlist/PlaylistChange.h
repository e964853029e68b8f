// The changes of a playlist as its listeners receive them: one
// PlaylistChangeList per batch (everything changed under one holding of the
// playlist's lock), delivered on the playlist's worker thread.
//
// Threading: a batch is built under the playlist's lock and read only by the
// worker thread after that; listeners read it and must not keep it.
#pragma once

#include <cstdint>
#include <new>

#include "core/playlist/PlaylistItemInfo.h"
#include "framework/foundation/TArray.h"

// The codes and the names the script objects report them by ("changetype").
#define ZB_PLAYLIST_CHANGE_TYPES(X)                    \
  X(kItemsAdded, "ItemsAdded")                         \
  X(kItemsRemoved, "ItemsRemoved")                     \
  X(kItemsUpdated, "ItemsUpdated")                     \
  X(kItemsMoved, "ItemsMoved")                         \
  X(kAllItemsRemoved, "AllItemsRemoved")               \
  X(kAllItemsMoved, "AllItemsMoved")                   \
  X(kIdleScanStarted, "IdleScanStarted")               \
  X(kIdleScanStopped, "IdleScanStopped")               \
  X(kIdleScanSettingChanged, "IdleScanSettingChanged") \
  X(kScanningStarted, "ScanningStarted")               \
  X(kScanningFinished, "ScanningFinished")

enum class PlaylistChangeType : int32_t {
#define ZB_PLAYLIST_CHANGE_CODE(name, text) name,
  ZB_PLAYLIST_CHANGE_TYPES(ZB_PLAYLIST_CHANGE_CODE)
#undef ZB_PLAYLIST_CHANGE_CODE
};

inline const char* PlaylistChangeTypeName(PlaylistChangeType type) {
  static const char* const kNames[] = {
#define ZB_PLAYLIST_CHANGE_NAME(name, text) text,
      ZB_PLAYLIST_CHANGE_TYPES(ZB_PLAYLIST_CHANGE_NAME)
#undef ZB_PLAYLIST_CHANGE_NAME
  };
  int i = static_cast<int>(type);
  return i >= 0 && i < static_cast<int>(sizeof(kNames) / sizeof(kNames[0])) ? kNames[i] : "";
}

using PlaylistUIDList = TArray<PlaylistUID>;

// One change: ItemsAdded lists the new UIDs in list order with IDAfter as the
// caller gave it (kBeforeFirst, kAfterLast or a UID); ItemsRemoved one run of
// neighbouring removed entries; ItemsUpdated each updated UID once;
// ItemsMoved one moved run with the UID now before it (kBeforeFirst at the
// front); AllItemsMoved every UID in the new order; the other codes carry
// nothing.
struct PlaylistChange {
  PlaylistChangeType type;
  PlaylistUIDList ids;
  PlaylistUID idAfter;

  explicit PlaylistChange(PlaylistChangeType t, PlaylistUID after = kBeforeFirst) : type(t), idAfter(after) {}
};

// A batch of changes, oldest first. Records are constructed when they are
// added (each holds an array of its own).
class PlaylistChangeList : public TArray<PlaylistChange> {
 public:
  PlaylistChangeList() = default;
  // A new record at the end; null when the batch could not grow.
  PlaylistChange* Add(PlaylistChangeType type, PlaylistUID idAfter = kBeforeFirst) {
    if (m_count == m_capacity && !Grow()) return nullptr;
    PlaylistChange* slot = new (m_items + m_count) PlaylistChange(type, idAfter);
    ++m_count;
    return slot;
  }
  PlaylistChange* Last() { return m_count ? &m_items[m_count - 1] : nullptr; }
};
