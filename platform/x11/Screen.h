#pragma once
// Screen: what this layer tells the toolkit about the screen: its monitors, with the colour depth
// the system's dithering decides by, in the toolkit's own rectangle terms.

#include <cstdint>

namespace platform::x11 {

// Screen pixels; right and bottom exclusive.
struct ScreenRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

struct MonitorInfo {
  ScreenRect rect;
  uint8_t bitsPerPixel;  // of the screen's pixels as stored (16 for a 16-bit screen, 32 for true colour)
  uint8_t redBits;       // the bits each channel keeps
  uint8_t greenBits;
  uint8_t blueBits;
  uintptr_t handle;  // names the monitor across enumerations; 0 when one monitor stands for the screen
};

}  // namespace platform::x11
