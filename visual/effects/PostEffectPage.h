// The built-in post effect's settings page: PostEffectPage.zml, compiled in.
#pragma once

#include "audio/system/modulebase/SettingsPage.h"

namespace visual {

extern const SettingsPageText kPostEffectPage;

}  // namespace visual
