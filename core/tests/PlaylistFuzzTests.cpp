// The playlist readers' fuzz target in the ordinary test run: the seeds and
// kept regression files, then seeded mutations of them (the same every run).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/TestSupport.h"
#include "testsupport/core/CoreTestSupport.h"
#include "zb_test_paths.h"

// Runs the fuzz target's entry point inside a gtest case, with no fuzzing engine. The seed files
// are read into strings, and the mutation helper gets them together with a token list and Feed,
// which passes the bytes on to the entry point. That function is declared here by hand, so its
// signature and C linkage must stay the same as the definition's.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Passes pointer and length, so zero bytes inside an input reach the loaders; the target copies
// the bytes before it uses them.
void Feed(const std::string& s) { LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

// The target's BindOnce attaches the framework only if QorClient is not bound yet, so a binding
// made by the fixture is kept.
class PlaylistFuzz : public coretest::BoundCoreTest {};

TEST_F(PlaylistFuzz, SeedsRegressionFilesAndSeededMutations) {
  const std::vector<std::string> seeds = testsupport::ReadFilesIn(ZB_SOURCE_DIR "/core/tests/data/playlist-fuzz");
  // Without this, a moved or emptied seed folder could let the test pass with no seed exercised.
  ASSERT_FALSE(seeds.empty());
  // Pieces of M3U, PLS and XPL syntax, plus byte order marks and hard values: 1e39 exceeds the
  // largest float (about 3.4e38), and a lone E9 byte is not valid UTF-8. The zero byte needs the
  // count constructor, as the literal "\0" would convert to an empty string.
  const std::vector<std::string> tokens = {"#EXTM3U\n",
                                           "#EXTINF:",
                                           "-1,",
                                           ",",
                                           "\r\n",
                                           "\n",
                                           "[playlist]\n",
                                           "NumberOfEntries=",
                                           "File1=",
                                           "Title1=",
                                           "Length1=",
                                           "Version=2\n",
                                           "=",
                                           "#",
                                           "://",
                                           "..\\",
                                           "../",
                                           "<?xpl version=1.0?>",
                                           "<xpl>",
                                           "</xpl>",
                                           "<Entry>",
                                           "</Entry>",
                                           "<URL>",
                                           "</URL>",
                                           "<Duration_Type>Verified",
                                           "<Duration>1e39</Duration>",
                                           "<Token Name=\"a\">",
                                           "&amp;",
                                           "&#0;",
                                           "&#10;",
                                           "<!-- -->",
                                           "\xEF\xBB\xBF",
                                           std::string("\xFF\xFE", 2),
                                           std::string(1, '\0'),
                                           "\xE9"};
  // A broken check in the target traps, which ends the whole test process instead of recording a
  // gtest failure.
  testsupport::FeedSeededMutations(seeds, tokens, 400, 20261203, &Feed);
}

}  // namespace
