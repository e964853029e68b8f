// IScriptPlayer: the script object of one player of the core, made by the
// players container (IScriptRegistryContainer.h) as an extension of the
// player engine, so asking the player for IID_ScriptPlayer answers it and
// asking it for IID_ScriptObject answers its script object
// (:zimbrel.players.<name>, class "Script Player Object") with the player's
// methods, its "settings" child (one child per audio module with settings,
// each with Get and Set) and the player's events as script callbacks
// (RegisterCallback, UnregisterCallback; ScriptCallbackList.h).
//
// Threading: the container calls the slots on the thread that changes the
// registry (inside its lock) or in Init. The player's events reach the
// callbacks on the player's notification thread, one event at a time.
//
// Ownership: the face of an extension of the player: slots 0-2 are the
// player's (the assembly has one identity and one count); the extension's
// own count (IExtension.h) is held by the player until it is destroyed. Attach counts the core; the player is
// not counted (the object is part of it).
//
// Answers: 0; -6 when Attach is given a second player, -9 a null player.
#pragma once

#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

class IMediaCore;
class IPlayer;
class IPlaylist;

// {EE586654-C977-4186-AA79-93492409465F}
inline constexpr Guid IID_ScriptPlayer = {0xEE586654, 0xC977, 0x4186, {0xAA, 0x79, 0x93, 0x49, 0x24, 0x09, 0x46, 0x5F}};

class IScriptPlayer : public IQorObject {
 public:
  // 3, 4: the player's name in the registry; SetName also names the script
  // object (its name, "default" when it is empty).
  virtual int GetName(TString<unsigned short>* out) = 0;
  virtual int SetName(const TString<unsigned short>& name) = 0;
  // 5: the object stops listening to the player.
  virtual int Detach() = 0;
  // 6: listens to the player, follows its modules with settings and lets
  // its settings components hang their script objects below this one.
  virtual int Attach(IPlayer* player, IMediaCore* core) = 0;
  // 7: the playlist of that name in the core's registry, counted.
  virtual int FindPlaylist(const TString<unsigned short>& name, IPlaylist** out) = 0;

 protected:
  ~IScriptPlayer() = default;
};
