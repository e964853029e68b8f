// IMediaChainOwner: how a player's media chain asks its player for entries
// and tells it what it plays.
//
// Threading: called from the player thread (inside the chain's Start, Play
// and Stop) and from the chain's event threads (an entry ended, a format or
// instance changed); the player takes its playlist lock inside.
//
// Ownership: the chain holds the owner uncounted; the player outlives its
// chain. Records passed out are filled for the caller.
//
// Answers: 0 for success; player errors by position (PlayerErrors.h) or the
// playlist's errors.
//
// No GUID and no QueryInterface: a plain operation table.
#pragma once

#include "core/playlist/PlaylistItemInfo.h"
#include "framework/foundation/TString.h"

class IMediaChainOwner {
 public:
  // 0: the current entry's record, after Advance when there is none; player
  // error 0 without a playlist, 1 when there is still none.
  virtual int GetCurrentItem(PlaylistItemInfo* out) = 0;
  // 1: the entry that follows by repeat and shuffle becomes current; player
  // error 8 when nothing follows.
  virtual int Advance() = 0;
  virtual int SetCurrentUID(PlaylistUID uid) = 0;                      // 2: counted in the playlist
  virtual int OnCurrentChanged(PlaylistUID uid) = 0;                   // 3: kNoUID: nothing is heard
  virtual int OnChainFailed(const TString<unsigned short>& text) = 0;  // 4
  virtual int ClearPendingPosition() = 0;                              // 5

 protected:
  ~IMediaChainOwner() = default;
};
