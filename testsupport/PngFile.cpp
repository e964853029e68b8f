/*
 * Writes and reads PNG files through libpng and compares pictures pixel by pixel, with ARGB words
 * as the common form. ExpectLikeReferenceFile ties these together: it saves the picture, then
 * either stores it as the reference or reads the reference back and reports the differences.
 * libpng signals errors by jumping back to the setjmp in the writer or reader, which then falls
 * through to its cleanup and returns false.
 */
#include "testsupport/PngFile.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace testsupport {

bool WritePng(const std::string& path, int width, int height, bool alpha,
              const std::function<uint32_t(int x, int y)>& pixel) {
  if (width <= 0 || height <= 0) return false;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const int channels = alpha ? 4 : 3;
  // Built before setjmp, so that a jump back from libpng does not skip its destructor.
  std::vector<png_byte> row(static_cast<size_t>(width) * static_cast<size_t>(channels));
  // setjmp returns 0 at first and non-zero after a libpng error, which skips the block. ok turns
  // true only after the last libpng call in it, so it is still false then.
  if (info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint32_t p = pixel(x, y);
        png_byte* out = &row[static_cast<size_t>(x) * static_cast<size_t>(channels)];
        // PNG stores red, green, blue, alpha in that order: 0x80FF4020 becomes FF 40 20, then 80
        // if alpha is kept.
        out[0] = static_cast<png_byte>(p >> 16);
        out[1] = static_cast<png_byte>(p >> 8);
        out[2] = static_cast<png_byte>(p);
        if (alpha) out[3] = static_cast<png_byte>(p >> 24);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  // fclose comes first so that it runs even after a failure. Its result matters because buffered
  // data may reach the disk only here.
  return std::fclose(file) == 0 && ok;
}

// On an error partway through the rows, out already has the new size and may be partly filled.
bool ReadPng(const std::string& path, PngPicture* out) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  bool ok = false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row;
  if (info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_read_info(png, info);
    // Every form becomes 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Adds an opaque alpha byte only where the image has none, so that each pixel takes the 4
    // bytes the loop below steps by.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // Makes png_get_rowbytes count the converted form: a grey row 10 pixels wide then needs 40
    // bytes, not 10.
    png_read_update_info(png, info);
    const int width = static_cast<int>(png_get_image_width(png, info));
    const int height = static_cast<int>(png_get_image_height(png, info));
    row.resize(png_get_rowbytes(png, info));
    out->width = width;
    out->height = height;
    out->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
      png_read_row(png, row.data(), nullptr);
      for (int x = 0; x < width; ++x) {
        const png_byte* p = &row[static_cast<size_t>(x) * 4];
        out->pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x] = static_cast<uint32_t>(p[3]) << 24 |
                                                                               static_cast<uint32_t>(p[0]) << 16 |
                                                                               static_cast<uint32_t>(p[1]) << 8 | p[2];
      }
    }
    png_read_end(png, nullptr);
    ok = true;
  }
  if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  std::fclose(file);
  return ok;
}

PictureDifference ComparePictures(const PngPicture& expected, const PngPicture& actual, int tolerance) {
  PictureDifference d;
  if (expected.width != actual.width || expected.height != actual.height) {
    // Pictures of unequal size are not compared further; x and y stay -1. An expected picture of 4
    // x 2 gives 8.
    d.pixels = static_cast<int64_t>(expected.width) * expected.height;
    return d;
  }
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      const uint32_t a = expected.At(x, y), b = actual.At(x, y);
      bool differs = false;
      // Each of the four bytes is compared on its own. With a tolerance of 2, 0x10 against 0x12
      // passes and 0x10 against 0x13 differs.
      for (int shift = 0; shift < 32; shift += 8)
        differs |= std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance;
      if (!differs) continue;
      if (d.pixels++ == 0) {
        d.x = x;
        d.y = y;
        d.expected = a;
        d.actual = b;
      }
    }
  }
  return d;
}

void ExpectLikeReferenceFile(const PngPicture& picture, const std::string& reference, const std::string& shot,
                             int tolerance) {
  auto write = [&](const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Alpha is dropped, so a reference written here reads back with 0xFF, and the picture's own
    // alpha is compared with that.
    return WritePng(path, picture.width, picture.height, false, [&](int x, int y) { return picture.At(x, y); });
  };
  // Saved before the comparison, so the shot exists even when the test fails. A failed ASSERT
  // leaves only this function, and the caller goes on.
  ASSERT_TRUE(write(shot)) << shot;
  if (const char* update = std::getenv("ZB2_TEST_WRITE_REFERENCES"); update && std::string(update) == "1") {
    ASSERT_TRUE(write(reference)) << reference;
    return;
  }
  PngPicture expected;
  ASSERT_TRUE(ReadPng(reference, &expected)) << reference;
  const PictureDifference d = ComparePictures(expected, picture, tolerance);
  EXPECT_EQ(0, d.pixels) << reference << ": " << d.pixels << " pixels differ, the first at " << d.x << "," << d.y
                         << ": 0x" << std::hex << d.actual << " where the reference has 0x" << d.expected;
}

}  // namespace testsupport
