// Drives the drawing fuzz target in the ordinary test run: hand-made call sequences (every call
// kind, extreme coordinates and flag words), then a seeded set of mutations of them (the same every
// run). A long libFuzzer run: scripts/fuzz.sh surface_draw_fuzz.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "surface/tests/SurfaceTestSupport.h"
#include "testsupport/TestSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Feed(const std::string& s) { LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

// One call: the destination, colour, flag words, opacity and antialias bytes, then the kind and its
// arguments.
std::string Call(uint8_t dest, uint8_t kind, const std::string& arguments) {
  std::string s;
  s += static_cast<char>(dest);
  s += std::string("\xFF\x80\x40\x20", 4);              // colour
  s += std::string("\x01\x0F\x00\x01\x00\x00\x00", 7);  // pixel flags: fields (channels, op, alphas)
  s += std::string("\x01\x02\x04\x1F", 4);              // alpha flags: fields (combine, method, opacity and mask bits)
  s += std::string("\x01\xC8", 2);                      // opacity 200
  s += '\x01';                                          // antialias
  s += static_cast<char>(kind);
  return s + arguments;
}

}  // namespace

using DrawFuzz = surfacetest::Bound;

TEST_F(DrawFuzz, SeedsAndSeededMutations) {
  const std::string coordinates = std::string("\x05\x10\x07\x06\x30\x03\x07\x50\x01\x09\xF0\x02", 12);
  const std::string extremes = std::string("\x00\x11\x01\x12\x02\x03\xFF\xFF\xFF\x7F", 10);
  // The kept inputs that once broke a drawing call, then the hand-made ones.
  std::vector<std::string> seeds = testsupport::ReadFilesIn(ZB_SOURCE_DIR "/surface/tests/data/draw-fuzz");
  EXPECT_FALSE(seeds.empty());
  seeds.push_back("");
  for (uint8_t kind = 0; kind < 20; ++kind)
    for (uint8_t dest = 0; dest < 4; ++dest) {
      seeds.push_back(Call(dest, kind, coordinates + coordinates + coordinates));
      if (dest == 0) seeds.push_back(Call(dest, kind, extremes + coordinates + extremes));
    }
  std::string sequence;
  for (uint8_t kind = 0; kind < 20; ++kind) sequence += Call(kind % 2, kind, coordinates + coordinates);
  seeds.push_back(sequence);
  const std::vector<std::string> tokens = {std::string(4, '\xFF'), std::string(4, '\0'), "\x80\x00\x00\x00",
                                           std::string("\x07\x00", 2), std::string("\x08\x05", 2)};
  int fed = 0;
  testsupport::FeedSeededMutations(seeds, tokens, 3000, 20261217, [&](const std::string& s) {
    Feed(s);
    ++fed;
  });
  EXPECT_GT(fed, 3000);
}
