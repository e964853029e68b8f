/*
 * Turns rows of 32-bit pixels into the byte form a screen stores, and stretches whole pictures to
 * the size of the destination. The screen's layout is reduced once to a format code, when the
 * converter is built; Row then picks the packing routine by that code. Picture works out which
 * source row and column each destination pixel shows, gathers them into a scratch row and leaves
 * the packing to Row. The scratch row and column table are kept between pictures, which is why
 * Picture changes the converter and Row does not.
 */
#include "visual/fullscreen/PixelFormats.h"

#include <cstring>

namespace visual {

namespace {

struct Masks {
  uint32_t red, green, blue;
  bool operator==(const Masks& o) const { return red == o.red && green == o.green && blue == o.blue; }
};

constexpr Masks kRgb888{0xFF0000, 0xFF00, 0xFF};
constexpr Masks kBgr888{0xFF, 0xFF00, 0xFF0000};
constexpr Masks kRgb565{0xF800, 0x7E0, 0x1F};
constexpr Masks kBgr565{0x1F, 0x7E0, 0xF800};
constexpr Masks kRgb555{0x7C00, 0x3E0, 0x1F};
constexpr Masks kBgr555{0x1F, 0x3E0, 0x7C00};

uint32_t Red(uint32_t p) { return (p >> 16) & 0xFF; }
uint32_t Green(uint32_t p) { return (p >> 8) & 0xFF; }
uint32_t Blue(uint32_t p) { return p & 0xFF; }

// The fixed 16-bit layouts.
uint16_t To565(uint32_t p) { return uint16_t((Red(p) >> 3) << 11 | (Green(p) >> 2) << 5 | Blue(p) >> 3); }
// For red 0xFF, green 0x80, blue 0x40 the fields are 8, 32 and 31, giving 0x441F; To565 gives
// 0xFC08 for the same pixel.
uint16_t To565Bgr(uint32_t p) { return uint16_t((Blue(p) >> 3) << 11 | (Green(p) >> 2) << 5 | Red(p) >> 3); }
// Green loses three bits here, not two, and the top bit of the result stays 0.
uint16_t To555(uint32_t p) { return uint16_t((Red(p) >> 3) << 10 | (Green(p) >> 3) << 5 | Blue(p) >> 3); }
uint16_t To555Bgr(uint32_t p) { return uint16_t((Blue(p) >> 3) << 10 | (Green(p) >> 3) << 5 | Red(p) >> 3); }

// Two pixels to a 32-bit store (the first in the low half, as a little-endian machine stores them in
// order), an odd last one as a 16-bit store.
template <class Pack>
void Row16(const uint32_t* in, uint8_t* out, int32_t width, Pack pack) {
  int32_t x = 0;
  // With a width of 5 this writes pairs at x = 0 and 2 and leaves x = 4 for the single store at
  // byte 8. Testing x + 1 keeps the loop from reading or writing past an odd row.
  for (; x + 1 < width; x += 2) {
    const uint32_t pair = uint32_t(pack(in[x])) | uint32_t(pack(in[x + 1])) << 16;
    // Copied with memcpy because out is a plain byte pointer that need not be aligned for a 32-bit
    // store.
    std::memcpy(out + 2 * int64_t(x), &pair, 4);
  }
  if (x < width) {
    const uint16_t last = pack(in[x]);
    std::memcpy(out + 2 * int64_t(x), &last, 2);
  }
}

void SwapRedBlue(const uint32_t* in, uint8_t* out, int32_t width) {
  for (int32_t x = 0; x < width; ++x) {
    const uint32_t p = in[x];
    // The first mask keeps alpha and green in place while the outer two bytes change sides:
    // 0xFF112233 becomes 0xFF332211.
    const uint32_t swapped = (p & 0xFF00FF00u) | (p & 0xFF) << 16 | ((p >> 16) & 0xFF);
    std::memcpy(out + 4 * int64_t(x), &swapped, 4);
  }
}

// Three bytes a pixel: the first byte is the channel at the low end of the layout.
void Row24(const uint32_t* in, uint8_t* out, int32_t width, bool redFirst) {
  for (int32_t x = 0; x < width; ++x, out += 3) {
    const uint32_t p = in[x];
    out[0] = uint8_t(redFirst ? Red(p) : Blue(p));
    out[1] = uint8_t(Green(p));
    out[2] = uint8_t(redFirst ? Blue(p) : Red(p));
  }
}

}  // namespace

int32_t PixelFormatCodeOf(const PixelLayout& layout) {
  // Without this test a colour-mapped screen could match by its masks, though its pixels are not
  // channel bits.
  if (!layout.rgb) return kPixelsUnsupported;
  const Masks m{layout.redMask, layout.greenMask, layout.blueMask};
  switch (layout.bitsPerPixel) {
    case 32:
      return m == kRgb888 ? kPixelsRgb32 : m == kBgr888 ? kPixelsBgr32 : kPixelsUnsupported;
    case 24:
      return m == kRgb888 ? kPixelsRgb24 : m == kBgr888 ? kPixelsBgr24 : kPixelsUnsupported;
    case 15:
    case 16:
      if (m == kRgb565) return kPixels565;
      if (m == kBgr565) return kPixels565Bgr;
      if (m == kRgb555) return kPixels555;
      if (m == kBgr555) return kPixels555Bgr;
      // Any other masks inside the 16 bits that name three channels.
      if (!m.red || !m.green || !m.blue || ((m.red | m.green | m.blue) >> 16)) return kPixelsUnsupported;
      return kPixelsMasked16;
    default:
      return kPixelsUnsupported;
  }
}

PixelConverter::PixelConverter(const PixelLayout& layout) : m_code(PixelFormatCodeOf(layout)) {
  // Relies on the numeric order of the codes: up to 17 is four bytes, up to 33 three, anything
  // higher two. A new code has to fit these ranges or this line must change with it.
  m_bytes = m_code == kPixelsUnsupported ? 0 : m_code <= kPixelsBgr32 ? 4 : m_code <= kPixelsBgr24 ? 3 : 2;
  auto channel = [](uint32_t mask) {
    Channel c{0, 0};
    // Testing mask itself ends the loop for a zero mask, which gives shift 0 and bits 0. For 0x7E0
    // the two loops count a shift of 5 and a width of 6.
    for (; mask && !(mask & 1); mask >>= 1) ++c.shift;
    for (; mask & 1; mask >>= 1) ++c.bits;
    return c;
  };
  m_red = channel(layout.redMask);
  m_green = channel(layout.greenMask);
  m_blue = channel(layout.blueMask);
}

void PixelConverter::Masked16(const uint32_t* source, uint8_t* dest, int32_t width) const {
  // A channel of 8 bits keeps its top `bits` bits (or is widened, for a mask of more than 8).
  auto place = [](uint32_t value, Channel c) {
    // With a 4-bit mask at bit 8, the value 0xAB is cut to 0xA and placed as 0xA00. A 10-bit
    // channel turns 0xFF into 0x3FC, its two low bits staying zero.
    const uint32_t kept = c.bits >= 8 ? value << (c.bits - 8) : value >> (8 - c.bits);
    return kept << c.shift;
  };
  const Channel r = m_red, g = m_green, b = m_blue;
  Row16(source, dest, width,
        [&](uint32_t p) { return uint16_t(place(Red(p), r) | place(Green(p), g) | place(Blue(p), b)); });
}

// dest must have room for width times BytesPerPixel() bytes, and must not overlap source, since
// the 32-bit case is a plain memcpy.
void PixelConverter::Row(const uint32_t* source, uint8_t* dest, int32_t width) const {
  if (width <= 0) return;
  switch (m_code) {
    case kPixelsRgb32:
      std::memcpy(dest, source, size_t(width) * 4);
      break;
    case kPixelsBgr32:
      SwapRedBlue(source, dest, width);
      break;
    case kPixelsRgb24:
      // Red has the highest mask here, so on a little-endian machine blue is the first byte in
      // memory, hence false.
      Row24(source, dest, width, false);
      break;
    case kPixelsBgr24:
      Row24(source, dest, width, true);
      break;
    case kPixels565:
      Row16(source, dest, width, &To565);
      break;
    case kPixels565Bgr:
      Row16(source, dest, width, &To565Bgr);
      break;
    case kPixels555:
      Row16(source, dest, width, &To555);
      break;
    case kPixels555Bgr:
      Row16(source, dest, width, &To555Bgr);
      break;
    case kPixelsMasked16:
      Masked16(source, dest, width);
      break;
    default:
      break;
  }
}

void PixelConverter::Picture(const PictureIn& source, const PictureOut& dest) {
  if (m_code == kPixelsUnsupported || source.width <= 0 || source.height <= 0 || dest.width <= 0 || dest.height <= 0)
    return;
  // At equal size the rows are converted straight from the source, without the scratch row or the
  // column table. Each row is found by its pitch, so padding at the end of a destination row is
  // left untouched.
  if (source.width == dest.width && source.height == dest.height) {
    for (int32_t y = 0; y < dest.height; ++y) Row(source.pixels + y * source.pitch, dest.bytes + y * dest.pitchBytes,
                                                  dest.width);
    return;
  }
  // The table depends on both widths, so a change in either rebuilds it; heights do not matter. It
  // starts empty, so the first stretched picture builds it and gives m_row its size.
  if (m_columns.size() != size_t(dest.width) || m_columnsFrom != source.width) {
    m_columns.resize(size_t(dest.width));
    // From 320 to 640 columns, x = 639 gives 319. As x stays below dest.width, the result stays
    // below source.width; the 64-bit product cannot overflow.
    for (int32_t x = 0; x < dest.width; ++x) m_columns[size_t(x)] = int32_t(int64_t(x) * source.width / dest.width);
    m_row.resize(size_t(dest.width));
    m_columnsFrom = source.width;
  }
  int32_t converted = -1;  // the source row the previous destination row came from
  for (int32_t y = 0; y < dest.height; ++y) {
    const int32_t from = int32_t(int64_t(y) * source.height / dest.height);
    uint8_t* out = dest.bytes + y * dest.pitchBytes;
    // The source row does not go back as y grows, so comparing with the last one is enough: 2 rows
    // over 4 give 0, 0, 1, 1. The start value -1 matches no row, so row 0 is converted and the
    // copy from the row above has one to read.
    if (from == converted) {
      // A row shown twice is converted once.
      std::memcpy(out, out - dest.pitchBytes, size_t(dest.width) * size_t(m_bytes));
      continue;
    }
    const uint32_t* in = source.pixels + from * source.pitch;
    // Columns are picked while the pixels are still 32-bit words, so one stretching loop serves
    // every format.
    for (int32_t x = 0; x < dest.width; ++x) m_row[size_t(x)] = in[m_columns[size_t(x)]];
    Row(m_row.data(), out, dest.width);
    converted = from;
  }
}

}  // namespace visual
