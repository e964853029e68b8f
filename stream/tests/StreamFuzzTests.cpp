// Drives the fuzz targets in the ordinary test run: the parsers' (the kept regression files, then a
// seeded set of mutations of typical responses, FTP dialogues and URLs, the same every run), the FTP
// reply reader's and the chunked reader's (seeded mutations of reply texts and chunked bodies).
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "stream/tests/StreamFuzz.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Target = void (*)(const std::string&);

void Parsers(const std::string& s) { LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
void FtpReplies(const std::string& s) { streamfuzz::FtpReplies(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
void ChunkedBody(const std::string& s) {
  streamfuzz::ChunkedBody(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// The seeds, then 2000 seeded mutations of them (the same every run), through target.
void Mutations(std::vector<std::string> seeds, Target target) {
  for (const std::string& s : seeds) target(s);
  const std::string kTokens[] = {"\r\n",  "\n",
                                 "\r",    ":",
                                 " ",     "\t",
                                 "-",     "(",
                                 ")",     ",",
                                 "@",     "/",
                                 "%",     "%0",
                                 "%%",    "+",
                                 "0\r\n", "ffffffffffffffff",
                                 ";",     "://",
                                 "999",   std::string(1, '\0')};
  std::mt19937 random(20250117);
  for (int round = 0; round < 2000; ++round) {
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
      s.resize(random() % 96);
      for (char& c : s) c = static_cast<char>(random());
    }
    target(s);
  }
}

}  // namespace

TEST(StreamFuzz, RegressionFilesAndSeededMutations) {
  std::vector<std::string> seeds = {
      "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n",
      "ICY 200 OK\r\nicy-genre: Jazz\r\nicy-metaint: 8192\r\n\r\nbody",
      "HTTP/1.0 302 Found\nLocation: http://user:pw@host:8000/x@y\n\n",
      "3;ext=1\r\nabc\r\nA\r\n0123456789\r\n0\r\n\r\n",
      "220-Welcome\r\n text\r\n220 ready\r\n331 pw\r\n227 Entering Passive Mode (127,0,0,1,16,1)\r\n",
      "ftp://u:p@h:21/dir/a%20b%0D%0A+c",
      "  proxy.example : 3128 ",
  };
  const std::string kept = std::string(ZB_SOURCE_DIR) + "/stream/tests/data/fuzz";
  if (std::filesystem::is_directory(kept))
    for (const auto& entry : std::filesystem::directory_iterator(kept))
      seeds.push_back(testsupport::ReadFileBytes(entry.path().string()));
  Mutations(seeds, Parsers);
}

// The first byte of each input is the piece size.
TEST(StreamFuzz, FtpReplyReaderUnderSeededMutations) {
  Mutations({"\x07"
             "220-Welcome\r\n text\r\n220-more\r\n220 ready\r\n331 pw\r\n",
             "\x01"
             "120-wait\n120 wait\n230 in\n  213 9\r\n150-a\r\n150 b\r\n226 done\r\n",
             "\x20"
             "hello\r\n000 zero\r\n421-x\r\n421x\r\n421\r\n"},
            FtpReplies);
}

// The first byte of each input is the skip, the second the piece size.
TEST(StreamFuzz, ChunkedReaderUnderSeededMutations) {
  Mutations({std::string("\x05\x03"
                         "4\r\nabcd\r\n0\r\n\r\n"),
             std::string(1, '\0') + "\x01"
                                    "3;x=y\nabc\n0a  \n0123456789\n0 ;last\n\n",
             std::string("\x10\x07"
                         "a\r\n0123456789\r\n-10\r\n"),
             std::string("\x02\x02"
                         "\r\n\r\n\r\nXX1000\r\n")},
            ChunkedBody);
}
