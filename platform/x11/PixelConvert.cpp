#include "platform/x11/PixelConvert.h"

#include <cstring>

namespace platform::x11 {

namespace {

// Where a mask's channel starts and how many bits it keeps.
struct Channel {
  int shift;
  int bits;
};

Channel ChannelOf(uint32_t mask) {
  Channel c{0, 0};
  if (!mask) return c;
  while (!(mask & 1)) {
    mask >>= 1;
    ++c.shift;
  }
  while (mask & 1) {
    mask >>= 1;
    ++c.bits;
  }
  return c;
}

uint32_t Pack(uint32_t value8, Channel c) {
  if (c.bits <= 0) return 0;
  uint32_t v = c.bits >= 8 ? value8 << (c.bits - 8) : value8 >> (8 - c.bits);
  return v << c.shift;
}

void PremultiplyRow(const uint32_t* in, uint32_t* out, int32_t width) {
  for (int32_t x = 0; x < width; ++x) out[x] = Premultiply(in[x]);
}

// The common opaque layout 0x00RRGGBB in 32-bit words: the alpha byte is not shown.
bool IsPlainRgb32(const PixelFormat& f) {
  return f.bitsPerPixel == 32 && f.redMask == 0xFF0000 && f.greenMask == 0xFF00 && f.blueMask == 0xFF;
}

void PackRow16(const uint32_t* in, uint16_t* out, int32_t width, Channel r, Channel g, Channel b) {
  for (int32_t x = 0; x < width; ++x) {
    uint32_t p = in[x];
    out[x] = static_cast<uint16_t>(Pack((p >> 16) & 0xFF, r) | Pack((p >> 8) & 0xFF, g) | Pack(p & 0xFF, b));
  }
}

}  // namespace

uint32_t Premultiply(uint32_t p) {
  // Without branches (alpha 0 and 255 come out right by the same arithmetic), so rows vectorise.
  const uint32_t a = p >> 24;
  // Red and blue side by side: each product is below 2^16, so neither reaches the other's lane.
  uint32_t rb = (p & 0xFF00FF) * a + 0x800080;
  rb = ((rb + ((rb >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
  uint32_t g = ((p >> 8) & 0xFF) * a + 0x80;
  g = ((g + (g >> 8)) >> 8) & 0xFF;
  return (a << 24) | rb | (g << 8);
}

bool ConvertPixels(const uint32_t* source, int64_t sourcePitch, uint8_t* dest, int64_t destPitchBytes, int32_t width,
                   int32_t height, const PixelFormat& format) {
  if (format.bitsPerPixel != 16 && format.bitsPerPixel != 32) return false;
  const Channel r = ChannelOf(format.redMask), g = ChannelOf(format.greenMask), b = ChannelOf(format.blueMask);
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* in = source + y * sourcePitch;
    uint8_t* row = dest + y * destPitchBytes;
    if (format.bitsPerPixel == 32 && format.premultiplied && IsPlainRgb32(format)) {
      PremultiplyRow(in, reinterpret_cast<uint32_t*>(row), width);
    } else if (!format.premultiplied && IsPlainRgb32(format)) {
      std::memcpy(row, in, static_cast<size_t>(width) * 4);
    } else if (format.bitsPerPixel == 32) {
      auto* out = reinterpret_cast<uint32_t*>(row);
      for (int32_t x = 0; x < width; ++x) {
        uint32_t p = format.premultiplied ? Premultiply(in[x]) : in[x];
        uint32_t alpha = format.premultiplied ? p & 0xFF000000 : 0;
        out[x] = alpha | Pack((p >> 16) & 0xFF, r) | Pack((p >> 8) & 0xFF, g) | Pack(p & 0xFF, b);
      }
    } else {
      PackRow16(in, reinterpret_cast<uint16_t*>(row), width, r, g, b);
    }
  }
  return true;
}

}  // namespace platform::x11
