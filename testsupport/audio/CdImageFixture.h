// CdImageFixture: an audio CD as a CUE sheet and its BIN file, made from sox
// output at test time, for the image drive of the platform's CD layer
// (ZB2_CD_IMAGE). Each track is sox's 16-bit stereo 44.1 kHz signal of its
// own pitch, padded with silence to whole 2352-byte sectors.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

struct CdImageFixture {
  std::string cue;
  std::vector<std::vector<uint8_t>> tracks;  // each track's bytes, whole sectors
  std::vector<uint32_t> starts;              // each track's first sector

  static constexpr uint32_t kSectorBytes = 2352;

  // Tracks of the given seconds in folder dir; empty cue when sox failed.
  static CdImageFixture Make(const std::string& dir, const std::vector<double>& seconds) {
    CdImageFixture image;
    std::vector<uint8_t> bin;
    std::string sheet = "FILE \"disc.bin\" BINARY\n";
    for (size_t i = 0; i < seconds.size(); ++i) {
      const std::string raw = dir + "/track" + std::to_string(i + 1) + ".raw";
      const std::string command = "sox -D -n -r 44100 -c 2 -b 16 -e signed-integer -L -t raw '" + raw + "' synth " +
                                  std::to_string(seconds[i]) + " sine " + std::to_string(300 + 200 * i) + " sine " +
                                  std::to_string(450 + 200 * i) + " gain -6 2>/dev/null";
      if (std::system(command.c_str()) != 0) return CdImageFixture();
      std::ifstream in(raw, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      bytes.resize((bytes.size() + kSectorBytes - 1) / kSectorBytes * kSectorBytes, 0);
      const uint32_t start = uint32_t(bin.size() / kSectorBytes);
      char index[64];
      std::snprintf(index, sizeof index, "  TRACK %02zu AUDIO\n    INDEX 01 %02u:%02u:%02u\n", i + 1, start / 75 / 60,
                    start / 75 % 60, start % 75);
      sheet += index;
      image.starts.push_back(start);
      bin.insert(bin.end(), bytes.begin(), bytes.end());
      image.tracks.push_back(std::move(bytes));
    }
    std::ofstream(dir + "/disc.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bin.data()), std::streamsize(bin.size()));
    image.cue = dir + "/disc.cue";
    std::ofstream(image.cue) << sheet;
    return image;
  }
};

}  // namespace testsupport
