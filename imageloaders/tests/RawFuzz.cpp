// The raw_fuzz target: arbitrary bytes through imagefuzz::Raw (ImageFuzz.h).
#include "imageloaders/tests/ImageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  imagefuzz::Raw(data, size);
  return 0;
}
