// IScriptPlaylist: the script object of one playlist of the core, made by
// the playlists container (IScriptRegistryContainer.h) as an extension of
// the playlist engine, so asking the playlist for IID_ScriptPlaylist answers
// it and asking it for IID_ScriptObject answers its script object
// (:zimbrel.playlists.<name>, class "Script Playlist Object") with the
// playlist's methods and its changes as script callbacks
// (RegisterCallback, UnregisterCallback; ScriptCallbackList.h).
//
// Threading: the container calls the slots on the thread that changes the
// registry (inside its lock) or in Init. Each batch of changes reaches the
// callbacks on the playlist's worker thread, change after change in batch
// order.
//
// Ownership: an extension, as IScriptPlayer.h says; the playlist is not
// counted (the object is part of it), the core not kept.
//
// Answers: 0; -6 when Attach is given a second playlist, -9 a null one.
#pragma once

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

class IMediaCore;
class IPlaylist;

// {45924E65-E44C-45A7-B234-98C50F3B188B}
inline constexpr Guid IID_ScriptPlaylist = {
    0x45924E65, 0xE44C, 0x45A7, {0xB2, 0x34, 0x98, 0xC5, 0x0F, 0x3B, 0x18, 0x8B}};

class IScriptPlaylist : public IQorObject {
 public:
  // 3, 4: as IScriptPlayer.
  virtual int GetName(TString<unsigned short>* out) = 0;
  virtual int SetName(const TString<unsigned short>& name) = 0;
  // 5: the object stops listening to the playlist (waits for a delivery to
  // it in progress on another thread).
  virtual int Detach() = 0;
  // 6: listens to the playlist's changes.
  virtual int Attach(IPlaylist* playlist, IMediaCore* core) = 0;

 protected:
  ~IScriptPlaylist() = default;
};
