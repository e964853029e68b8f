// The fuzz target of image fonts cut from pictures (ImageFontFuzz.cpp), shared by the
// image_font_fuzz program and the surface suite, which also holds the drawing target.
#pragma once

#include <cstddef>
#include <cstdint>

// One input as a skin's lettering picture and its description: byte 0 the picture's width
// (1 + b % 64), byte 1 its height (1 + b % 24), byte 2 bit 0 an 8-bit picture, bit 1 convert to
// grey first; bytes 3 and 4 x0 and y0 (signed); byte 5 the spacing (signed); byte 6 the number of
// characters (b % 80), one byte each after it; then the pixels (one byte each, 8-bit, or four,
// zeros once the input runs out). The font is cut, then every character is measured and drawn,
// and texts of them laid out. Traps on what the run checks: every cell lies inside the picture,
// and its rows too.
void ImageFontFuzzRun(const uint8_t* data, size_t size);
