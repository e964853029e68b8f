// ISurfaceEffects: the numbered effects of ISurface::ApplyEffect (slot 10) and their parameter
// records. ApplyEffect(area, second, code, param1, param2, kernel) runs the effect over the area
// (drawing coordinates), cut to the clip; param1 is the effect's record or, for the effects that
// take a number, the number itself (EffectValue); param2 is the second argument named per code.
//
// Codes, what param1 and param2 are, and the surfaces each works on:
//   1  alpha colourise: alpha becomes the pixel's luminance                 none, none      32-bit
//   2  XOR with a value (8-bit: its low byte)                                value, none     both
//   3  box blur over a window of f x f pixels (the rim darkens)              f >= 1, none    both
//   4  fade: every byte b becomes b - b / 2^k (k 1 to 7; others: no change)  k, none         32-bit
//   5  radial fill: a ramp by the angle around a centre                      RadialFillParams*, ramp  both
//   6  circular fill: a ramp by the distance from a centre                   CircularFillParams*, ramp both
//   7  a linear gradient at an angle, through BlitTransformed                GradientRotationParams*, table both
//   8  gradient fill between four corner colours                             EffectFill*, uint32_t[4] both
//   9  bump lighting of a colour surface by a height surface                 BumpLightParams*, none  32-bit
//   16 zoom about the centre (only when the whole area is visible)            ZoomParams*, none  32-bit
//   17 soften, 18 rise, 19 fall (only when the whole area is visible)         none, none     32-bit
//   20 ordered dither to channel depths (bytes: blue, green, red)             depths, weight by alpha 32-bit
// A ramp or table is 256 ARGB entries (null: the library's grey ramp of white).
//
// Answers: true when the effect ran on some visible part; false for an unknown code, a code the
// surface's depth does not take, nothing visible, a parameter out of range (f < 1, a radius below 1,
// a mask or map surface that cannot be locked or is smaller than the area), or a soften, rise, fall
// or zoom whose area is not wholly visible.
#pragma once

#include <cstdint>

class ISurface;

enum SurfaceEffect : int32_t {
  kEffectAlphaColorize = 1,
  kEffectXor = 2,
  kEffectBoxBlur = 3,
  kEffectFade = 4,
  kEffectRadialFill = 5,
  kEffectCircularFill = 6,
  kEffectRotatedGradient = 7,
  kEffectGradientFill = 8,
  kEffectBumpLight = 9,
  kEffectZoom = 16,
  kEffectSoften = 17,
  kEffectRise = 18,
  kEffectFall = 19,
  kEffectDither = 20,
};

// param1 of the effects that take a number.
inline void* EffectValue(uint32_t value) { return reinterpret_cast<void*>(static_cast<uintptr_t>(value)); }

// The head of the fill records: how the fill blends (PixelOpFlags, AlphaOpFlags, opacity 0 to 255
// or 256 and above for none) and the mask surface the mask plane (0x2000) reads, one byte per pixel
// of the area.
struct EffectFill {
  uint32_t pixelFlags;
  uint32_t alphaFlags;
  uint32_t opacity;
  ISurface* mask;
};

// The ramp entry of a pixel is its angle around the centre (drawing coordinates) within the window
// from firstAngle to secondAngle (1/65536 turn; a second angle not above the first wraps through
// 0xFFFF); outside it, entry 255. With gradient the window is spread over the whole ramp, else the
// angle picks the entry.
struct RadialFillParams {
  EffectFill fill;
  int32_t centreX, centreY;
  uint16_t firstAngle, secondAngle;
  int32_t gradient;
};

// The ramp entry of a pixel is its distance from the centre scaled to the radius (at least 1); 255
// beyond it.
struct CircularFillParams {
  EffectFill fill;
  int32_t centreX, centreY;
  int32_t radius;
};

// Code 7: a gradient at `angle` (1/65536 turn) whose ramp spans the area's extent along it times
// scale / 65536 (16.16), repeating beyond.
struct GradientRotationParams {
  EffectFill fill;
  uint16_t angle;
  int32_t scale;
};

// The light at (lightX, lightY) (drawing coordinates) and lightHeight above a height surface (one
// byte per pixel, the area's pixels starting at (heightX, heightY) of it) shines on the colour
// surface (32-bit, at least the area's size, its clip area's top-left under the area's). With
// alphaOnly only pixels of the colour surface whose alpha is above 0 are lit.
struct BumpLightParams {
  EffectFill fill;
  int32_t lightX, lightY, lightHeight;
  int32_t alphaOnly;
  int32_t ambient, intensity, attenuation, highlight;
  ISurface* colour;
  ISurface* height;
  int32_t heightX, heightY;
};

// Positive scales enlarge about the area's centre, negative ones shrink (the sample of offset d
// from the centre is taken at d (1 - scale / 256)).
struct ZoomParams {
  double scale;
};
