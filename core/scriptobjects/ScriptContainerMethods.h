// The script methods of the players and playlists containers
// (ScriptContainer.h), in two tables each: the container's own, registered
// when it is made ("players": the audio system's modules and the default
// endpoint; both: RegisterCallback and UnregisterCallback for "Added",
// "Removed" and "Renamed"), and the registry's, registered by Init (add,
// remove, rename, list and temporary entries; "playlists" also
// CombinePlaylists and SetIdleScan).
//
// The methods find the container through the object they were called on,
// and leave the script executor while the registry or the audio system
// works: a change of the registry tells the container on the calling
// thread, inside the registry's lock, which the core's threads also take
// while they wait for the executor to run callbacks.
#pragma once

#include "core/scriptobjects/ScriptMethods.h"

namespace script_container {

struct Table {
  const core_script::Method* methods;
  int count;
};

const Table& OwnMethods(bool players);
const Table& RegistryMethods(bool players);

}  // namespace script_container
