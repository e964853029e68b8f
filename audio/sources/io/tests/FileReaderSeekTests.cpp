// A seek then a read gives the bytes at that offset: random seeks over a
// 200 MB file, read ahead and direct, each round with a generator seeded by
// its number (ZB2_SEEK_ROUND=<n> reruns round n alone).
#include <cstring>
#include <fstream>
#include <random>

#include "audio/sources/io/tests/FileReaderTestSupport.h"

namespace filereadertest {
namespace {

constexpr int64_t kFileSize = 200ll * 1024 * 1024;

// Every 8-byte word of the file holds its own offset (little-endian), so any
// run of bytes tells where it was read from.
void ExpectedBytes(int64_t offset, size_t count, std::string* out) {
  out->resize(count);
  for (size_t i = 0; i < count; ++i) {
    uint64_t at = uint64_t(offset) + i;
    (*out)[i] = char((at & ~uint64_t(7)) >> (8 * (at & 7)));
  }
}

std::string MakeOffsetFile(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<uint64_t> block(1 << 17);  // 1 MB
  for (int64_t base = 0; base < kFileSize; base += int64_t(block.size() * 8)) {
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint64_t(base) + i * 8;
    out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 8));
  }
  return path;
}

class FileReaderSeekTest : public FileReaderTest {
 protected:
  // rounds of: one or two seeks (most anywhere, some near the end, some to
  // where the stream already is), then one to four packets, each checked for
  // its start, size, flags and bytes, and the position after it.
  void SeekAndRead(uint32_t seed, int count) {
    const testsupport::SeededRounds rounds = testsupport::RoundsToRun("ZB2_SEEK_ROUND", count);
    std::string expected;
    int64_t position = 0;
    for (int round = rounds.first; round < rounds.last; ++round) {
      std::mt19937_64 random(testsupport::RoundSeed(seed, round));
      int seeks = random() % 5 == 0 ? 2 : 1;
      for (int s = 0; s < seeks; ++s) {
        switch (random() % 6) {
          case 0:
            position = kFileSize - int64_t(random() % 3000);
            break;
          case 1:
            break;  // where it is
          default:
            position = int64_t(random() % uint64_t(kFileSize));
        }
        ASSERT_EQ(0, reader->SeekTo(position)) << "round " << round;
      }
      ASSERT_EQ(position, Position()) << "round " << round;
      int packets = 1 + int(random() % 4);
      bool ended = false;  // the last packet came since the seek
      for (int i = 0; i < packets; ++i) {
        Pulled p = Pull();
        if (ended) {
          ASSERT_EQ(Ms(kMsNoMorePackets), p.rc) << "round " << round;
          break;
        }
        ASSERT_EQ(0, p.rc) << "round " << round << " packet " << i;
        size_t size = size_t(std::min<int64_t>(1024, kFileSize - position));
        ASSERT_EQ(double(position), p.start) << "round " << round << " packet " << i;
        ASSERT_EQ(size, p.bytes.size()) << "round " << round << " at " << position;
        EXPECT_EQ(i == 0, (p.flags & kPacketAfterSeek) != 0) << "round " << round;
        EXPECT_EQ(size < 1024, (p.flags & kPacketLast) != 0) << "round " << round;
        ExpectedBytes(position, size, &expected);
        ASSERT_TRUE(p.bytes == expected) << "round " << round << " at " << position;
        position += int64_t(size);
        ended = size < 1024;
        ASSERT_EQ(position, Position()) << "round " << round;
      }
    }
  }
};

TEST_F(FileReaderSeekTest, RandomSeeksReturnTheBytesAtTheNewPosition) {
  std::string path = MakeOffsetFile(dir / "large.bin");
  struct Case {
    bool readAhead;
    int32_t size, chunk;  // ring settings
    uint32_t seed;
    int rounds;
  } cases[] = {
      {true, 262144, 65536, 20240611, 400},  // the defaults
      {true, 16384, 4096, 7, 400},           // a small ring: the thread is mostly waiting for room
      {false, 262144, 65536, 99, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.readAhead ? "read-ahead " : "direct ") << c.size << "/" << c.chunk);
    ASSERT_EQ(0, settings->SetInt(W(u"readbufferchunk"), 8192));  // fits every size
    ASSERT_EQ(0, settings->SetInt(W(u"readbuffersize"), c.size));
    ASSERT_EQ(0, settings->SetInt(W(u"readbufferchunk"), c.chunk));
    OpenAndStart(path, c.readAhead);
    int64_t length = 0;
    ASSERT_EQ(0, reader->GetLength(&length, nullptr));
    ASSERT_EQ(kFileSize, length);
    SeekAndRead(c.seed, c.rounds);
    ASSERT_EQ(0, reader->StateChange(kStateStopped));
    ASSERT_EQ(0, reader->Close());
  }
}

}  // namespace
}  // namespace filereadertest
