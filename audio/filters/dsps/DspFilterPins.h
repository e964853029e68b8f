// What the two DSP filters share of their pins: the upstream's formats kept
// to the ones a filter processes, and the scores of CanHandle.
#pragma once

#include <cstdint>

#include "audio/system/contract/IAudioModule.h"

// The upstream's formats for which accept(fields) holds, counted into the
// caller's list (emptied first); the upstream's answer when it fails.
int AcceptableFormats(IAudioOutputPin* upstream, AudioFormatList* list, bool (*accept)(const AudioFormatFields&));

// CanHandle of a filter in state: the "MediaSystem" state error outside the
// states stopped and format detection; else 100 and 1 when the upstream
// offers an acceptable format, 0 and 0 when not.
int FilterCanHandle(int32_t state, IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2,
                    bool (*accept)(const AudioFormatFields&));
