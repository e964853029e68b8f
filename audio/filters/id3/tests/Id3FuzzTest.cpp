// Drives the fuzz target in the ordinary test run: the kept regression files,
// then the builders' tags and a seeded set of mutations of them (the same
// every run).
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "audio/filters/id3/tests/Id3TagBuilder.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

// Defined in Id3Fuzz.cpp, so a plain test run goes through the same entry point a fuzzing engine
// calls.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using namespace id3test;

void Feed(const Bytes& s) {
  std::vector<uint8_t> exact(s.begin(), s.end());  // exactly the input, so a read past it shows
  LLVMFuzzerTestOneInput(exact.data(), exact.size());
}

std::vector<Bytes> Seeds() {
  V2 plain, extended, unsync, old, compressed;
  plain.frames = Frame("TIT2", Latin1Text("Song")) + Frame("TCON", Latin1Text("(17)((x)(4)Disco")) +
                 Frame("COMM", CommentBody("d", "Nice", true)) + Frame("TYER", Latin1Text("0x7CF"));
  extended.extended = extended.crc = true;
  extended.padding = 40;
  extended.frames = Frame("TPE1", Utf16Text("Artist", true));
  unsync.unsync = true;
  unsync.frames = Frame("TIT2", Latin1Text("\xFF\xE0\xFF\x00"));
  old.version = 2;
  old.frames = Frame22("TT2", Latin1Text("Old")) + Frame22("ULT", CommentBody("", "Words"));
  // The stated size 6 is the encoding byte plus the five letters of "Album"; with a size that did
  // not match, the frame would be dropped.
  compressed.frames = Frame("TALB", Compressed(Latin1Text("Album"), 6), 0x80);
  V1 v1;
  v1.title = "One";
  v1.track = 3;
  // The last seed has a version 2 tag in front and a 128-byte version 1 record at its very end,
  // where the target looks for one, so one input reaches both parsers.
  return {plain.Build(), extended.Build(),   unsync.Build(),
          old.Build(),   compressed.Build(), plain.Build() + Bytes(200, 'a') + v1.Build()};
}

TEST(Id3Fuzz, RegressionFilesAndSeededMutations) {
  std::vector<Bytes> seeds = Seeds();
  const std::string kept = ZB_SOURCE_DIR "/audio/filters/id3/tests/fuzz";
  std::error_code ec;
  // With the error code passed, a directory that cannot be opened gives an empty loop instead of
  // an exception, and the built seeds still run.
  for (const auto& entry : std::filesystem::directory_iterator(kept, ec))
    if (entry.is_regular_file()) seeds.push_back(testsupport::ReadFileBytes(entry.path().string()));
  for (const Bytes& s : seeds) Feed(s);
  std::mt19937 random(20240921);
  for (int round = 0; round < 3000; ++round) {
    Bytes s = seeds[random() % seeds.size()];
    const int edits = 1 + int(random() % 6);
    // Edits pile up on one copy and may empty it. The check must come before random() % s.size(),
    // which is undefined for zero; the empty input is still fed.
    for (int k = 0; k < edits && !s.empty(); ++k) {
      const size_t at = random() % s.size();
      switch (random() % 5) {
        case 0:
          s[at] = char(random());
          break;
        case 1:
          s.erase(at, 1 + random() % 8);
          break;
        case 2:
          s.insert(at, Bytes(1 + random() % 4, char(random() % 2 ? 0xFF : 0x00)));
          break;
        case 3:
          s.resize(at);
          break;
        default:
          // Sets the top bit, which no byte of a synchsafe length may have.
          s[at] = char(0x80 | random());
          break;
      }
    }
    Feed(s);
  }
}

}  // namespace
