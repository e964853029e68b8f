// ScriptPlaylistObject: IScriptPlaylist (IScriptPlaylist.h), the script
// object of one playlist, made by the playlists container as the newest
// extension of the playlist engine, above the markup module's aggregated
// script object that carries its 34 methods (ScriptPlaylistMethods.cpp).
// The methods find the object through the playlist they were called on
// (IID_ScriptPlaylist), counted for the call.
//
// Events: each change of a batch fires the event its type names
// (PlaylistChange.h: "ItemsAdded", "ItemsRemoved" ... "unknown" for another
// type) with a value of members: "ids" (the change's UIDs, "%#08x", for
// added, removed, updated and moved entries), "IDAfter" (for added and moved
// entries: the UID after which they stand) and "changetype" (the event's
// name), in that order. A batch's changes fire in batch order on the
// playlist's worker thread, under the object's delivery lock.
//
// Lifetime: as ScriptExtension.h; the playlist is not counted (the object is
// part of it) and the core not kept.
#pragma once

#include <atomic>

#include "core/playlist/IPlaylistListener.h"
#include "core/scriptobjects/IScriptPlaylist.h"
#include "core/scriptobjects/ScriptExtension.h"

class ScriptPlaylistObject final : public ScriptExtension<IScriptPlaylist, IID_ScriptPlaylist>,
                                   private IPlaylistListener {
 public:
  // The object made for host and added as its newest extension, with its
  // script object (named "default"); null when it cannot be made.
  // Uncounted: the host holds it.
  static ScriptPlaylistObject* Make(IExtensionHost* host);

  // IScriptPlaylist
  int Detach() override;
  int Attach(IPlaylist* playlist, IMediaCore* core) override;

  // For the methods, which hold a count on the playlist for the call.
  IPlaylist* Playlist() const { return m_playlist.load(); }
  bool Attached() const { return Playlist() != nullptr; }

 private:
  explicit ScriptPlaylistObject(IExtensionHost* host) : ScriptExtension(host) {}
  ~ScriptPlaylistObject() override = default;

  // IPlaylistListener
  void OnPlaylistChanged(const PlaylistChangeList* changes) override;

  std::atomic<IPlaylist*> m_playlist{nullptr};  // not counted: the object is part of it
  CriticalSection m_delivery;                   // one batch at a time
};
