// What another deliverable needs of the ID3 tag filter of zb2_audio_id3.so:
// its class ID and the identifier of its own face (answered with its module
// face, which also carries the IStreamReader slots the decoder reads the
// stream through).
//
//   QorClient::CreateInstance(CLSID_ID3Filter, IID_AudioModule, &module, nullptr);
//
// The filter registers as a member of CATID_TagFilters; a chain offers it the
// reader's byte stream before the decoders. Its tag values are playback-only
// string properties ("title", "artist", "album", "genre", "comment", "year",
// ...; "streamdatalength" an integer), each listed only while it has a value.
#pragma once

#include "audio/system/contract/IAudioModule.h"

// {2042BAF5-4EF9-41B5-89EB-3075FA4E1970}
inline constexpr Guid CLSID_ID3Filter = {0x2042BAF5, 0x4EF9, 0x41B5, {0x89, 0xEB, 0x30, 0x75, 0xFA, 0x4E, 0x19, 0x70}};
// {1092FAE2-117D-4509-B07C-FF7CBB76B3F9}
inline constexpr Guid IID_ID3Filter = {0x1092FAE2, 0x117D, 0x4509, {0xB0, 0x7C, 0xFF, 0x7C, 0xBB, 0x76, 0xB3, 0xF9}};
