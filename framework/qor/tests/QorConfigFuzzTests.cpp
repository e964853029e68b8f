// The configuration reader's fuzz target in the ordinary test run: the seeds
// and kept regression files, then seeded mutations of them (the same every
// run).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Feed(const std::string& s) { LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

TEST(QorConfigFuzz, RegressionFilesAndSeededMutations) {
  testsupport::ScopedHome home;  // no configuration or registry of the user is touched
  const std::vector<std::string> seeds =
      testsupport::ReadFilesIn(ZB_SOURCE_DIR "/framework/qor/tests/data/qorconf-fuzz");
  ASSERT_FALSE(seeds.empty());
  const std::vector<std::string> tokens = {"factory ",
                                           "analog ",
                                           "\"",
                                           " ",
                                           "\t",
                                           "#",
                                           ";",
                                           "\r",
                                           "\n",
                                           "\r\n",
                                           "/",
                                           "1B7D1E0A-5C2F-4B7E-9A11-0E5D2C3B4AC3",
                                           "-",
                                           "{",
                                           "}",
                                           "\\",
                                           std::string(1, '\0')};
  testsupport::FeedSeededMutations(seeds, tokens, 3000, 20261217, &Feed);
}

}  // namespace
