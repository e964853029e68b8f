// The title-format target in the ordinary test run: the seeds (the default
// templates over several kinds of entry) and kept regression files, then
// seeded mutations of them (the same every run).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tests/TitleFormatFuzz.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

namespace {

TEST(TitleFormatFuzz, SeedsRegressionFilesAndSeededMutations) {
  const std::vector<std::string> seeds = testsupport::ReadFilesIn(ZB_SOURCE_DIR "/core/tests/data/titleformat-fuzz");
  ASSERT_FALSE(seeds.empty());
  const std::vector<std::string> tokens = {"%(", ")", "%?(", "){", "}{", "}", "{", "%{", "%}", "\t", " ", "%",
                                           "02", "%Minutes", "Milli", "Days", "Hours", "time", "Length", "index",
                                           std::string("\x00\x00\x00\x00\x00\x00\xF0\x7F", 8),  // infinity
                                           std::string("\x00\x00\x00\x00\x00\x00\xF8\x7F", 8),  // NaN
                                           std::string("\x9C\x75\x00\x88\x3C\xE4\x37\x7E", 8),  // 1e300
                                           std::string(1, '\0'), "\xFE\x00\xE0"};
  int fed = 0;
  testsupport::FeedSeededMutations(seeds, tokens, 3000, 20261218, [&](const std::string& s) {
    TitleFormatFuzzRun(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    ++fed;
  });
  EXPECT_GT(fed, 3000);
}

}  // namespace
