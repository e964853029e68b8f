// What another deliverable needs of the waveOut device of
// zb2_audio_waveout.so: the class ID to create it by (an output device,
// IOutputDevice, listed under CATID_OutputDevices; the audio system makes it
// the default endpoint on the oldest systems) and the identifier of its own
// face (answered with its IOutputDevice).
//
//   QorClient::CreateInstance(CLSID_WaveOutOutput, IID_AudioModule, &endpoint, nullptr);  // in a GenericOutput
#pragma once

#include "framework/foundation/Guid.h"

// {BE905AEB-B5A3-4EA2-89B0-4F0A0E3BB7AB}
inline constexpr Guid CLSID_WaveOutOutput = {
    0xBE905AEB, 0xB5A3, 0x4EA2, {0x89, 0xB0, 0x4F, 0x0A, 0x0E, 0x3B, 0xB7, 0xAB}};
// {32039E80-90ED-446E-9F31-53D50BAC2C48} the class's own interface identifier
inline constexpr Guid IID_WaveOutOutput = {
    0x32039E80, 0x90ED, 0x446E, {0x9F, 0x31, 0x53, 0xD5, 0x0B, 0xAC, 0x2C, 0x48}};
