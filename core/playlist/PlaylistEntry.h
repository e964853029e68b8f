// PlaylistEntry: one entry inside a playlist: its record, its place in the
// block list, its references and its links in the shuffle order.
//
// Inside the engine the record's UID is the entry's UID, its version the
// structure version at which the entry was added, and its transient flag
// the removed flag.
#pragma once

#include <cstdint>

#include "core/playlist/PlaylistItemInfo.h"
#include "framework/foundation/RefCount.h"

struct EntrySlot;
struct UrlNode;

struct PlaylistEntry {
  PlaylistItemInfo info;
  EntrySlot* slot = nullptr;   // in the block list while live
  UrlNode* urlNode = nullptr;  // in the URL table while live (the table keeps it)
  // The list holds one reference while the entry is live; AddRefItems adds
  // more. A removed entry stays readable and navigable while it has any.
  RefCount references;
  PlaylistUID shufflePrev = kNoUID;
  PlaylistUID shuffleNext = kNoUID;
  // Once removed: the entries that stood before and after it.
  PlaylistUID removalPrev = kNoUID;
  PlaylistUID removalNext = kNoUID;

  PlaylistUID Uid() const { return info.uid; }
  bool Removed() const { return info.transient != 0; }
};
