// Fuzz target of the CD reader's URL parser: the input's bytes, each one a
// 16-bit character, as a URL. Whatever the text, the parser stays inside it,
// and what it answers is consistent: a URL it reads is one the reader claims,
// a ".cda" URL names a two-digit track and at most a two-character drive.
// Built into zb2_audio_cd_extractor_tests (CdTrackUrlFuzzTests.cpp) and as
// cdurl_fuzz (scripts/fuzz.sh cdurl_fuzz).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/sources/zb2_audio_cd_extractor/CdTrackUrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<unsigned short> url(data, data + size);
  url.push_back(0);
  CdTrackUrl parsed;
  const bool read = ParseCdTrackUrl(url.data(), &parsed);
  if (read && !IsCdReaderUrl(url.data())) __builtin_trap();
  if (read && parsed.track < 0) __builtin_trap();
  if (read && parsed.fromCdaFile && (parsed.track > 99 || parsed.drive.size() > 2)) __builtin_trap();
  return 0;
}
