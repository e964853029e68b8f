// PNG files of test pictures (screenshots, drawing sheets) for a person to look at, and the reference
// pictures kept beside the tests, read back to compare with a tolerance per channel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Writes width x height pixels, given as 32-bit ARGB words (straight alpha), as an 8-bit PNG: RGBA
// with alpha, else RGB. False when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, bool alpha,
              const std::function<uint32_t(int x, int y)>& pixel);

// A picture as 32-bit ARGB words (straight alpha; 0xFF where the file has none), rows top first.
struct PngPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
};

// Reads an 8-bit RGB or RGBA PNG (other forms are converted to those); false when the file cannot
// be read or is no PNG.
bool ReadPng(const std::string& path, PngPicture* out);

// How two pictures of one size differ: the pixels where some channel (alpha included) differs by
// more than the tolerance, and the first of them. A size difference counts every pixel.
struct PictureDifference {
  int64_t pixels = 0;
  int x = -1;
  int y = -1;
  uint32_t expected = 0;
  uint32_t actual = 0;
};
PictureDifference ComparePictures(const PngPicture& expected, const PngPicture& actual, int tolerance);

// Saves the picture at shot (its folder made) for a person to look at and expects it like the
// reference file, each channel within the tolerance (a test failure names the first pixel that is
// not); with ZB2_TEST_WRITE_REFERENCES=1 the picture becomes the reference instead.
void ExpectLikeReferenceFile(const PngPicture& picture, const std::string& reference, const std::string& shot,
                             int tolerance);

}  // namespace testsupport
