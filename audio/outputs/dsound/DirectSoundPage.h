// The DirectSound device's settings page: DirectSoundPage.zml, compiled in.
#pragma once

#include "audio/system/modulebase/SettingsPage.h"

extern const SettingsPageText kDirectSoundPage;
