/*
 * Ties the page bytes embedded at build time to the names the settings page goes by.
 */
#include "audio/outputs/dsound/DirectSoundPage.h"

#include "zb_embedded.h"

ZB_EMBEDDED(kDirectSoundPageZml);

const SettingsPageText kDirectSoundPage = {kDirectSoundPageZml.data, kDirectSoundPageZml.size, "dlgs.xml",
                                           u"teamzimbrel/zimbrel2_directsoundprefs/1.0", u"DirectSoundOutput"};
