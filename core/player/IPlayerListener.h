// IPlayerListener: what a player tells about its events (PlayerEventCode of
// PlayerEvents.h: Playing, PlayFailed, Stopping ...).
//
// Threading: called on the player's event thread only, one event at a time,
// in the order the events were raised, never on the thread that raised them.
// The media core's own face only queues the event for the core's listeners
// and returns at once.
//
// Ownership: the player counts each listener for the length of a delivery
// (so a listener that removes itself during a call still gets that event);
// the list itself holds no reference: a listener removes itself (IPlayer
// SetListener) before it goes away. The text is the player's, valid for the
// call.
//
// No GUID: the listener is handed over directly, never asked for.
#pragma once

#include <cstdint>

#include "core/player/PlayerEvents.h"
#include "framework/IQorObject.h"
#include "framework/foundation/TString.h"

class IPlayer;

class IPlayerListener : public IQorObject {
 public:
  // 3: the answer is not used.
  virtual int OnEvent(IPlayer* player, int32_t code, const TString<unsigned short>& text) = 0;

 protected:
  ~IPlayerListener() = default;
};
