// Drives the fuzz target in the ordinary test run: the kept seed and
// regression files, then a seeded set of mutations of them (the same every
// run). The target traps on what it finds.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ioworks/tests/SeededMutations.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Feed(const std::string& s) { LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

TEST(IniFuzz, SeedsRegressionFilesAndSeededMutations) {
  std::vector<std::string> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(ZB_SOURCE_DIR "/ioworks/ini/tests/data/fuzz"))
    seeds.push_back(testsupport::ReadFileBytes(entry.path().string()));
  ASSERT_FALSE(seeds.empty());
  for (const std::string& s : seeds) Feed(s);
  static const char* const kTokens[] = {"[",    "]",  "=",   "#",   " ",  "\t", "\r",  "\n",
                                        "\r\n", "[]", "[s]", "k=v", "0x", "-",  "1e9", "\xC3\xA9"};
  std::mt19937 random(20240611);
  for (int round = 0; round < 1500; ++round) {
    const std::string& seed = seeds[random() % seeds.size()];
    Feed(iotest::Mutated(seed, round, random, kTokens));
  }
}

}  // namespace
