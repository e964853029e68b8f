// The settings page of the CD reader: the ZML document "CDRaw.xml" (compiled
// in from CDRaw.xml by the build) with the unique name
// "teamzimbrel/zimbrel2_CDRaw_prefs/1.0" and one window "CDRaw": whether the
// pass-through is tried first ("useASPI") and the sectors per request
// ("sectorsAtOnce"), read and written through the player's settings object of
// the reader. The text is constant and lives as long as the library.
#pragma once

#include "audio/system/modulebase/AudioModuleBase.h"

extern const SettingsPageText kCDRawPage;
