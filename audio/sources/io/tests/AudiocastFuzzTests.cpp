// Drives the audiocast fuzz target in the ordinary test run: a seeded set of mutations of typical
// datagrams (the same every run).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sources/io/AudiocastChannel.h"
#include "testsupport/TestSupport.h"

// Runs the fuzz target and the parser under it as ordinary unit tests. The first test sends
// mutated datagrams to LLVMFuzzerTestOneInput, which traps when a field breaks one of its rules,
// so a failure there ends the whole process instead of being reported by gtest. The second test
// calls ForEachAudiocastField directly and compares its fields with a table. The target is only
// declared here, so AudiocastFuzz.cpp must be linked in.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(AudiocastFuzz, SeededMutations) {
  // The third seed states its length of 24 because a NUL follows its first 12 characters; without
  // the length the string would end there.
  const std::vector<std::string> seeds = {
      "x-audiocast-name: Night Radio\nx-audiocast-udpseqnr: 42\n",
      "X-AUDIOCAST-GENRE\t :\t Jazz\r\nicy-name: other\nx-audiocast-url:http://127.0.0.1/\ncut",
      std::string("x-audiocast-\0name: a\n:\n\n", 24),
  };
  const std::vector<std::string> tokens = {"\n", "\r", ":", " ", "\t", "x-audiocast-", "X-AUDIOCAST-", "udpseqnr"};
  testsupport::FeedSeededMutations(seeds, tokens, 3000, 20021001, [](const std::string& s) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  });
}

// The parser's answers for the lines its users meet.
TEST(AudiocastFuzz, FieldsOfOneDatagram) {
  // An empty field list demands that the callback never runs for that datagram.
  struct Case {
    const char* title;
    std::string datagram;
    std::vector<std::pair<std::string, std::string>> fields;
  } cases[] = {
      {"two lines", "x-audiocast-name: A\nx-audiocast-udpseqnr: 7\n", {{"x-audiocast-name", "A"}, {"x-audiocast-udpseqnr", "7"}}},
      {"blanks around the colon", "x-audiocast-genre \t:  Rock \n", {{"x-audiocast-genre", "Rock "}}},
      {"another name", "icy-name: B\n", {}},
      {"no line end", "x-audiocast-name: C", {}},
      {"no colon", "x-audiocast-name C\n", {}},
      {"a CR stays in the value", "X-Audiocast-Url: http://127.0.0.1/\r\n", {{"X-Audiocast-Url", "http://127.0.0.1/\r"}}},
      {"an empty value", "x-audiocast-name:\n", {{"x-audiocast-name", ""}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> got;
    ForEachAudiocastField(c.datagram.data(), c.datagram.size(),
                          [&](std::string name, std::string value) { got.emplace_back(name, value); });
    // Compares order, count and exact text, so the letter case of a name and blanks at a value's
    // end must come through unchanged.
    EXPECT_EQ(c.fields, got) << c.title;
  }
}
