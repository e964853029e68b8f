// The engines the managers create, until their own parts are built.
#include "core/managers/EngineFactories.h"

#include "framework/foundation/BasicErrors.h"

int CreatePlaylistEngine(IPlaylist** out) {
  if (out) *out = nullptr;
  return kErrNotImplemented;
}

int CreatePlayerEngine(PlayerOwner*, IPlayer** out) {
  if (out) *out = nullptr;
  return kErrNotImplemented;
}
