// IPlaylistManager: the media core's playlists by name (compared without
// regard to case): it creates, finds, renames and removes them, makes
// temporary names, tells its listeners about every change, logs each change
// on the console, and hands its idle-scan settings to every new playlist.
//
// Threading: any thread; every operation runs under the registry's lock, and
// listeners are called inside it (IRegistryListener.h). Playlists are
// created, shut down and released under the lock.
//
// Ownership: the manager lives inside the media core (no QueryInterface, no
// count of its own) and holds one reference on each playlist. Find counts the
// playlist it hands out.
//
// Console: removal and rename failures and "was not created" at level 7
// always; "already exists" at level 7 and "added", "removed" at level 1 only
// for verbose names; "renamed" at level 1 always. A name is quiet when it
// ends in "_" and eight hexadecimal digits after at least one character (the
// names MakeTemp makes); every other name is verbose.
//
// Answers: 0; -9 an empty name (removal, rename); -5 unknown name; -6 a name
// that exists (adding, renaming), a listed listener; -3 the playlist could
// not be made.
#pragma once

#include "core/managers/IRegistryListener.h"
#include "core/playlist/IPlaylist.h"
#include "framework/foundation/TArray.h"
#include "framework/foundation/TString.h"

class IPlaylistManager {
 public:
  virtual int SetListener(IRegistryListener* listener, bool add) = 0;                                      // 0
  virtual int Manipulate(const TString<unsigned short>& name, bool add) = 0;                               // 1
  virtual int Rename(const TString<unsigned short>& oldName, const TString<unsigned short>& newName) = 0;  // 2
  virtual int Find(const TString<unsigned short>& name, IPlaylist** out) = 0;                              // 3
  // 4: a new playlist under base + "_" + eight hexadecimal digits.
  virtual int MakeTemp(const TString<unsigned short>& base, TString<unsigned short>* name) = 0;
  virtual int GetList(StringArray<unsigned short>* out) = 0;  // 5: in creation order
  // 6: stored and handed to every playlist (IPlaylist SetIdleScan).
  virtual int SetIdleScan(bool thorough, bool startImmediately) = 0;

 protected:
  ~IPlaylistManager() = default;
};
