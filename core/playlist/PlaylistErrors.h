// The "Zimbrel Playlist Control" error set: X(position name, text), in
// position order from 0.
#pragma once

#include "core/common/CoreErrorSet.h"

// A position is just the place in this list: kPlaylistErrIdNotFound is 0, kPlaylistErrIdTwice is
// 1. A row inserted in the middle renumbers those after it, so new rows belong at the end.
#define ZB_PLAYLIST_ERRORS(X)                                                                                 \
  X(kPlaylistErrIdNotFound, "an ID specified was not found in the playlist")                                  \
  X(kPlaylistErrIdTwice, "an ID was specified more than once")                                                \
  X(kPlaylistErrAfterItself, "it's impossible to move an entry to be after itself")                           \
  X(kPlaylistErrDestinationNotFound, "the destination ID specified was not found in the playlist")            \
  X(kPlaylistErrNoUrl, "a playlist item info structure was missing its required URL member")                  \
  X(kPlaylistErrIdInUse, "you tried to add an item to the playlist with an ID that another item already had") \
  X(kPlaylistErrPlayTimeUndefined, "total play time of playlist incalculable due to undefined member")

// The count follows the last row, so seven rows, 0 to 6, make it 7.
enum PlaylistErrorPosition : int {
#define ZB_PLAYLIST_ERROR_POSITION(name, text) name,
  ZB_PLAYLIST_ERRORS(ZB_PLAYLIST_ERROR_POSITION)
#undef ZB_PLAYLIST_ERROR_POSITION
      kPlaylistErrorCount
};

inline constexpr const char kPlaylistErrorSetName[] = "Zimbrel Playlist Control";

// Positions are not return codes: PlaylistError asks this one shared set for the code at each
// call.
CoreErrorSet& PlaylistErrors();
// The code of a position of the set in this process.
inline int PlaylistError(int position) { return PlaylistErrors().Code(position); }
