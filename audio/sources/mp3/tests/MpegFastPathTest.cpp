// The fast-path chain: the level chosen at start-up is the highest the
// processor runs, and each variable switches its level off. The choice is
// made once per process, so every case runs in a process of its own (the
// test program started again for it) and answers the chosen level as its
// exit code.
#include <gtest/gtest.h>

#include <cstdlib>

#include "audio/sources/mp3/MpegFastPath.h"
#include "testsupport/TestSupport.h"

TEST(MpegFastPath, EachVariableSwitchesItsLevelOff) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const int highest = int(MpegRunnableFastPath(MpegFastPath::Avx2));
  const struct {
    const char* variable;
    const char* value;
    int chosen;
  } kCases[] = {
      {"ZB2_MP3_NO_AVX2", "0", highest},  // "0" and "" leave a level on
      {"ZB2_MP3_NO_AVX2", "", highest},
      {"ZB2_MP3_NO_AVX2", "1", int(MpegFastPath::Sse)},
      {"ZB2_MP3_PLAIN", "1", int(MpegFastPath::Plain)},
      {"ZB2_MP3_PLAIN", "yes", int(MpegFastPath::Plain)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.variable << "=" << c.value);
    EXPECT_EXIT(
        {
          testsupport::ScopedEnv set(c.variable, c.value);
          std::exit(int(MpegDefaultFastPath()));
        },
        testing::ExitedWithCode(c.chosen), "");
  }
  EXPECT_EQ(MpegFastPathRuns(MpegFastPath::Avx2), highest == int(MpegFastPath::Avx2));
  EXPECT_TRUE(MpegFastPathRuns(MpegFastPath::Sse));
  EXPECT_TRUE(MpegFastPathRuns(MpegFastPath::Plain));
}
