// The jpeg_fuzz target: arbitrary bytes through imagefuzz::Jpeg (ImageFuzz.h).
#include "imageloaders/tests/ImageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  imagefuzz::Jpeg(data, size);
  return 0;
}
