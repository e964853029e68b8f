// PNG files of test pictures (screenshots, drawing sheets) for a person to look at.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace testsupport {

// Writes width x height pixels, given as 32-bit ARGB words (straight alpha), as an 8-bit PNG: RGBA
// with alpha, else RGB. False when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, bool alpha,
              const std::function<uint32_t(int x, int y)>& pixel);

}  // namespace testsupport
