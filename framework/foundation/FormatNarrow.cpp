/*
 * Formats 8-bit text by handing the buffer, size, format and arguments to the char instance of the
 * engine template; the variadic form wraps its own va_list around that call.
 */
#include "framework/foundation/FormatNarrow.h"

#include "framework/foundation/FormatEngine.h"

int FormatNarrowCore(char* buffer, int size, const char* format, va_list args) {
  return FormatEngine<char>::Run(buffer, size, format, args);
}

int FormatNarrowV(char* buffer, int size, const char* format, va_list args) {
  return FormatNarrowCore(buffer, size, format, args);
}

int FormatNarrow(char* buffer, int size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FormatNarrowCore(buffer, size, format, args);
  va_end(args);
  return n;
}
