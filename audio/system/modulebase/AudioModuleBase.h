// The module base every audio module of every audio library is written on, in
// one include: the "MediaSystem" errors, module information, property tables,
// callback registrations and the slots over them, pins, the module skeleton,
// the decoders' pins and playback rows, settings pages, the class-table rows
// of a module library and the volume ranges.
#pragma once

#include "audio/system/modulebase/AudioModule.h"
#include "audio/system/modulebase/CallbackList.h"
#include "audio/system/modulebase/DecoderModule.h"
#include "audio/system/modulebase/MediaSystemErrors.h"
#include "audio/system/modulebase/ModuleClass.h"
#include "audio/system/modulebase/ModuleInfo.h"
#include "audio/system/modulebase/ModulePins.h"
#include "audio/system/modulebase/ModuleRegistrations.h"
#include "audio/system/modulebase/PropertyTable.h"
#include "audio/system/modulebase/SettingsPage.h"
#include "audio/system/modulebase/VolumeRanges.h"
