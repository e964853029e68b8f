// A small writer of PSD files for the reader's fixtures: the header, image resources, layer
// records (rectangles, channels raw or PackBits, names, blend keys, opacities, clipping, flags,
// masks and blending ranges) with their channel data, and the merged image raw or PackBits. Every
// field can be set to what a damaged file would hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct PsdChannel {
  int16_t id = 0;
  std::vector<uint8_t> plane;  // the layer's width x height bytes, rows top first
  bool packBits = false;
  std::string encoded;  // when not empty: the channel's bytes as written (compression word first)
};

struct PsdLayerRecord {
  int32_t top = 0, left = 0, bottom = 0, right = 0;
  std::vector<PsdChannel> channels;
  std::string blendKey = "norm";
  uint8_t opacity = 255;
  uint8_t clipping = 0;
  uint8_t flags = 0;
  std::string name;
  bool hasMask = false;
  int32_t maskTop = 0, maskLeft = 0, maskBottom = 0, maskRight = 0;
  uint8_t maskColour = 0, maskFlags = 0;
  bool hasBlendingRanges = false;
  uint32_t greySource = 0, greyDestination = 0;
};

struct PsdResource {
  uint16_t id = 0;
  std::string data;
  std::string name;  // the resource's Pascal name
  std::string signature = "8BIM";
};

struct PsdDocument {
  std::string signature = "8BPS";
  uint16_t version = 1;
  uint16_t channels = 3;
  uint32_t rows = 0, columns = 0;
  uint16_t depth = 8;
  uint16_t mode = 3;  // 1 grey, 3 RGB
  std::string colourModeData;
  std::vector<PsdResource> resources;
  bool layerSection = true;  // false: an empty layer-and-mask section
  bool negativeCount = false;
  std::vector<PsdLayerRecord> layers;
  std::vector<std::vector<uint8_t>> merged;  // the planes, columns x rows bytes each
  bool mergedPackBits = false;
};

// The file's bytes.
std::string WritePsd(const PsdDocument& document);
// One row in PackBits: repeats for runs of two or more equal bytes, literals between them.
std::string PackBitsRow(const uint8_t* row, size_t width);
// A channel's or plane's bytes in PackBits: the compression word, the row counts, the rows.
std::string PackBitsChannel(const std::vector<uint8_t>& plane, int32_t width, int32_t height);

// Resource payloads.
std::string PsdResolutionData(uint16_t horizontal, uint16_t vertical);  // 1005, whole-number dpi
std::string PsdPascalStrings(const std::vector<std::string>& texts);    // 1006 (and 1008 with one)
std::string PsdGuidesData(const std::vector<std::pair<int32_t, bool>>& guides);  // 1032, version 1

// Big-endian fields.
std::string Be16(uint16_t v);
std::string Be32(uint32_t v);

}  // namespace testsupport
