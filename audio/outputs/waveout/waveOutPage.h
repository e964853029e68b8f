// The waveOut device's settings page: waveOutPage.zml, compiled in.
#pragma once

#include "audio/system/modulebase/SettingsPage.h"

extern const SettingsPageText kWaveOutPage;
