// Drives the fuzz target in the ordinary test run: the kept seed and
// regression files, then a seeded set of mutations of them (the same every
// run). The target traps on what it finds.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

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
    std::string s = seeds[random() % seeds.size()];
    int edits = 1 + static_cast<int>(random() % 8);
    for (int k = 0; k < edits; ++k) {
      size_t at = s.empty() ? 0 : random() % (s.size() + 1);
      switch (random() % 4) {
        case 0:
          s.insert(at, kTokens[random() % (sizeof(kTokens) / sizeof(kTokens[0]))]);
          break;
        case 1:
          if (at < s.size()) s.erase(at, 1 + random() % 16);
          break;
        case 2:
          if (at < s.size()) s[at] = static_cast<char>(random());
          break;
        default:
          s.insert(at, s.substr(random() % (s.size() + 1), random() % 32));
          break;
      }
    }
    if (round % 16 == 0) {
      s.resize(random() % 64);
      for (char& c : s) c = static_cast<char>(random());
    }
    Feed(s);
  }
}

}  // namespace
