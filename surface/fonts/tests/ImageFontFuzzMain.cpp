// The image_font_fuzz target: arbitrary bytes through ImageFontFuzzRun.
#include "surface/fonts/tests/ImageFontFuzz.h"
#include "surface/tests/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool bound = surfacetest::BindForFuzzing();
  if (bound) ImageFontFuzzRun(data, size);
  return 0;
}
