// The "Zimbrel Audio Player Control" error set: X(position name, text), in
// position order from 0.
#pragma once

#include "core/common/CoreErrorSet.h"

#define ZB_PLAYER_ERRORS(X)                                                   \
  X(kPlayerErrNoPlaylist, "no playlist has been selected to play files from") \
  X(kPlayerErrPlaylistEmpty, "the playlist is empty")                         \
  X(kPlayerErrRefusedToPlay, "audio system refused to play this file")        \
  X(kPlayerErrRefusedToLoad, "audio system refused to load this file")        \
  X(kPlayerErrAlreadyPlaying, "already playing")                              \
  X(kPlayerErrNotPlaying, "not currently playing")                            \
  X(kPlayerErrInternal, "internal audio system error")                        \
  X(kPlayerErrAlreadyPaused, "already paused")                                \
  X(kPlayerErrNothingToPlay, "nothing to play")

enum PlayerErrorPosition : int {
#define ZB_PLAYER_ERROR_POSITION(name, text) name,
  ZB_PLAYER_ERRORS(ZB_PLAYER_ERROR_POSITION)
#undef ZB_PLAYER_ERROR_POSITION
      kPlayerErrorCount
};

inline constexpr const char kPlayerErrorSetName[] = "Zimbrel Audio Player Control";

CoreErrorSet& PlayerErrors();
// The code of a position of the set in this process.
inline int PlayerError(int position) { return PlayerErrors().Code(position); }
