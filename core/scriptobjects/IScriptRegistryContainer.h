// IScriptRegistryContainer: the main face of the two script containers the
// core's class object hands out (IMediaCore.h): "players"
// (KIND_PlayersScriptContainer) and "playlists"
// (KIND_PlaylistsScriptContainer), reached by scripts as :zimbrel.players
// and :zimbrel.playlists. Each keeps one child per entry of the core's
// registry of its kind, in registry order: the entry's script object
// (IScriptPlayer.h, IScriptPlaylist.h), named by the entry ("default" for the
// empty name), and follows the registry's additions, removals and renamings.
// Its methods add, remove, rename, list and make temporary entries; "players"
// also lists the audio system's modules and chooses the default endpoint;
// "playlists" combines playlists and sets the idle scan of all of them. Both
// fire "Added" (data: the name), "Removed" (the name) and "Renamed" (members
// "oldname" and "newname") to the callbacks scripts register with their
// RegisterCallback.
//
// Use (the player context):
//
//   void* made = nullptr;
//   QCreateInstance(CLSID_MediaCore, KIND_PlayersScriptContainer, &made, nullptr);
//   auto* players = static_cast<IScriptRegistryContainer*>(made);
//   players->Init(core);                       // children for the entries there are
//   players->QueryInterface(IID_ScriptObject, ...) -> Attach(null), then a child of :zimbrel
//   ...
//   core->Shutdown();                          // every child leaves with its entry
//   (take the script object from :zimbrel, Detach(null)), players->Release()
//
// Threading: Init on any one thread, once. The registry tells of its
// changes on the thread that changes it, inside its lock: a script's
// AddPlaylist inside the method, the core's own changes on the core's
// threads. The children array has a lock of its own, held only while it is
// read or changed; a child's engine and script object are made and attached
// outside it.
//
// Ownership: the factory counts the container once for the caller. Init
// counts the core until the container goes; each child counts its engine.
// When the container goes it leaves the registry's listeners; the children's
// script objects stay with their engines.
//
// Answers: 0; kErrAlreadyInitialized for a second Init; kErrInvalidParameter
// for a null core; kErrLibraryMissing without the markup module.
#pragma once

#include "framework/IQorObject.h"

class IMediaCore;

class IScriptRegistryContainer : public IQorObject {
 public:
  // 3: follows the core's registry of the container's kind (players: the
  // player manager, playlists: the playlist manager); every entry there is
  // gets its child and its "Added" event, in registry order.
  virtual int Init(IMediaCore* core) = 0;

 protected:
  ~IScriptRegistryContainer() = default;
};
