// The mpeg_stream_fuzz target: arbitrary bytes through MpegStreamFuzzRun,
// with the framework bound to the build's own library configuration.
#include "audio/sources/mp3/tests/MpegStreamFuzz.h"
#include "testsupport/FuzzBinding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool bound = testsupport::BindBuildTreeFramework();
  if (bound) MpegStreamFuzzRun(data, size);
  return 0;
}
