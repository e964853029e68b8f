// What another deliverable needs of the disk writer of zb2_audio_diskwriter.so:
// the class ID to create it by (listed under CATID_AudioWriters) and the
// identifier of its own face, answered with its IAudioModule (a module the
// player core inserts between a network item's reader and its decoder).
//
//   QorClient::CreateInstance(CLSID_DiskWriterOutput, IID_DiskWriterOutput, &module, nullptr);
#pragma once

#include "framework/foundation/Guid.h"

// {7BB8CA18-B26E-49A8-B8EE-2E3A6FB0FFA8}
inline constexpr Guid CLSID_DiskWriterOutput = {
    0x7BB8CA18, 0xB26E, 0x49A8, {0xB8, 0xEE, 0x2E, 0x3A, 0x6F, 0xB0, 0xFF, 0xA8}};
// {1AF885C5-BC71-497A-A5AF-D73ACACE43EC} the class's own interface identifier
inline constexpr Guid IID_DiskWriterOutput = {
    0x1AF885C5, 0xBC71, 0x497A, {0xA5, 0xAF, 0xD7, 0x3A, 0xCA, 0xCE, 0x43, 0xEC}};
