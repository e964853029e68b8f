// FormatW: the system's printf-style formatting of 16-bit (UTF-16) text, the
// twin of FormatNarrow, used for user-visible and stored text.
//
// Threading: no state outside a call, so any thread may format at any time. The
// caller owns the buffer and the arguments; nothing is kept after return.
//
// Sizes, positions and the answer count 16-bit characters. Every rule of
// FormatNarrow holds (counting mode with a null buffer, cut at the buffer's
// end, terminator only when there is room), except where the width differs:
// "%c" writes the argument's low 16 bits as one character, "%s" takes a 16-bit
// string and "%S" an 8-bit one whose bytes become one character each, taken
// as signed values (0x80..0xFF become 0xFF80..0xFFFF).
#pragma once

#include <cstdarg>

// The engine entry for 16-bit text; FormatW and FormatWV run over it.
int FormatToBufferW(unsigned short* buffer, int size, const unsigned short* format, va_list args);
int FormatW(unsigned short* buffer, int size, const unsigned short* format, ...);
int FormatWV(unsigned short* buffer, int size, const unsigned short* format, va_list args);
