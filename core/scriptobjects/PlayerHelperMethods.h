// The script methods of the player helper's object "player", in the order
// they are registered: GetTitleString, GetTimeString, GetTrackString,
// GetTotalTimeString, GetTimeSeekString, GetTitleSeekString,
// GetTitleTimeSeekString, GetInfoString (help keys "/zimbrel/help/player/"
// and the name).
//
// A player or playlist named by a call (default "default") is found through
// the core Init was given; the core's answers are awaited with the script
// executor left, as for every call that waits for other threads. Strings
// that carry text from files and streams (titles, names, stream
// information) are results marked as outside text.
#pragma once

#include "core/scriptobjects/ScriptMethods.h"

namespace player_helper_script {

extern const core_script::Method kMethods[8];

}  // namespace player_helper_script
