// The identifiers of the plug-in interface (ZvpPlugin.h) as the system's Guid values.
#pragma once

#include "framework/foundation/Guid.h"
#include "visual/ZvpPlugin.h"

namespace visual {

inline constexpr Guid CATID_VisualPlugins = ZVP_CATID_VISUAL_PLUGINS;
inline constexpr Guid IID_VisualPlugin = ZVP_IID_VISUAL_PLUGIN;

static_assert(sizeof(ZvpGuid) == sizeof(Guid), "the plug-in interface's identifiers have the system's layout");

}  // namespace visual
