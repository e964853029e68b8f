// The markup readers' fuzz targets, shared by their libFuzzer programs (zml_values_fuzz,
// zml_elements_fuzz) and the seeded run inside zml_markup_tests.
//
// Values: the input is attribute text (bytes widened to characters; 0xFF and the two bytes after it
// one character of any value; 0x01 separates the texts of successive attributes) read by every
// value parser directly and, as attributes of an element under a fixed skin, by every attribute
// reader, against a package with a layered PSD and a definition with named values.
//
// Elements: the input is a markup fragment placed inside an interface beside an element that names
// a map "fade", a map "box", a palette "p" and a blend curve "b"; every `map` is read through that
// element and evaluated, every `fontstyle` parsed and described, and the fragment's palettes, blend
// curves, dock points, scripts (with includes), points, rectangles and colours are read.
//
// Each answers a checksum of what was read. The fixture (package folder, archive, definition, fixed
// skin) is made on first use; Reset frees it, as a suite must before it unbinds the framework.
#pragma once

#include <cstddef>
#include <cstdint>

namespace markupfuzz {

uint32_t Values(const uint8_t* data, size_t size);
uint32_t Elements(const uint8_t* data, size_t size);
void Reset();

}  // namespace markupfuzz
