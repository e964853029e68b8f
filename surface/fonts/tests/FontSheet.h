// The font sheet: both kinds of font on one picture for a person to look at. At the top an image
// font cut from a generated 5 x 7 picture whose marker row starts at column 2 (plain, through
// ramps, spaced, converted to grey); below it the desktop's fonts through the font manager in
// several sizes, weights, slants, with underline and smoothing, the names skins ask for, and the
// layout in boxes (alignments, justification, ellipsis, vertical placement). The sheet test pins
// the image font's band; `surface_font_sheet fonts.png` writes the whole sheet.
#pragma once

#include <cstdint>

#include "surface/ISurface.h"

namespace fontsheet {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
// The band of the image font, whose pixels depend on nothing but this code.
constexpr int32_t kImageBand = 64;

// Draws the sheet onto a 32-bit surface of kWidth x kHeight; false when a font or helper surface
// could not be had.
bool Draw(ISurface* sheet);

}  // namespace fontsheet
