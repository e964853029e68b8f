// PlayerContext: the user interface's link to the player core. Its start makes the media core
// and the player and playlist "default" and associates them; its stop shuts the core down. Other
// parts of the interface find players and playlists by name through it (an empty name means
// "default").
//
// Built so far: the core with its "default" player and playlist. Not built yet: the "-r" remote
// option, the core listener and status texts, the core's script objects under ":zimbrel" and the
// saved default playlist.
//
// Threading: Start and Stop on the GUI thread; the look-ups from any thread (the core's managers
// guard themselves).
//
// Ownership: the core is held from Start to Stop; look-ups count what they hand out.
#pragma once

#include "core/mediacore/IMediaCore.h"
#include "core/player/IPlayer.h"
#include "core/playlist/IPlaylist.h"
#include "framework/IQorObject.h"
#include "framework/foundation/TArray.h"

namespace gui {

class PlayerContext {
 public:
  explicit PlayerContext(const TString<unsigned short>& executableDirectory);
  ~PlayerContext();
  PlayerContext(const PlayerContext&) = delete;
  PlayerContext& operator=(const PlayerContext&) = delete;

  // True when the core, the player "default" and the playlist "default" exist and are associated.
  bool Start(const StringArrayW& arguments);
  void Stop();

  // The player or playlist of that name ("default" for an empty one): the manager's Find answer;
  // out is cleared on failure.
  int GetPlayer(QorPtr<IPlayer>* out, const TString<unsigned short>& name) const;
  int GetPlaylist(QorPtr<IPlaylist>* out, const TString<unsigned short>& name) const;
  IMediaCore* Core() const { return m_core.Get(); }

 private:
  TString<unsigned short> m_executableDirectory;
  QorPtr<IMediaCore> m_core;
};

}  // namespace gui
