// The visual audio tap: the pass-through audio module the player core's media chain puts into every
// chain it opens for playing, made through the visual handler's class (CLSID_VisualHandler,
// IVisualHandler.h) with IID_VisualFilter or IID_AudioModule. Every PCM packet that passes is kept,
// reduced to 8-bit samples, in the handler's audio store (IVisAudioStore.h) under its instance ID and
// its byte position in the count the endpoint reports as "throughbytes", so the visuals read the
// audio being heard. The packets themselves pass unchanged.
//
// The tap serves the audio module contract (audio/system/contract/IAudioModule.h) and the module
// properties "modulename" ("Zimbrel2VisualFilter"), "moduledescription", "modulecopyright",
// "moduleversion" and "visualid" (the instance ID of the audio it stores now).
//
// Threading: packets pass on the endpoint's playback thread; the chain's instance-change
// notification arrives on the chain's event thread; the store locks itself.
#pragma once

#include "framework/foundation/Guid.h"

// {F7D3B00B-C2D6-4CAF-99AA-A5242037A5CA}
inline constexpr Guid IID_VisualFilter = {0xF7D3B00B, 0xC2D6, 0x4CAF, {0x99, 0xAA, 0xA5, 0x24, 0x20, 0x37, 0xA5, 0xCA}};
