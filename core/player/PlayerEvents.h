// The events a player raises, with the names under which the script player
// object and the core pass them on.
//
//   Playing                     Play or WaveWrite succeeded
//   PlayFailed                  Play or WaveWrite failed (not "already playing");
//                               Next, Previous or SeekToIndex failed (not
//                               "nothing to play"); the chain failed. Text: the
//                               error's text, "unknown error" without one
//   Stopping                    Stop succeeded; after PlayFailed from a move or
//                               the chain; nothing is current any more
//   Pausing                     Pause succeeded
//   SongStarted                 a new entry became current
//   Seeking                     a seek within the entry succeeded or was kept
//                               as pending; every Scan
//   SeekFailed                  a seek within the entry failed; a pending seek
//                               was dropped
//   Seeked                      never raised
//   VolumeChanged, ShuffleChanged, RepeatChanged   a setter changed the value
//   CurrentIDChanged            right after SongStarted
//   AssociatedPlaylistChanged   a playlist was associated
//
// Every text but PlayFailed's is empty.
#pragma once

#include <cstdint>

#define ZB_PLAYER_EVENTS(X)                      \
  X(kPlayerPlaying, "Playing")                   \
  X(kPlayerPlayFailed, "PlayFailed")             \
  X(kPlayerStopping, "Stopping")                 \
  X(kPlayerPausing, "Pausing")                   \
  X(kPlayerSongStarted, "SongStarted")           \
  X(kPlayerSeeking, "Seeking")                   \
  X(kPlayerSeekFailed, "SeekFailed")             \
  X(kPlayerSeeked, "Seeked")                     \
  X(kPlayerVolumeChanged, "VolumeChanged")       \
  X(kPlayerShuffleChanged, "ShuffleChanged")     \
  X(kPlayerRepeatChanged, "RepeatChanged")       \
  X(kPlayerCurrentIDChanged, "CurrentIDChanged") \
  X(kPlayerAssociatedPlaylistChanged, "AssociatedPlaylistChanged")

enum PlayerEventCode : int32_t {
#define ZB_PLAYER_EVENT_CODE(name, text) name,
  ZB_PLAYER_EVENTS(ZB_PLAYER_EVENT_CODE)
#undef ZB_PLAYER_EVENT_CODE
      kPlayerEventCount
};

inline const char* PlayerEventName(int32_t code) {
  static const char* const kNames[] = {
#define ZB_PLAYER_EVENT_NAME(name, text) text,
      ZB_PLAYER_EVENTS(ZB_PLAYER_EVENT_NAME)
#undef ZB_PLAYER_EVENT_NAME
  };
  return code >= 0 && code < kPlayerEventCount ? kNames[code] : "";
}
