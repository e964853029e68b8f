// ICoreListener: the user interface's sink for every player's events.
//
// Threading: called on the media core's notification thread only, in the
// order the players raised the events, never on a player thread. A listener
// may add or remove listeners while being called.
//
// Ownership: the core does not count its listeners; once SetCoreListener has
// removed one (on any thread but the notification thread), no further call
// reaches it. The player is passed uncounted; the text is valid for the call.
//
// No GUID and no QueryInterface: a plain operation table.
#pragma once

#include <cstdint>

#include "framework/foundation/TString.h"

class IPlayer;

class ICoreListener {
 public:
  // 0: code is a PlayerEventCode (PlayerEvents.h).
  virtual void OnCoreEvent(int32_t code, const TString<unsigned short>& text, IPlayer* player) = 0;

 protected:
  ~ICoreListener() = default;
};
