// The player engine the player manager creates, until its own part is built.
#include "core/managers/EngineFactories.h"

#include "framework/foundation/BasicErrors.h"

int CreatePlayerEngine(PlayerOwner*, IPlayer** out) {
  if (out) *out = nullptr;
  return kErrNotImplemented;
}
