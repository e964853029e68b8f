// PNG files of test pictures (screenshots, drawing sheets) for a person to look at, and the
// reference pictures tests compare theirs with.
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

// Reads an 8-bit RGB or RGBA PNG into ARGB words, row after row (alpha 0xFF for RGB). False when
// the file cannot be read or is of another kind.
bool ReadPng(const std::string& path, int* width, int* height, std::vector<uint32_t>* pixels);

}  // namespace testsupport
