// The audio system's mixer (see IAudioMixer.h for its contract).
#pragma once

#include "audio/system/contract/IAudioMixer.h"

// A new mixer over the audio system's packet pool, with count 0 (null when
// memory ran out).
IAudioMixer* CreateAudioMixer(IPacketAllocator* pool);
