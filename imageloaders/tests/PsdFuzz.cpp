// The psd_fuzz target: arbitrary bytes through imagefuzz::Psd (ImageFuzz.h).
#include "imageloaders/tests/ImageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  imagefuzz::Psd(data, size);
  return 0;
}
