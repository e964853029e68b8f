// The zml_values_fuzz target: attribute text through markupfuzz::Values (MarkupFuzz.h).
#include "zml/markup/tests/MarkupFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  markupfuzz::Values(data, size);
  return 0;
}
