// What another deliverable needs of the wave writer of zb2_audio_diskwriter.so:
// the class ID to create it by (listed under CATID_AudioWriters) and the two
// identifiers that choose its use: an endpoint (an IAudioModule, a
// GenericOutput that writes files instead of playing) or a module that writes
// every PCM packet on its way through a chain (IAudioModule).
//
//   QorClient::CreateInstance(CLSID_WaveWriterOutput, IID_WaveWriterEndpoint, &endpoint, nullptr);
#pragma once

#include "framework/foundation/Guid.h"

// {6BC50708-2531-477C-A52E-A9A9CF8DD8C9}
inline constexpr Guid CLSID_WaveWriterOutput = {
    0x6BC50708, 0x2531, 0x477C, {0xA5, 0x2E, 0xA9, 0xA9, 0xCF, 0x8D, 0xD8, 0xC9}};
// {82C6DF47-05D2-4D94-BD74-597ED030C829} the endpoint: a GenericOutput that writes files
inline constexpr Guid IID_WaveWriterEndpoint = {
    0x82C6DF47, 0x05D2, 0x4D94, {0xBD, 0x74, 0x59, 0x7E, 0xD0, 0x30, 0xC8, 0x29}};
// {504DF672-AFDC-42EC-8C94-8E16106EFA5A} the module that writes what passes
inline constexpr Guid IID_WaveWriterModule = {
    0x504DF672, 0xAFDC, 0x42EC, {0x8C, 0x94, 0x8E, 0x16, 0x10, 0x6E, 0xFA, 0x5A}};
