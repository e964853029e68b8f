// What another deliverable needs of the MPEG audio decoder of
// zb2_audio_mp3.so: the class ID to create it by and the identifier of its
// own face (answered with its IAudioModule).
//
//   QorClient::CreateInstance(CLSID_VellaphonMP3, IID_AudioModule, &decoder, nullptr);
//
// Answers: the decoder registers the "Vellaphon" set as it is constructed;
// the code of a position is the set's base minus the position.
#pragma once

#include "framework/foundation/Guid.h"

// {EE1824B0-776A-47A2-A793-5EA4D5D4CA4A}
inline constexpr Guid CLSID_VellaphonMP3 = {
    0xEE1824B0, 0x776A, 0x47A2, {0xA7, 0x93, 0x5E, 0xA4, 0xD5, 0xD4, 0xCA, 0x4A}};
// {75BDA973-9DE6-42D0-BA88-815FEBAB4410}: answered with the IAudioModule face.
inline constexpr Guid IID_VellaphonMP3 = {0x75BDA973, 0x9DE6, 0x42D0, {0xBA, 0x88, 0x81, 0x5F, 0xEB, 0xAB, 0x44, 0x10}};

// X(name, text) of the decoder's own "Vellaphon" error set, in position
// order: the one list the positions and the registered texts come from.
#define ZB_VELLAPHON_ERRORS(X) \
  X(kVellaphonNoMoreHeaders, "Vellaphon couldn't find any more MPEG headers; perhaps this file is corrupt")

// Positions in the "Vellaphon" set.
enum VellaphonErrorIndex : int {
#define ZB_VELLAPHON_ERROR_POSITION(name, text) name,
  ZB_VELLAPHON_ERRORS(ZB_VELLAPHON_ERROR_POSITION)
#undef ZB_VELLAPHON_ERROR_POSITION
      kVellaphonErrorCount
};
