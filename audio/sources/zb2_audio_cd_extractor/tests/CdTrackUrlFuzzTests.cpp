// The URL parser's fuzz target in the ordinary test run: the seeds, then
// seeded mutations of them (the same every run).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/TestSupport.h"

// Defined in CdTrackUrlFuzz.cpp. A broken check there traps, so a bad input ends the whole test
// process instead of showing up as a failed expectation.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Passes the string's size, not a terminator, so an embedded zero character reaches the parser
// too.
void Feed(const std::string& s) { LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

TEST(CdTrackUrlFuzz, SeededMutations) {
  const std::vector<std::string> seeds = {"cdaudio://3",
                                          "cdaudio://1/3",
                                          "cdaudio://0x2.1",
                                          "CDAUDIO://2/0x10.7",
                                          "file://D:\\Track07.cda",
                                          "file://E:/music/Track12.CDA",
                                          "file://.cda",
                                          "cdaudio://"};
  // 4294967296 is 2^32, one past a 32-bit value, and the twenty nines exceed 64 bits. The zero
  // character needs the counted constructor, as "\0" would become an empty string.
  const std::vector<std::string> tokens = {
      "cdaudio://",         "file://", ".cda", "/", ".", "0x", "0X", "9", "F", "4294967296", "99999999999999999999",
      std::string(1, '\0'), "\\"};
  testsupport::FeedSeededMutations(seeds, tokens, 3000, 20261230, &Feed);
}

}  // namespace
