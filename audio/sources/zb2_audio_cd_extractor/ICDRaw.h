// What another deliverable needs of the CD reader of zb2_audio_cd_extractor.so
// (class CDRaw, registered as "CD Raw", a stream reader): the class ID to
// create it by, the identifier of its own face (answered with its
// IStreamReader) and the library's "CDErrors" set.
//
//   QorClient::CreateInstance(CLSID_CDRaw, IID_StreamReader, &reader, nullptr);
//
// The reader plays one track of an audio CD, named "cdaudio://<track>",
// "cdaudio://<disc>/<track>" or by a ".cda" file ("file://D:\Track07.cda"), as
// 16-bit stereo PCM at 44100 Hz: a CD chain needs no decoder.
//
// Answers: the reader registers the "CDErrors" set as it is constructed; the
// code of a position is the set's base minus the position. A read failure
// while playing answers kCdReadFailed's code once the buffered audio is taken.
#pragma once

#include "audio/system/contract/IAudioModule.h"

// {A4CB5F1B-F1A3-42A0-948F-5E3165A58465}
inline constexpr Guid CLSID_CDRaw = {0xA4CB5F1B, 0xF1A3, 0x42A0, {0x94, 0x8F, 0x5E, 0x31, 0x65, 0xA5, 0x84, 0x65}};
// {51491356-7BA2-4717-8365-D3C0B7B7FB19} the reader's own face (its IStreamReader)
inline constexpr Guid IID_CDRaw = {0x51491356, 0x7BA2, 0x4717, {0x83, 0x65, 0xD3, 0xC0, 0xB7, 0xB7, 0xFB, 0x19}};

// X(name, text) of the "CDErrors" set, in position order: the one list the
// positions and the registered texts come from.
#define ZB_CD_ERRORS(X)                         \
  X(kCdReadFailed, "CD read failed")            \
  X(kCdTrackScanFailed, "CD track scan failed") \
  X(kCdAspiFailed, "ASPI use failed - please see help.")

// Positions in the "CDErrors" set.
enum CdErrorIndex : int {
#define ZB_CD_ERROR_POSITION(name, text) name,
  ZB_CD_ERRORS(ZB_CD_ERROR_POSITION)
#undef ZB_CD_ERROR_POSITION
      kCdErrorCount
};
