// The settings page of the readers of this library: one document with a window
// per reader ("FileReader", "URLReader"), each reading and writing its reader's
// properties through the player's settings objects. The document is
// FileReaderPage.zml, compiled in by the build.
#include "audio/sources/io/FileReaderPage.h"

#include "zb_embedded.h"

ZB_EMBEDDED(kFileReaderPageZml);

const SettingsPageText kFileReaderPage = {kFileReaderPageZml.data, kFileReaderPageZml.size, "dlgs.xml",
                                          u"teamzimbrel/zimbrel2_ioprefs/1.0", u"FileReader"};
const SettingsPageText kURLReaderPage = {kFileReaderPageZml.data, kFileReaderPageZml.size, "dlgs.xml",
                                         u"teamzimbrel/zimbrel2_ioprefs/1.0", u"URLReader"};
