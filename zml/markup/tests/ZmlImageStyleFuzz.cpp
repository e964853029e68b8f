// The zml_imagestyle_fuzz target: shape and image-style fragments through markupfuzz::ImageStyles
// (MarkupFuzz.h).
#include "zml/markup/tests/MarkupFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  markupfuzz::ImageStyles(data, size);
  return 0;
}
