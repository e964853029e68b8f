// What another deliverable needs of the Ogg Vorbis decoder of
// zb2_audio_ogg.so: the class ID to create it by and the identifier of its
// own face (answered with its IAudioModule).
//
//   QorClient::CreateInstance(CLSID_OggVorbisDecoder, IID_AudioModule, &decoder, nullptr);
//
// Answers: the decoder registers the "OggVorbisDecoder" set as it is
// constructed; the code of a position is the set's base minus the position.
#pragma once

#include "audio/system/contract/IAudioModule.h"

// {93F18778-DA6E-4641-A36F-D766F9784CE8}
inline constexpr Guid CLSID_OggVorbisDecoder = {
    0x93F18778, 0xDA6E, 0x4641, {0xA3, 0x6F, 0xD7, 0x66, 0xF9, 0x78, 0x4C, 0xE8}};
// {812BFBAD-EF71-4572-B498-7AEE04C831B9}
inline constexpr Guid IID_OggVorbisDecoder = {
    0x812BFBAD, 0xEF71, 0x4572, {0xB4, 0x98, 0x7A, 0xEE, 0x04, 0xC8, 0x31, 0xB9}};

// X(name, text) of the "OggVorbisDecoder" set, in position order.
#define ZB_OGGVORBIS_ERRORS(X)                          \
  X(kOggInitFailed, "OGG Vorbis initialization failed") \
  X(kOggReadFailed, "OGG Vorbis decoder read failed")   \
  X(kOggInfoFailed, "OGG Vorbis decoder information request failed")

enum OggVorbisErrorIndex : int {
#define ZB_OGGVORBIS_ERROR_POSITION(name, text) name,
  ZB_OGGVORBIS_ERRORS(ZB_OGGVORBIS_ERROR_POSITION)
#undef ZB_OGGVORBIS_ERROR_POSITION
      kOggVorbisErrorCount
};
