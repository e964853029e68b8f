/*
 * Ties each writer's embedded settings page, given as a data pointer and size, to the file name
 * and the two identifiers under which that page is handed out.
 */
#include "audio/outputs/diskwriter/WriterPages.h"

#include "zb_embedded.h"

ZB_EMBEDDED(kDiskWriterPageZml);
ZB_EMBEDDED(kWaveWriterPageZml);

const SettingsPageText kDiskWriterPage = {kDiskWriterPageZml.data, kDiskWriterPageZml.size, "dlgs.xml",
                                          u"teamzimbrel/zimbrel2_diskwriterprefs/1.0", u"DiskWriterOutput"};
const SettingsPageText kWaveWriterPage = {kWaveWriterPageZml.data, kWaveWriterPageZml.size, "dlgs.xml",
                                          u"teamzimbrel/zimbrel2_wavewriterprefs/1.0", u"WaveWriterOutput"};
