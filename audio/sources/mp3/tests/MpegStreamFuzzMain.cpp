// The mpeg_stream_fuzz target: arbitrary bytes through MpegStreamFuzzRun,
// with the framework bound to the build's own library configuration.
#include <cstdlib>

#include "audio/sources/mp3/tests/MpegStreamFuzz.h"
#include "framework/foundation/QorClient.h"
#include "zb_test_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool bound = [] {
    if (QorClient::IsBound()) return true;
    setenv("QOR_LIBRARY_PATH", ZB_BINARY_DIR "/bin/orvane/qorlib.conf", 1);
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    return QorClient::Attach(nullptr, nullptr);
  }();
  if (bound) MpegStreamFuzzRun(data, size);
  return 0;
}
