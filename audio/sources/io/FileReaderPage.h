// The settings page of the file reader: the ZML document "dlgs.xml" that the
// settings window shows, with the unique name "teamzimbrel/zimbrel2_ioprefs/1.0".
// The document also holds the window of the network reader of this library,
// which shares it. The text is constant and lives as long as the library.
#pragma once

#include "audio/system/modulebase/AudioModuleBase.h"

// The document without a terminating zero, the entry name "dlgs.xml" and the
// window name "FileReader" (the file reader's page) or "URLReader" (the
// network reader's).
extern const SettingsPageText kFileReaderPage;
extern const SettingsPageText kURLReaderPage;
