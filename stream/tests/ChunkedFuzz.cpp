// The chunked_fuzz target: arbitrary bytes through streamfuzz::ChunkedBody (StreamFuzz.h).
#include "stream/tests/StreamFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  streamfuzz::ChunkedBody(data, size);
  return 0;
}
