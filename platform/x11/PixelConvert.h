#pragma once
// PixelConvert: the pixels of a surface (32-bit words 0xAARRGGBB, straight alpha) in the form a
// window's visual stores: premultiplied 0xAARRGGBB words for a window with an alpha channel, the
// channels packed by the visual's masks otherwise (the alpha dropped: such a window is opaque
// wherever its shape lets it show).
//
// Premultiplying rounds to nearest: c' = round(c x a / 255), computed exactly as
// t = c x a + 128, c' = (t + (t >> 8)) >> 8 (equal to the rounded quotient for every c, a in 0..255).
// Packing keeps the top bits of each channel; a screen of fewer bits per channel is dithered in the
// surface before the transfer, so the kept bits are the dithered value.

#include <cstdint>

namespace platform::x11 {

struct PixelFormat {
  int32_t bitsPerPixel;  // 16 or 32 (anything else converts nothing)
  uint32_t redMask;
  uint32_t greenMask;
  uint32_t blueMask;
  bool premultiplied;  // an alpha channel in the top byte of 32-bit words
};

// The premultiplied form of one straight ARGB word.
uint32_t Premultiply(uint32_t argb);

// Converts a rectangle of width x height pixels: source rows `sourcePitch` words apart, destination
// rows `destPitchBytes` bytes apart. False (nothing written) for a format it cannot write.
bool ConvertPixels(const uint32_t* source, int64_t sourcePitch, uint8_t* dest, int64_t destPitchBytes, int32_t width,
                   int32_t height, const PixelFormat& format);

}  // namespace platform::x11
