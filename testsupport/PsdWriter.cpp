/*
 * Serialises an in-memory document description into the bytes of a PSD file, every number
 * big-endian. WritePsd concatenates the header, colour mode data, image resources, layer section
 * and merged image in that order, and each variable part is built as a string first so that its
 * byte length can be written in front of it. Layer channels are encoded before their record,
 * because the record stores the encoded sizes. The functions share no state, and header fields are
 * written as given without being checked against the planes.
 */
#include "testsupport/PsdWriter.h"

#include <algorithm>
#include <cstdint>

namespace testsupport {

std::string Be16(uint16_t v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }
std::string Be32(uint32_t v) { return Be16(static_cast<uint16_t>(v >> 16)) + Be16(static_cast<uint16_t>(v)); }

namespace {

// The length byte counts towards the padding but the stored length does not include the zeros:
// with padTo 4, "abcd" takes 5 bytes and grows to 8, and an empty text becomes four zeros.
std::string Pascal(const std::string& text, size_t padTo) {
  std::string s(1, static_cast<char>(text.size()));
  s += text;
  while (s.size() % padTo) s += '\0';
  return s;
}

std::string ChannelBytes(const PsdChannel& channel, int32_t width, int32_t height) {
  // Bytes encoded by the caller win over packBits and plane, so a fixture can carry any
  // compression word or broken data.
  if (!channel.encoded.empty()) return channel.encoded;
  if (channel.packBits) return PackBitsChannel(channel.plane, width, height);
  return Be16(0) + std::string(channel.plane.begin(), channel.plane.end());
}

// data must run parallel to layer.channels, one encoded string per channel; each size written here
// includes the two-byte compression word.
std::string LayerRecord(const PsdLayerRecord& layer, const std::vector<std::string>& data) {
  std::string r = Be32(static_cast<uint32_t>(layer.top)) + Be32(static_cast<uint32_t>(layer.left)) +
                  Be32(static_cast<uint32_t>(layer.bottom)) + Be32(static_cast<uint32_t>(layer.right));
  r += Be16(static_cast<uint16_t>(layer.channels.size()));
  for (size_t i = 0; i < layer.channels.size(); ++i)
    r += Be16(static_cast<uint16_t>(layer.channels[i].id)) + Be32(static_cast<uint32_t>(data[i].size()));
  r += "8BIM" + layer.blendKey.substr(0, 4);
  r += std::string{static_cast<char>(layer.opacity), static_cast<char>(layer.clipping), static_cast<char>(layer.flags),
                   '\0'};
  std::string extra;
  if (layer.hasMask) {
    // The 20 counts the 16 bytes of the rectangle, colour, flags and two zeros of padding.
    extra += Be32(20) + Be32(static_cast<uint32_t>(layer.maskTop)) + Be32(static_cast<uint32_t>(layer.maskLeft)) +
             Be32(static_cast<uint32_t>(layer.maskBottom)) + Be32(static_cast<uint32_t>(layer.maskRight));
    extra += std::string{static_cast<char>(layer.maskColour), static_cast<char>(layer.maskFlags), '\0', '\0'};
  } else {
    extra += Be32(0);
  }
  if (layer.hasBlendingRanges) {
    // Eight bytes for the grey pair plus eight per channel, so three channels give 32.
    extra += Be32(static_cast<uint32_t>((layer.channels.size() + 1) * 8)) + Be32(layer.greySource) +
             Be32(layer.greyDestination);
    for (size_t i = 0; i < layer.channels.size(); ++i) extra += Be32(0x0000FFFF) + Be32(0x0000FFFF);
  } else {
    extra += Be32(0);
  }
  extra += Pascal(layer.name, 4);
  return r + Be32(static_cast<uint32_t>(extra.size())) + extra;
}

std::string LayerSection(const PsdDocument& d) {
  if (!d.layerSection) return Be32(0);
  std::string records, channelData;
  for (const PsdLayerRecord& layer : d.layers) {
    std::vector<std::string> data;
    // Sides in 64 bits: a damaged record may hold any rectangle.
    const auto side = [](int32_t from, int32_t to) {
      // An inverted rectangle gives 0 instead of a negative side: left 10 and right 4 make width
      // 0.
      return static_cast<int32_t>(std::clamp<int64_t>(int64_t{to} - from, 0, INT32_MAX));
    };
    for (const PsdChannel& c : layer.channels)
      data.push_back(ChannelBytes(c, side(layer.left, layer.right), side(layer.top, layer.bottom)));
    records += LayerRecord(layer, data);
    // Channel data is gathered apart because it follows the records of all layers, in the same
    // layer and channel order.
    for (const std::string& s : data) channelData += s;
  }
  // Two layers with negativeCount give -2, written as FF FE.
  const int16_t count = static_cast<int16_t>(d.negativeCount ? -static_cast<int>(d.layers.size()) : d.layers.size());
  std::string info = Be16(static_cast<uint16_t>(count)) + records + channelData;
  // Padded before the size is taken, so the stored length includes the zero.
  if (info.size() % 2) info += '\0';
  std::string section = Be32(static_cast<uint32_t>(info.size())) + info + Be32(0);  // no global mask info
  return Be32(static_cast<uint32_t>(section.size())) + section;
}

std::string Merged(const PsdDocument& d) {
  // Without planes not even the compression word is written, and the file ends after the layer
  // section.
  if (d.merged.empty()) return "";
  std::string out = Be16(d.mergedPackBits ? 1 : 0);
  if (!d.mergedPackBits) {
    for (const auto& plane : d.merged) out.append(plane.begin(), plane.end());
    return out;
  }
  // One compression word serves all planes, and the row counts of every plane come before the
  // first row, so PackBitsChannel, which puts a word before each plane, cannot be used here.
  std::string counts, rows;
  for (const auto& plane : d.merged)
    for (uint32_t y = 0; y < d.rows; ++y) {
      const std::string row = PackBitsRow(plane.data() + y * d.columns, d.columns);
      counts += Be16(static_cast<uint16_t>(row.size()));
      rows += row;
    }
  return out + counts + rows;
}

}  // namespace

// Greedy from left to right: 5 5 5 7 8 8 becomes FE 05, 00 07, FF 08. Runs and literals stop at
// 128 bytes, so the header byte 80 (-128) never occurs; a width of 0 gives an empty string.
std::string PackBitsRow(const uint8_t* row, size_t width) {
  std::string out;
  size_t i = 0;
  while (i < width) {
    size_t run = 1;
    while (i + run < width && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 2) {
      out += static_cast<char>(static_cast<int8_t>(1 - static_cast<int>(run)));
      out += static_cast<char>(row[i]);
      i += run;
      continue;
    }
    size_t literal = 1;
    // A literal ends just before two equal bytes, leaving them to start the next run.
    while (i + literal < width && literal < 128 &&
           !(i + literal + 1 < width && row[i + literal] == row[i + literal + 1]))
      ++literal;
    out += static_cast<char>(literal - 1);
    out.append(reinterpret_cast<const char*>(row + i), literal);
    i += literal;
  }
  return out;
}

// plane must hold at least width x height bytes, since rows are read by offset without a size
// check.
std::string PackBitsChannel(const std::vector<uint8_t>& plane, int32_t width, int32_t height) {
  std::string counts, rows;
  for (int32_t y = 0; y < height; ++y) {
    const std::string row = PackBitsRow(plane.data() + static_cast<size_t>(y) * width, static_cast<size_t>(width));
    counts += Be16(static_cast<uint16_t>(row.size()));
    rows += row;
  }
  return Be16(1) + counts + rows;
}

std::string PsdResolutionData(uint16_t horizontal, uint16_t vertical) {
  // Each resolution is a 16.16 fixed-point number with a zero fraction: 72 is written as 00 48 00
  // 00.
  return Be16(horizontal) + Be16(0) + Be16(1) + Be16(1) + Be16(vertical) + Be16(0) + Be16(1) + Be16(1);
}

std::string PsdPascalStrings(const std::vector<std::string>& texts) {
  std::string out;
  // Padding to 1 adds nothing, so the strings follow each other directly.
  for (const std::string& t : texts) out += Pascal(t, 1);
  return out;
}

std::string PsdGuidesData(const std::vector<std::pair<int32_t, bool>>& guides) {
  std::string out = Be32(1) + Be32(576) + Be32(576) + Be32(static_cast<uint32_t>(guides.size()));
  for (const auto& g : guides) out += Be32(static_cast<uint32_t>(g.first)) + std::string{g.second ? '\1' : '\0'} + std::string(3, '\0');
  return out;
}

std::string WritePsd(const PsdDocument& d) {
  std::string out = d.signature.substr(0, 4) + Be16(d.version) + std::string(6, '\0') + Be16(d.channels) +
                    Be32(d.rows) + Be32(d.columns) + Be16(d.depth) + Be16(d.mode);
  out += Be32(static_cast<uint32_t>(d.colourModeData.size())) + d.colourModeData;
  std::string resources;
  for (const PsdResource& r : d.resources) {
    // The stored size is that of the data alone; the zero added below for odd data counts only in
    // the total of the whole resource block.
    resources += r.signature + Be16(r.id) + Pascal(r.name, 2) + Be32(static_cast<uint32_t>(r.data.size())) + r.data;
    if (r.data.size() % 2) resources += '\0';
  }
  out += Be32(static_cast<uint32_t>(resources.size())) + resources;
  out += LayerSection(d);
  return out + Merged(d);
}

}  // namespace testsupport
