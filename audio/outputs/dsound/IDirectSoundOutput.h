// What another deliverable needs of the DirectSound device of
// zb2_audio_dsound.so: the class ID to create it by (an output device,
// IOutputDevice, listed under CATID_OutputDevices; the audio system's default
// endpoint) and the identifier of its own face (answered with its
// IOutputDevice).
//
//   QorClient::CreateInstance(CLSID_DirectSoundOutput, IID_AudioModule, &endpoint, nullptr);  // in a GenericOutput
#pragma once

#include "framework/foundation/Guid.h"

// {94CCB337-B143-4834-A22F-5A100F550F2A}
inline constexpr Guid CLSID_DirectSoundOutput = {
    0x94CCB337, 0xB143, 0x4834, {0xA2, 0x2F, 0x5A, 0x10, 0x0F, 0x55, 0x0F, 0x2A}};
// {72DB7D9D-3174-4A9C-92CB-7E74A4DD7EDF} the class's own interface identifier
inline constexpr Guid IID_DirectSoundOutput = {
    0x72DB7D9D, 0x3174, 0x4A9C, {0x92, 0xCB, 0x7E, 0x74, 0xA4, 0xDD, 0x7E, 0xDF}};
