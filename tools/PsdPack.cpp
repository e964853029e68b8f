// zb2_psdpack: writes a layered PSD file (8-bit RGB with a transparency channel per layer) from
// pictures in the PAM format, so the build makes the pictures skins and the uninstaller draw from
// their vector sources (rendered with rsvg-convert and turned into PAM with pngtopam -alphapam)
// instead of keeping edited binaries in the tree.
//
//   zb2_psdpack OUTPUT NAME=FILE[@X,Y] ...
//
// Each argument is one layer, the first at the bottom: the layer NAME holds the picture FILE (a PAM
// of depth 3 or 4, maxval 255; depth 3 is opaque), placed with its top left corner at X,Y (default
// 0,0). The canvas is the smallest that holds every layer; the merged picture is the layers drawn
// over black in order. Channels are stored raw, every field big-endian as the format wants.
// Exit code 0 on success, 1 for bad arguments or pictures, 2 when a file cannot be read or written.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/ToolFiles.h"

namespace {

struct Layer {
  std::string name;
  int32_t x = 0, y = 0;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width x height pixels, straight alpha
};

int Fail(int code, const std::string& message) { return ToolFail("zb2_psdpack", code, message); }

void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}
void Put32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

// A PAM picture: the header's lines up to ENDHDR, then the samples.
bool ReadPam(const std::string& path, Layer& layer, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    why = "cannot read " + path;
    return false;
  }
  size_t end = bytes.find("\nENDHDR\n");
  if (bytes.compare(0, 3, "P7\n") != 0 || end == std::string::npos) {
    why = path + " is no PAM picture";
    return false;
  }
  std::istringstream header(bytes.substr(3, end - 3));
  std::string key;
  long width = 0, height = 0, depth = 0, maxval = 0;
  while (header >> key) {
    if (key == "WIDTH") header >> width;
    else if (key == "HEIGHT") header >> height;
    else if (key == "DEPTH") header >> depth;
    else if (key == "MAXVAL") header >> maxval;
    else header.ignore(1 << 20, '\n');  // TUPLTYPE and comments
  }
  const size_t data = end + 8;
  if (width <= 0 || height <= 0 || width > 30000 || height > 30000 || maxval != 255 || (depth != 3 && depth != 4) ||
      bytes.size() - data < static_cast<size_t>(width * height * depth)) {
    why = path + ": only 8-bit RGB or RGB_ALPHA pictures up to 30000 pixels a side";
    return false;
  }
  layer.width = static_cast<int32_t>(width);
  layer.height = static_cast<int32_t>(height);
  layer.rgba.resize(static_cast<size_t>(width * height) * 4);
  for (size_t i = 0; i < static_cast<size_t>(width * height); ++i) {
    for (size_t c = 0; c < 3; ++c) layer.rgba[i * 4 + c] = static_cast<uint8_t>(bytes[data + i * depth + c]);
    layer.rgba[i * 4 + 3] = depth == 4 ? static_cast<uint8_t>(bytes[data + i * depth + 3]) : 255;
  }
  return true;
}

bool ParseLayer(const std::string& arg, Layer& layer, std::string& why) {
  const size_t eq = arg.find('=');
  if (eq == std::string::npos || eq == 0 || eq > 255) {
    why = "a layer is NAME=FILE[@X,Y]: " + arg;
    return false;
  }
  layer.name = arg.substr(0, eq);
  std::string file = arg.substr(eq + 1);
  const size_t at = file.rfind('@');
  if (at != std::string::npos) {
    char* rest = nullptr;
    const char* place = file.c_str() + at + 1;
    layer.x = static_cast<int32_t>(std::strtol(place, &rest, 10));
    if (*rest != ',' || layer.x < 0) {
      why = "a place is X,Y: " + arg;
      return false;
    }
    layer.y = static_cast<int32_t>(std::strtol(rest + 1, &rest, 10));
    if (*rest != '\0' || layer.y < 0) {
      why = "a place is X,Y: " + arg;
      return false;
    }
    file.resize(at);
  }
  return ReadPam(file, layer, why);
}

// One channel of a layer: the compression word (0, raw) and the plane.
std::string ChannelData(const Layer& layer, int component) {
  std::string out;
  Put16(out, 0);
  for (size_t i = 0; i < layer.rgba.size() / 4; ++i) out.push_back(static_cast<char>(layer.rgba[i * 4 + component]));
  return out;
}

// The channel ids in record order: transparency first, then red, green, blue.
constexpr int16_t kChannelIds[] = {-1, 0, 1, 2};
constexpr int kComponentOf[] = {3, 0, 1, 2};

std::string LayerRecord(const Layer& layer) {
  std::string out;
  Put32(out, static_cast<uint32_t>(layer.y));
  Put32(out, static_cast<uint32_t>(layer.x));
  Put32(out, static_cast<uint32_t>(layer.y + layer.height));
  Put32(out, static_cast<uint32_t>(layer.x + layer.width));
  Put16(out, 4);
  const uint32_t planeBytes = 2 + static_cast<uint32_t>(layer.width) * static_cast<uint32_t>(layer.height);
  for (int16_t id : kChannelIds) {
    Put16(out, static_cast<uint16_t>(id));
    Put32(out, planeBytes);
  }
  out += "8BIMnorm";
  out.push_back(static_cast<char>(255));  // opacity
  out.push_back(0);                        // clipping: base
  out.push_back(0);                        // flags: visible
  out.push_back(0);                        // filler
  // The extra data: no mask, no blending ranges, the name as a Pascal string padded to 4 bytes.
  std::string name(1, static_cast<char>(layer.name.size()));
  name += layer.name;
  while (name.size() % 4) name.push_back(0);
  Put32(out, static_cast<uint32_t>(8 + name.size()));
  Put32(out, 0);
  Put32(out, 0);
  out += name;
  return out;
}

// The layers drawn over black, source over destination, each channel rounded.
std::vector<std::vector<uint8_t>> Merged(const std::vector<Layer>& layers, int32_t width, int32_t height) {
  std::vector<std::vector<uint8_t>> planes(3, std::vector<uint8_t>(static_cast<size_t>(width) * height, 0));
  for (const Layer& l : layers) {
    for (int32_t row = 0; row < l.height; ++row) {
      for (int32_t col = 0; col < l.width; ++col) {
        const uint8_t* p = &l.rgba[(static_cast<size_t>(row) * l.width + col) * 4];
        const size_t at = static_cast<size_t>(l.y + row) * width + (l.x + col);
        for (int c = 0; c < 3; ++c)
          planes[c][at] = static_cast<uint8_t>((p[c] * p[3] + planes[c][at] * (255 - p[3]) + 127) / 255);
      }
    }
  }
  return planes;
}

std::string Psd(const std::vector<Layer>& layers) {
  int32_t width = 1, height = 1;
  for (const Layer& l : layers) {
    width = std::max(width, l.x + l.width);
    height = std::max(height, l.y + l.height);
  }
  std::string out = "8BPS";
  Put16(out, 1);
  out.append(6, '\0');
  Put16(out, 3);
  Put32(out, static_cast<uint32_t>(height));
  Put32(out, static_cast<uint32_t>(width));
  Put16(out, 8);
  Put16(out, 3);  // RGB
  Put32(out, 0);  // no colour mode data
  Put32(out, 0);  // no image resources

  std::string info;
  Put16(info, static_cast<uint16_t>(layers.size()));
  for (const Layer& l : layers) info += LayerRecord(l);
  for (const Layer& l : layers)
    for (int component : kComponentOf) info += ChannelData(l, component);
  if (info.size() % 2) info.push_back(0);
  std::string section;
  Put32(section, static_cast<uint32_t>(info.size()));
  section += info;
  Put32(section, 0);  // no global layer mask
  Put32(out, static_cast<uint32_t>(section.size()));
  out += section;

  Put16(out, 0);  // the merged picture, raw
  for (const std::vector<uint8_t>& plane : Merged(layers, width, height))
    out.append(reinterpret_cast<const char*>(plane.data()), plane.size());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Fail(1, "usage: zb2_psdpack OUTPUT NAME=FILE[@X,Y] ...");
  std::vector<Layer> layers;
  for (int i = 2; i < argc; ++i) {
    Layer layer;
    std::string why;
    if (!ParseLayer(argv[i], layer, why)) return Fail(why.rfind("cannot read", 0) == 0 ? 2 : 1, why);
    layers.push_back(std::move(layer));
  }
  if (layers.size() > 0x7FFF) return Fail(1, "too many layers");
  const std::string psd = Psd(layers);
  const std::string output = argv[1];
  std::ofstream out(output + ".part", std::ios::binary | std::ios::trunc);
  if (!out.write(psd.data(), static_cast<std::streamsize>(psd.size())) || !out.flush())
    return Fail(2, "cannot write " + output);
  out.close();
  if (std::rename((output + ".part").c_str(), output.c_str()) != 0) return Fail(2, "cannot write " + output);
  return 0;
}
