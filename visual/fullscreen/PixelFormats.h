// PixelFormats: the forms a full-screen picture is presented in, and its converters from the work
// surface's 32-bit pixels (0xAARRGGBB words; bytes B, G, R, A in memory) into them.
//
// A screen's pixel layout (bits per stored pixel, the three channel masks, and whether the pixels
// are the channels' bits at all) has a format code; 0 is a layout no converter writes (colour-
// mapped screens, 32-bit screens with other masks), and no display mode is listed for it:
//
//   code  bits      red   green  blue   written
//   16    32        8/16  8/8    8/0    the row as it is
//   17    32        8/0   8/8    8/16   red and blue bytes swapped
//   32    24        8/16  8/8    8/0    three bytes B, G, R per pixel
//   33    24        8/0   8/8    8/16   three bytes R, G, B per pixel
//   48    15 or 16  5/11  6/5    5/0    (R >> 3) << 11 | (G >> 2) << 5 | B >> 3
//   49    15 or 16  5/0   6/5    5/11   (B >> 3) << 11 | (G >> 2) << 5 | R >> 3
//   50    15 or 16  5/10  5/5    5/0    (R >> 3) << 10 | (G >> 3) << 5 | B >> 3
//   51    15 or 16  5/0   5/5    5/10   (B >> 3) << 10 | (G >> 3) << 5 | R >> 3
//   65    15 or 16  any other masks     each channel's top bits (as many as its mask has) at its
//                                       mask's place, the three OR-ed
//
// (width/position of each mask). 16-bit pixels go out two to a 32-bit store, an odd last one
// alone; multi-byte pixels are little-endian, as this machine stores them.
//
// Scaling: a picture of another size than the destination is stretched over it by the nearest
// pixel: destination column x takes source column x * sourceWidth / width, row y likewise.
//
// Threading: a converter is a value; Picture uses a scratch row of its own, so one converter serves
// one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

namespace visual {

enum PixelFormatCode : int32_t {
  kPixelsUnsupported = 0,
  kPixelsRgb32 = 16,
  kPixelsBgr32 = 17,
  kPixelsRgb24 = 32,
  kPixelsBgr24 = 33,
  kPixels565 = 48,
  kPixels565Bgr = 49,
  kPixels555 = 50,
  kPixels555Bgr = 51,
  kPixelsMasked16 = 65,
};

// A screen's stored pixels.
struct PixelLayout {
  int32_t bitsPerPixel;  // 15 and 16 are both two bytes
  uint32_t redMask;
  uint32_t greenMask;
  uint32_t blueMask;
  bool rgb;  // the pixel is the channels' bits
};

int32_t PixelFormatCodeOf(const PixelLayout& layout);

// The pixels of a picture and where they go.
struct PictureIn {
  const uint32_t* pixels;  // the first pixel of the first row
  int32_t width;
  int32_t height;
  int64_t pitch;  // words from one row to the next
};
struct PictureOut {
  uint8_t* bytes;
  int32_t width;
  int32_t height;
  int64_t pitchBytes;
};

class PixelConverter {
 public:
  explicit PixelConverter(const PixelLayout& layout);

  int32_t Code() const { return m_code; }
  int32_t BytesPerPixel() const { return m_bytes; }
  // One row of width pixels; nothing for code 0.
  void Row(const uint32_t* source, uint8_t* dest, int32_t width) const;
  // The whole source over the whole destination, stretched when the sizes differ.
  void Picture(const PictureIn& source, const PictureOut& dest);

 private:
  struct Channel {
    int32_t shift;  // the mask's lowest bit
    int32_t bits;   // the mask's width
  };
  void Masked16(const uint32_t* source, uint8_t* dest, int32_t width) const;

  int32_t m_code;
  int32_t m_bytes;
  Channel m_red{}, m_green{}, m_blue{};
  std::vector<uint32_t> m_row;       // a stretched source row
  std::vector<int32_t> m_columns;    // the source column of each destination column
  int32_t m_columnsFrom = 0;         // the source width they were made for
};

}  // namespace visual
