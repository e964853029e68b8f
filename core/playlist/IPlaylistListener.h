// IPlaylistListener: what a playlist tells about its changes.
//
// Threading: called on the playlist's worker thread only, one batch at a time,
// never on the thread that changed the playlist. A listener registered with
// wantsChanges receives each batch; one registered without receives null once
// per batch (a reason to read the playlist again).
//
// Ownership: the batch is the playlist's, read-only and valid for the call.
// The playlist does not count its listeners: a listener removes itself
// (IPlaylist SetListener) before it goes away; once that call has returned on
// any thread but the worker thread, no further call reaches it.
//
// No GUID and no QueryInterface: a plain operation table.
#pragma once

#include "core/playlist/PlaylistChange.h"

class IPlaylistListener {
 public:
  virtual void OnPlaylistChanged(const PlaylistChangeList* changes) = 0;  // 0

 protected:
  ~IPlaylistListener() = default;
};
