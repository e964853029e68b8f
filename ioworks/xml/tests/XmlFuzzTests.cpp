// Drives the fuzz target in the ordinary test run: the kept regression files,
// then a seeded set of random and mutated inputs (the same every run).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ioworks/tests/SeededMutations.h"
#include "ioworks/xml/tests/XmlTestSupport.h"
#include "zb_test_paths.h"

// Declared by hand with C linkage, so it links to the fuzz target's entry point. The target
// reports a broken rule by trapping, which ends the whole test process instead of failing one
// expectation.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Feed(const std::string& s) { LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

TEST(XmlFuzz, RegressionFilesAndSeededMutations) {
  std::vector<std::string> seeds;
  // The iterator does not descend, and the check skips the fuzz folder inside this one; the next
  // loop reads that.
  for (const auto& entry : std::filesystem::directory_iterator(std::string(ZB_SOURCE_DIR "/ioworks/xml/tests/data"))) {
    if (entry.is_regular_file()) seeds.push_back(xmltest::ReadFile(entry.path().string()));
  }
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(ZB_SOURCE_DIR "/ioworks/xml/tests/data") + "/fuzz")) {
    seeds.push_back(xmltest::ReadFile(entry.path().string()));
  }
  // The random rounds take a remainder by the number of seeds, which must not be zero.
  ASSERT_FALSE(seeds.empty());
  // Each seed also goes in as UTF-16 in both byte orders, to reach the decoding paths that 8-bit
  // input misses.
  for (const std::string& s : seeds) {
    Feed(s);
    Feed(xmltest::Utf16(s, xmltest::ByteOrder::kLittleEndian));
    Feed(xmltest::Utf16(s, xmltest::ByteOrder::kBigEndian));
  }
  // clang-format off
  static const char* const kTokens[] = {"<", ">", "/>", "</a>", "\"", "=", "&", ";", "&#x41;", "&amp;", "<!--", "-->",
                                        "<![CDATA[", "]]>", "<!ENTITY ", "<?", "?>", "<?include x?>",
                                        "<?macrodef m <a>?>", "<?macroins m?>", "$(", "$", "\n", "\xFF\xFE"};
  // clang-format on
  std::mt19937 random(20240611);
  // Every round draws from the same engine, so one more draw anywhere changes all later inputs.
  for (int round = 0; round < 1500; ++round) {
    const std::string& seed = seeds[random() % seeds.size()];
    Feed(iotest::Mutated(seed, round, random, kTokens));
  }
}

}  // namespace
