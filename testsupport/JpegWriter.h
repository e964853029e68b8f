// JPEG fixtures made at test time with libjpeg's compressor (the tests' own copy of the library;
// the loader under test only decodes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

enum class JpegColour { kGrey, kRgb, kCmyk };

// width x height pixels of 1 (grey), 3 (red, green, blue) or 4 (CMYK) bytes each, rows top first.
std::string EncodeJpeg(const std::vector<uint8_t>& pixels, int width, int height, JpegColour colour, int quality,
                       bool progressive = false);

}  // namespace testsupport
