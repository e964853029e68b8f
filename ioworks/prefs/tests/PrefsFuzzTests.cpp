// The preference store's fuzz target in the ordinary test run: the seeds (a
// settings file of every kind of item, as each of the files a load may read)
// and kept regression files, then seeded mutations of them (the same every
// run), each in the suite's own settings folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ioworks/prefs/tests/PrefsFuzz.h"
#include "ioworks/prefs/tests/PrefsTestSupport.h"
#include "zb_test_paths.h"

namespace prefstest {
namespace {

TEST_F(PrefsTest, FuzzSeedsRegressionFilesAndSeededMutations) {
  const std::vector<std::string> seeds = testsupport::ReadFilesIn(ZB_SOURCE_DIR "/ioworks/prefs/tests/data/prefs-fuzz");
  ASSERT_FALSE(seeds.empty());
  const std::vector<std::string> tokens = {"<section name=\"", "<item name=\"", "\">", "</item>", "</section>",
                                           " type=\"XML\"",     "<prefs>",       "</prefs>", "&amp;", "&#0;",
                                           "0x",                " ",             "1e999",    "{",     "}",
                                           "/",                 "<!-- -->",      "<?xml version=\"1.0\"?>"};
  int fed = 0;
  testsupport::FeedSeededMutations(seeds, tokens, 600, 20261219, [&](const std::string& s) {
    PrefsFuzzRun(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    ++fed;
  });
  EXPECT_GT(fed, 600);
}

}  // namespace
}  // namespace prefstest
