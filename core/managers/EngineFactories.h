// The one place where the managers get their engines: a new playlist and a
// new player, each counted once for the caller. The engines' own parts define
// these functions.
#pragma once

#include "core/player/IPlayer.h"
#include "core/playlist/IPlaylist.h"

class PlayerOwner;

// 0; kErrOutOfMemory.
int CreatePlaylistEngine(IPlaylist** out);
// A player bound to its owner (which it counts through Identity while it
// runs). 0; kErrOutOfMemory.
int CreatePlayerEngine(PlayerOwner* owner, IPlayer** out);
