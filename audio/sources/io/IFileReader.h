// What another deliverable needs of the readers of zb2_audio_io.so: the class
// IDs to create them by, the identifiers of the readers' own faces (each
// answers its own with its IStreamReader) and the library's "SoundIO" error
// set.
//
//   QorClient::CreateInstance(CLSID_FileReader, IID_StreamReader, &reader, nullptr);
//   QorClient::CreateInstance(CLSID_URLReader, IID_StreamReader, &reader, nullptr);
//
// Answers: a reader registers the "SoundIO" set as it is constructed; the
// code of a position is the set's base minus the position (RegisterErrorSet).
#pragma once

#include "audio/system/contract/IAudioModule.h"

// {2BF9497E-9238-4B96-B7D7-725ACD6E39DD}
inline constexpr Guid CLSID_FileReader = {0x2BF9497E, 0x9238, 0x4B96, {0xB7, 0xD7, 0x72, 0x5A, 0xCD, 0x6E, 0x39, 0xDD}};
// {D8865318-F230-45A0-858F-4BE297D023DB} the file reader's own face (its IStreamReader)
inline constexpr Guid IID_FileReader = {0xD8865318, 0xF230, 0x45A0, {0x85, 0x8F, 0x4B, 0xE2, 0x97, 0xD0, 0x23, 0xDB}};
// {1E6627A0-75F2-4F84-89FD-3135086AF536} the network reader of the same library
inline constexpr Guid CLSID_URLReader = {0x1E6627A0, 0x75F2, 0x4F84, {0x89, 0xFD, 0x31, 0x35, 0x08, 0x6A, 0xF5, 0x36}};
// {592F689E-548C-4C6D-81B3-31D883C3DD15} the network reader's own face (its IStreamReader)
inline constexpr Guid IID_URLReader = {0x592F689E, 0x548C, 0x4C6D, {0x81, 0xB3, 0x31, 0xD8, 0x83, 0xC3, 0xDD, 0x15}};

// X(name, text) of the "SoundIO" set, in position order: the one list the
// positions and the registered texts come from.
#define ZB_SOUNDIO_ERRORS(X)                                                                 \
  X(kSoundIoDisconnected, "the connection to the data source was disconnected unexpectedly") \
  X(kSoundIoUnknownSize, "the size of the data being read is unknown")

// Positions in the "SoundIO" set.
enum SoundIoErrorIndex : int {
#define ZB_SOUNDIO_ERROR_POSITION(name, text) name,
  ZB_SOUNDIO_ERRORS(ZB_SOUNDIO_ERROR_POSITION)
#undef ZB_SOUNDIO_ERROR_POSITION
      kSoundIoErrorCount
};
