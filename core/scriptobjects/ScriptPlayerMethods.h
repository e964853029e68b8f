// The 32 script methods of a player's script object (ScriptPlayerObject.h),
// registered from this table.
//
// Each finds its object through the player it was called on, checks its
// arguments before it calls the player (-3 otherwise), and leaves the script
// executor while the player works. Commands are queued (Play, WaveWrite,
// Stop, Next, Previous, SeekTo, SeekToIndex, Scan) or waited for (Pause,
// TogglePause, SeekToTime); what the player thread finds later reaches
// scripts as events. An error the method expects (Play when playing ...)
// leaves the result empty; any other is reported as "<method>: <text>".
//
// Volume: scripts see 0 to 65536, kept within that range; the player holds
// 0 to 1.
#pragma once

#include "core/scriptobjects/ScriptMethods.h"

namespace script_player {

extern const core_script::Method kMethods[];
extern const int kMethodCount;

}  // namespace script_player
