// PlayerRequest: one command queued for a player's thread, and the folding
// of a burst of moves and seeks into the one request that is executed.
//
// Folding, while the queue's lock is held, with d the request taken first and
// e each request behind it:
//   - d a move (Next, Previous, SeekTo with a UID or with steps, SeekToIndex):
//     while e is a move too, e leaves the queue and joins d: a Next or
//     Previous d first becomes a relative move (SeekTo, no UID, steps +1 or
//     -1, time kNoSeekTime, chain flag on, no play after); a Next e adds a
//     step, a Previous e takes one away; a SeekTo with a UID or a SeekToIndex
//     e takes d's place (and d's time when its own is kNoSeekTime).
//   - d a seek within the playing entry (SeekTo without a UID or steps):
//     while e is one too, e takes d's place (and d's time when its own is
//     kNoSeekTime).
//   - anything else ends folding; a seek within the entry ends a run of moves
//     and a move ends a run of seeks.
// A request folding drops rides on the survivor: it gets the survivor's
// answer when that has run.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "core/player/IPlayer.h"
#include "core/playlist/PlaylistItemInfo.h"
#include "platform/Event.h"

class IPlaylist;

enum PlayerRequestCode : int32_t {
  kRequestPlay = 0,
  kRequestWaveWrite = 1,
  kRequestStop = 2,
  kRequestPause = 3,
  kRequestNext = 4,
  kRequestPrevious = 5,
  kRequestSeekTo = 6,
  kRequestSeekToIndex = 7,
  kRequestScan = 8,
  kRequestSetPlaylist = 9,
};

struct PlayerRequest {
  int32_t code = kRequestPlay;
  PlaylistUID uid = kNoUID;       // SeekTo
  int32_t index = 0;              // SeekToIndex
  IPlaylist* playlist = nullptr;  // SetPlaylist: the reference slot 28 took
  int32_t steps = 0;              // a relative move made by folding
  double time = kNoSeekTime;      // seconds; Scan: relative
  bool chainFlag = false;         // handed to the chain's seek; WaveWrite: also play
  bool playAfter = false;
  int result = 0;
  platform::Event* waiter = nullptr;   // null: nobody waits, the record is the queue's
  std::vector<PlayerRequest*> riders;  // folded into this one

  bool IsMove() const {
    return code == kRequestNext || code == kRequestPrevious || code == kRequestSeekToIndex ||
           (code == kRequestSeekTo && (uid != kNoUID || steps != 0));
  }
  bool IsSeekInEntry() const { return code == kRequestSeekTo && uid == kNoUID && steps == 0; }
};

// Folds the requests at the front of queue into d as the header says; answers
// the request to execute (d, or the one that took its place, with every
// request it replaced among its riders).
PlayerRequest* FoldRequests(PlayerRequest* d, std::deque<PlayerRequest*>& queue);
