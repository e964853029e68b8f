// The Ogg Vorbis decoder's fuzz target in the ordinary test run: files oggenc
// makes (mono and stereo, comments, a chained stream, one cut short) in
// packets of several sizes, 16-bit and float, with and without a seek, then
// seeded mutations of them (the same every run).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sources/ogg/tests/OggFuzz.h"
#include "audio/sources/ogg/tests/OggMedia.h"
#include "testsupport/TestSupport.h"
#include "testsupport/audio/AudioTestSupport.h"

namespace {

std::string Bytes(const std::string& path) {
  const std::vector<uint8_t> bytes = OggReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

class OggFuzz : public audiotest::BoundChainTest {
 protected:
  int Run(const std::string& s) { return OggFuzzRun(chain, reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
};

}  // namespace

TEST_F(OggFuzz, SeedsAndSeededMutations) {
  const std::string stereo = OggMakeFile("fuzz_stereo", 44100, 2, 0.4, "-q 0");
  const std::string mono = OggMakeFile("fuzz_mono", 22050, 1, 0.3, "-q -1 -c title=Song -c artist=Singer");
  const std::string chained = OggChain("fuzz_chained", {stereo, mono});
  ASSERT_FALSE(stereo.empty() || mono.empty() || chained.empty());
  const std::string cut = Bytes(stereo);
  const std::string files[] = {Bytes(stereo), Bytes(mono), Bytes(chained), cut.substr(0, cut.size() - 700)};
  // The shape bytes: float or 16-bit, length known, seekable, the packet size; a seek of 0.15 s
  // after the second packet, or none.
  std::vector<std::string> seeds;
  uint8_t shape = 0x06;
  for (const std::string& f : files)
    for (const char* head : {"\x0F\x00\x01", "\x00\x00\x00"}) {
      seeds.push_back(std::string(1, static_cast<char>(shape)) + std::string(head, 3) + f);
      shape = static_cast<uint8_t>(shape + 0x4B);
    }
  // Whole, each plays (the one cut short as far as it goes) however it is handed out.
  for (const std::string& s : seeds) EXPECT_GT(Run(s), 0) << "shape " << int(uint8_t(s[0]));
  const std::vector<std::string> tokens = {"OggS", std::string("\x01vorbis", 7), std::string("\x03vorbis", 7),
                                           std::string("\x05vorbis", 7), std::string(4, '\0'), std::string(4, '\xFF')};
  int fed = 0;
  testsupport::FeedSeededMutations(seeds, tokens, 150, 20261222, [&](const std::string& s) {
    Run(s);
    ++fed;
  });
  EXPECT_GT(fed, 150);
}
