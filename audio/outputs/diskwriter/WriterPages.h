// The writers' settings pages: DiskWriterPage.zml and WaveWriterPage.zml,
// compiled in.
#pragma once

#include "audio/system/modulebase/SettingsPage.h"

extern const SettingsPageText kDiskWriterPage;
extern const SettingsPageText kWaveWriterPage;
