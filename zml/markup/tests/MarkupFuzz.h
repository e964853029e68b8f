// The markup's fuzz targets, shared by their libFuzzer programs (zml_values_fuzz,
// zml_elements_fuzz, zml_document_fuzz, zml_imagestyle_fuzz) and the seeded run inside
// zml_markup_tests.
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
// Documents: the input is a whole markup file, loaded as a package's; every interface is read in
// full (windows included), the windows' names are looked up in every table, the styles found by
// them drawn, and the first interface's top windows read as window definitions and painted.
//
// Image styles: the input is a fragment of shapes and image styles inside an interface; each style
// is read and drawn in every state at a few moments, each shape's region taken at several sizes.
//
// Each answers a checksum of what was read. The fixture (package folder, archive, definition, fixed
// skin) is made on first use; Reset frees it, as a suite must before it unbinds the framework.
#pragma once

#include <cstddef>
#include <cstdint>

namespace markupfuzz {

uint32_t Values(const uint8_t* data, size_t size);
uint32_t Elements(const uint8_t* data, size_t size);
uint32_t ZmlDocuments(const uint8_t* data, size_t size);
uint32_t ImageStyles(const uint8_t* data, size_t size);
void Reset();

}  // namespace markupfuzz
