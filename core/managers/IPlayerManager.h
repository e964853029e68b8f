// IPlayerManager: the media core's players by name, as IPlaylistManager.h
// describes for playlists (the kind word of its console lines is "player").
// A player's settings are loaded from "zimbrel/gui/player/<name>" when it is
// added and saved there when it is removed; the manager also keeps a cache of
// audio module instances that its players share, whose unused instances the
// one-second ticker frees after 5 seconds.
//
// Threading, ownership and answers as IPlaylistManager.h.
#pragma once

#include "core/managers/IRegistryListener.h"
#include "core/player/IPlayer.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"

class IPlayerManager {
 public:
  virtual int SetListener(IRegistryListener* listener, bool add) = 0;                                      // 0
  virtual int Manipulate(const TString<unsigned short>& name, bool add) = 0;                               // 1
  virtual int Rename(const TString<unsigned short>& oldName, const TString<unsigned short>& newName) = 0;  // 2
  virtual int Find(const TString<unsigned short>& name, IPlayer** out) = 0;                                // 3
  virtual int MakeTemp(const TString<unsigned short>& base, TString<unsigned short>* name) = 0;            // 4
  virtual int GetList(StringArray<unsigned short>* out) = 0;                                               // 5

 protected:
  ~IPlayerManager() = default;
};
