// The history of received bytes against a plain copy of everything appended: pieces of every size
// (beyond the history's size too), read back at every rewind, in seeded rounds.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "audio/sources/io/StreamHistory.h"

TEST(StreamHistory, ReadsBackTheNewestBytesAtAnyRewind) {
  std::mt19937 random(20021001);
  for (int round = 0; round < 200; ++round) {
    StreamHistory history;
    std::string all;
    const int pieces = 1 + int(random() % 12);
    for (int p = 0; p < pieces; ++p) {
      // Mostly short pieces, sometimes one longer than the history.
      size_t size = random() % 8 == 0 ? random() % (3 * StreamHistory::kSize) : random() % 3000;
      std::string piece(size, '\0');
      for (char& c : piece) c = char(random());
      history.Append(reinterpret_cast<const uint8_t*>(piece.data()), int32_t(piece.size()));
      all += piece;
    }
    const int32_t held = int32_t(std::min<size_t>(all.size(), StreamHistory::kSize));
    ASSERT_EQ(held, history.Count()) << "round " << round;
    for (int probe = 0; probe < 20 && held > 0; ++probe) {
      int32_t back = 1 + int32_t(random() % uint32_t(held));
      int32_t count = 1 + int32_t(random() % uint32_t(back));
      std::string got(size_t(count), '\0');
      history.CopyBack(-back, reinterpret_cast<uint8_t*>(&got[0]), count);
      ASSERT_EQ(all.substr(all.size() - size_t(back), size_t(count)), got)
          << "round " << round << " back " << back << " count " << count;
    }
  }
}
