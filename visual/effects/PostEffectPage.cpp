/*
 * Wraps the embedded page markup, by pointer and size, in the constant that describes the settings
 * page.
 */
#include "visual/effects/PostEffectPage.h"

#include "zb_embedded.h"

ZB_EMBEDDED(kPostEffectPageZml);

namespace visual {

const SettingsPageText kPostEffectPage = {kPostEffectPageZml.data, kPostEffectPageZml.size, "dlgs.xml",
                                          u"teamzimbrel/zimbrel2_Zimbrel1VisPostEffectprefs/1.0", u"whatever"};

}  // namespace visual
