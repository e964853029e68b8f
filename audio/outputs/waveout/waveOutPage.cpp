/*
 * Ties the embedded page text and its size to the strings that describe the settings page.
 */
#include "audio/outputs/waveout/waveOutPage.h"

#include "zb_embedded.h"

ZB_EMBEDDED(kWaveOutPageZml);

const SettingsPageText kWaveOutPage = {kWaveOutPageZml.data, kWaveOutPageZml.size, "dlgs.xml",
                                       u"teamzimbrel/zimbrel2_waveoutprefs/1.0", u"waveOutOutput"};
