// The zml_document_fuzz target: whole markup files through markupfuzz::ZmlDocuments (MarkupFuzz.h).
#include "zml/markup/tests/MarkupFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  markupfuzz::ZmlDocuments(data, size);
  return 0;
}
