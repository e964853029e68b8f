/*
 * Formats 16-bit text through the engine template's unsigned short instance; the variadic entry
 * opens a va_list, passes it down and closes it before returning the engine's count.
 */
#include "framework/foundation/FormatW.h"

#include "framework/foundation/FormatEngine.h"

int FormatToBufferW(unsigned short* buffer, int size, const unsigned short* format, va_list args) {
  return FormatEngine<unsigned short>::Run(buffer, size, format, args);
}

int FormatWV(unsigned short* buffer, int size, const unsigned short* format, va_list args) {
  return FormatToBufferW(buffer, size, format, args);
}

int FormatW(unsigned short* buffer, int size, const unsigned short* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FormatToBufferW(buffer, size, format, args);
  va_end(args);
  return n;
}
