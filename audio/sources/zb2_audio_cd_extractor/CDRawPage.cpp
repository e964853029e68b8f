/*
 * Pairs the embedded settings document's bytes and size with its file, unique and window names.
 */
#include "audio/sources/zb2_audio_cd_extractor/CDRawPage.h"

#include "zb_embedded.h"

ZB_EMBEDDED(kCDRawPageXml);

const SettingsPageText kCDRawPage = {kCDRawPageXml.data, kCDRawPageXml.size, "CDRaw.xml",
                                     u"teamzimbrel/zimbrel2_CDRaw_prefs/1.0", u"CDRaw"};
