// CdTrackUrl: the track a URL of the CD reader names.
//
//   cdaudio://<track>              the track of the drive named last
//   cdaudio://<disc>/<track>       (the disc number is not used)
//   ... then optionally "." and a number, which is not used either
//   file://<drive><path>NN.cda     the track NN of the drive the path's first
//                                  two characters name ("D:\Track07.cda": 7 on D:)
//
// Numbers are decimal, or hexadecimal after "0x". The text is outside data (a
// playlist's entry): every read stays inside it, and a number too large for
// any disc saturates instead of wrapping.
#pragma once

#include <cstdint>
#include <string>

#include "framework/foundation/TString.h"

struct CdTrackUrl {
  int32_t track = 0;
  // Only for a ".cda" URL: the path after "file://" and its first two
  // characters, the drive ("D:"), as 8-bit text.
  bool fromCdaFile = false;
  TString<unsigned short> path;
  std::string drive;
};

// What the reader's CanRead takes: "cdaudio://..." or "file://*.cda", without
// regard to case.
bool IsCdReaderUrl(const unsigned short* url);
// False for any other URL and when a number the form needs is missing.
bool ParseCdTrackUrl(const unsigned short* url, CdTrackUrl* out);
