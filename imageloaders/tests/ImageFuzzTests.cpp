// Drives the three image fuzz targets in the ordinary test run: hand-made files (and the kept
// inputs that once broke a parser), then a seeded set of mutations of them, the same every run. A
// long libFuzzer run: scripts/fuzz-images.sh (or scripts/fuzz.sh psd_fuzz ...).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "imageloaders/tests/ImageFuzz.h"
#include "imageloaders/tests/ImageTestSupport.h"
#include "testsupport/JpegWriter.h"
#include "testsupport/PsdWriter.h"

namespace {

using testsupport::PsdChannel;

std::vector<uint8_t> Ramp(int n, int step) {
  std::vector<uint8_t> v;
  for (int i = 0; i < n; ++i) v.push_back(static_cast<uint8_t>(i * step));
  return v;
}

// A small PSD, 6 wide and 4 high: RGB with a fourth plane named "Alpha 1", or a single grey plane.
// The sample counts follow from the sizes: 24 fill a merged plane, and 8 fill a layer channel,
// whose rectangle is 4 wide (1 to 5) and 2 high (1 to 3).
std::string PsdSeed(bool packBits, bool grey) {
  testsupport::PsdDocument d;
  d.rows = 4;
  d.columns = 6;
  d.mode = grey ? 1 : 3;
  d.channels = grey ? 1 : 4;
  for (int p = 0; p < d.channels; ++p) d.merged.push_back(Ramp(24, p + 1));
  d.mergedPackBits = packBits;
  d.resources.push_back({1005, testsupport::PsdResolutionData(72, 72), ""});
  if (!grey) d.resources.push_back({1006, testsupport::PsdPascalStrings({"Alpha 1"}), ""});
  d.resources.push_back({1032, testsupport::PsdGuidesData({{64, true}}), ""});
  testsupport::PsdLayerRecord l;
  l.name = "Layer";
  l.top = 1;
  l.left = 1;
  l.bottom = 3;
  l.right = 5;
  for (int16_t id : {-1, 0, 1, 2}) l.channels.push_back(PsdChannel{id, Ramp(8, 30 + id), packBits, ""});
  l.hasMask = true;
  l.hasBlendingRanges = true;
  d.layers.push_back(l);
  l.name = "Second";
  // The second layer keeps the first one's rectangle, mask and blending ranges but only its
  // channels -1 and 0, so a layer with fewer colour planes is read too.
  l.channels.resize(2);
  d.layers.push_back(l);
  return testsupport::WritePsd(d);
}

// The target's answers are dropped here: a fault shows as a crash or a sanitizer report. The count
// guards against a run that feeds too little; 1500 rounds must give at least 1501 inputs.
void FeedAll(const std::vector<std::string>& seeds, const std::vector<std::string>& tokens, int rounds, uint32_t seed,
             uint32_t (*target)(const uint8_t*, size_t)) {
  int fed = 0;
  testsupport::FeedSeededMutations(seeds, tokens, rounds, seed, [&](const std::string& s) {
    target(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    ++fed;
  });
  EXPECT_GT(fed, rounds);
}

// The literals join at compile time, so ZB_SOURCE_DIR has to be a string literal.
std::vector<std::string> Kept(const char* folder) {
  return testsupport::ReadFilesIn(std::string(ZB_SOURCE_DIR "/imageloaders/tests/data/") + folder);
}

const std::vector<std::string> kSizeTokens = {std::string(4, '\xFF'), std::string(4, '\0'), "\x80\x00\x00\x00",
                                              std::string("\x00\x01", 2), std::string("\x7F\xFF", 2)};

}  // namespace

using ImageFuzz = imagetest::Bound;

TEST_F(ImageFuzz, PsdSeedsAndSeededMutations) {
  std::vector<std::string> seeds = Kept("psd-fuzz");
  for (bool packBits : {false, true})
    for (bool grey : {false, true}) seeds.push_back(PsdSeed(packBits, grey));
  std::vector<std::string> tokens = kSizeTokens;
  tokens.insert(tokens.end(), {"8BIM", "8BPS", std::string("\x00\x01", 2), std::string("\x80", 1)});
  FeedAll(seeds, tokens, 1500, 20261217, &imagefuzz::Psd);
  // The same input answers the same: nothing depends on what came before.
  const std::string s = PsdSeed(true, false);
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  EXPECT_EQ(imagefuzz::Psd(p, s.size()), imagefuzz::Psd(p, s.size()));
  // The target answers 0 when the framework does not bind or an object cannot be made, so without
  // this check the comparison above could pass with nothing parsed.
  EXPECT_NE(0u, imagefuzz::Psd(p, s.size()));
}

TEST_F(ImageFuzz, JpegSeedsAndSeededMutations) {
  std::vector<std::string> seeds = Kept("jpeg-fuzz");
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 16 * 8 * 3; ++i) rgb.push_back(static_cast<uint8_t>(i * 7));
  seeds.push_back(testsupport::EncodeJpeg(rgb, 16, 8, testsupport::JpegColour::kRgb, 75));
  seeds.push_back(testsupport::EncodeJpeg(rgb, 16, 8, testsupport::JpegColour::kRgb, 75, true));
  // The grey and CMYK seeds take the front of the same 384 bytes: 16 x 8 single samples are 128,
  // and 8 x 8 pixels of four bytes are 256.
  seeds.push_back(testsupport::EncodeJpeg(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 128), 16, 8,
                                          testsupport::JpegColour::kGrey, 50));
  seeds.push_back(testsupport::EncodeJpeg(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 256), 8, 8,
                                          testsupport::JpegColour::kCmyk, 50));
  std::vector<std::string> tokens = kSizeTokens;
  tokens.insert(tokens.end(), {"\xFF\xD8", "\xFF\xC0", "\xFF\xC2", "\xFF\xC4", "\xFF\xDA", "\xFF\xD9"});
  FeedAll(seeds, tokens, 400, 20261218, &imagefuzz::Jpeg);
}

TEST_F(ImageFuzz, RawSeedsAndSeededMutations) {
  std::vector<std::string> seeds = Kept("raw-fuzz");
  for (char bits : {'\x08', '\x18', '\x20'}) {
    // Each seed is 3 wide and 2 high, low byte first, at one of the depths RawLoad takes. The 6
    // pixels need 6, 18 or 24 bytes, so the files are 14, 26 and 32 bytes long, exactly what their
    // headers claim; one byte less would be refused.
    std::string s = std::string("RAW", 3) + bits + std::string("\x03\x00\x02\x00", 4);
    s += std::string(static_cast<size_t>(6 * (static_cast<uint8_t>(bits) / 8)), '\x55');
    seeds.push_back(s);
  }
  FeedAll(seeds, kSizeTokens, 1000, 20261219, &imagefuzz::Raw);
}
