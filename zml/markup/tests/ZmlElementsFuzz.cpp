// The zml_elements_fuzz target: markup fragments through markupfuzz::Elements (MarkupFuzz.h).
#include "zml/markup/tests/MarkupFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  markupfuzz::Elements(data, size);
  return 0;
}
