// The MPEG stream layer's fuzz target in the ordinary test run: streams lame
// and twolame make (with their tag frames), behind an ID3 tag, with garbage
// between frames and cut short, read in packets of several sizes, then seeded
// mutations of them (the same every run).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sources/mp3/tests/Mp3Fixtures.h"
#include "audio/sources/mp3/tests/MpegStreamFuzz.h"
#include "testsupport/TestSupport.h"
#include "testsupport/audio/AudioTestSupport.h"

namespace {

std::string FileBytes(const char* name, int rate, int channels, const char* encoder) {
  const std::vector<uint8_t> bytes = Mp3ReadFile(Mp3MakeFile(name, rate, channels, encoder, 0.12));
  return std::string(bytes.begin(), bytes.end());
}

// A version 2.3 tag of one title frame and `padding` zero bytes.
std::string Id3Tag(size_t padding) {
  const std::string title = std::string("\x00Song", 5);
  std::string frame = "TIT2" + std::string(3, '\0') + static_cast<char>(title.size()) + std::string(2, '\0') + title;
  const size_t size = frame.size() + padding;
  std::string tag = std::string("ID3\x03\x00\x00", 6);
  for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>((size >> shift) & 0x7F);
  return tag + frame + std::string(padding, '\0');
}

// The target's five leading bytes before a stream.
std::string Shaped(uint8_t shape, uint8_t moves, const std::string& stream) {
  return std::string{static_cast<char>(shape), static_cast<char>(moves), '\x64', '\0', '\x03'} + stream;
}

}  // namespace

using MpegStreamFuzz = audiotest::BoundTest;

TEST_F(MpegStreamFuzz, SeedsAndSeededMutations) {
  const std::string vbr = FileBytes("stream_vbr", 44100, 2, "lame --quiet -V 4 -m j --resample 44.1");
  const std::string cbr = FileBytes("stream_cbr", 22050, 1, "lame --quiet -b 32 -m m --resample 22.05");
  const std::string layer2 = FileBytes("stream_l2", 48000, 2, "twolame --quiet -b 160 -m j");
  ASSERT_FALSE(vbr.empty() || cbr.empty() || layer2.empty());
  const std::string streams[] = {
      vbr,
      Id3Tag(64) + cbr,
      Id3Tag(0) + layer2.substr(0, layer2.size() / 2) + std::string(300, '\x55') + layer2.substr(layer2.size() / 2),
      cbr.substr(0, cbr.size() - 37),
      std::string("\xFF\xFB\x90\x44", 4) + vbr.substr(1000),
  };
  std::vector<std::string> seeds;
  uint8_t shape = 0;
  for (const std::string& s : streams)
    for (uint8_t moves : {0x00, 0x1B, 0xE4}) {
      seeds.push_back(Shaped(shape, moves, s));
      shape = static_cast<uint8_t>(shape + 0x2D);  // every flag and many packet sizes in turn
    }
  // Whole, each seed reads frames however it is handed out.
  for (const std::string& s : seeds)
    EXPECT_GT(MpegStreamFuzzRun(reinterpret_cast<const uint8_t*>(s.data()), s.size()), 3) << "shape " << int(uint8_t(s[0]));
  const std::vector<std::string> tokens = {std::string("\xFF\xFB\x90\x44", 4), std::string("\xFF\xF3\xA0\x64", 4),
                                           std::string("ID3\x03\x00\x00", 6),   "Xing", "Info",
                                           std::string(4, '\0'),                std::string(4, '\xFF')};
  int fed = 0;
  testsupport::FeedSeededMutations(seeds, tokens, 200, 20261221, [&](const std::string& s) {
    MpegStreamFuzzRun(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    ++fed;
  });
  EXPECT_GT(fed, 200);
}
