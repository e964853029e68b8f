// FormatNarrow: the system's printf-style formatting of 8-bit text. The
// runtime's printf family is never used; every library formats through these.
//
// Threading: no state outside a call, so any thread may format at any time. The
// caller owns the buffer and the arguments; nothing is kept after return.
//
// buffer null: counting mode (nothing written, the answer is the length the
// output would have). Otherwise at most size characters are written and the
// terminating zero only when there is room for it after the text: a buffer
// filled to its size is not terminated. The answer is the number of
// characters written (never below 0; 0 for a buffer given with size <= 0).
//
// Conversions: c C d i u o x X p s S(16-bit string) e E f g G n and "%%";
// flags "-+ #0", width and precision (digits or '*', saturating at 1023),
// size 'h' (integers: the low 16 bits, unsigned; floating: a float's
// rounding) or 'l' (a 32-bit long: changes nothing, the argument is an int).
// An unknown conversion letter drops its specification.
#pragma once

#include <cstdarg>

int FormatNarrow(char* buffer, int size, const char* format, ...);
int FormatNarrowV(char* buffer, int size, const char* format, va_list args);
// The engine entry for 8-bit text; FormatNarrow and FormatNarrowV run over it.
int FormatNarrowCore(char* buffer, int size, const char* format, va_list args);
