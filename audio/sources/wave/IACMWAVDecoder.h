// What another deliverable needs of the wave decoder of zb2_audio_wave.so: the
// class ID to create it by and the identifier of its own face (answered with
// its IAudioModule).
//
//   QorClient::CreateInstance(CLSID_ACMWAVDecoder, IID_AudioModule, &decoder, nullptr);
//
// Answers: the decoder registers the "WaveDecoder" set as it is constructed;
// its one code (the set's base) is what a failed open answers.
#pragma once

#include "audio/system/contract/IAudioModule.h"

// {85D3889F-B76C-4088-9A5F-A86D4CC5BF0B}
inline constexpr Guid CLSID_ACMWAVDecoder = {
    0x85D3889F, 0xB76C, 0x4088, {0x9A, 0x5F, 0xA8, 0x6D, 0x4C, 0xC5, 0xBF, 0x0B}};
// {D90DE1EA-775D-454F-81F7-2F2BBBF478A8}
inline constexpr Guid IID_ACMWAVDecoder = {
    0xD90DE1EA, 0x775D, 0x454F, {0x81, 0xF7, 0x2F, 0x2B, 0xBB, 0xF4, 0x78, 0xA8}};

// X(name, text) of the "WaveDecoder" set, in position order.
#define ZB_WAVEDECODER_ERRORS(X) X(kWaveNotAWaveFile, "the data supplied does not appear to be a wave file")

enum WaveDecoderErrorIndex : int {
#define ZB_WAVEDECODER_ERROR_POSITION(name, text) name,
  ZB_WAVEDECODER_ERRORS(ZB_WAVEDECODER_ERROR_POSITION)
#undef ZB_WAVEDECODER_ERROR_POSITION
      kWaveDecoderErrorCount
};
