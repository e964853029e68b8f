// The registry store's fuzz target in the ordinary test run: the seeds and
// kept regression files, then seeded mutations of them (the same every run).

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/RegistryFormat.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Feed(const std::string& s) { LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

TEST(RegistryFuzz, RegressionFilesAndSeededMutations) {
  const std::vector<std::string> seeds = testsupport::ReadFilesIn(ZB_SOURCE_DIR "/platform/tests/data/registry-fuzz");
  ASSERT_FALSE(seeds.empty());
  const std::vector<std::string> tokens = {
      "\t",    "\n",    "\r",    "\r\n", "%", "%0",   "%41",  "%25",        "HKCU",       "HKCR", "\tkey",
      "\tstr", "\tnum", "\tbin", "\\",   "#", "\t\t", "00FF", "4294967295", "4294967296", "\x7F", std::string(1, '\0')};
  testsupport::FeedSeededMutations(seeds, tokens, 3000, 20261216, &Feed);
}

}  // namespace
