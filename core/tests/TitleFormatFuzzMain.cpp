// The titleformat_fuzz target: arbitrary bytes through TitleFormatFuzzRun.
#include "core/tests/TitleFormatFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TitleFormatFuzzRun(data, size);
  return 0;
}
