// The reader's byte ring: a stream through a small ring between two threads, the edge cases of a
// single thread, and waits that the abort flag or a stop event end.

#include <atomic>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/system/modulebase/EventRingBuffer.h"
#include "platform/Event.h"
#include "platform/Time.h"
#include "testsupport/TestSupport.h"

namespace {

std::vector<uint8_t> Stream(size_t length, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> s(length);
  for (auto& b : s) b = static_cast<uint8_t>(rng());
  return s;
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Fills the ring with `n` bytes 1, 2, 3 ... without waiting.
void Put(EventRingBuffer& ring, int32_t n, uint8_t first = 1) {
  std::vector<uint8_t> v(n);
  for (int32_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
  ASSERT_EQ(ring.Write(v.data(), n, RingWait::No, RingWrite::Some), n);
}

std::string Take(EventRingBuffer& ring, int32_t n, RingRead mode = RingRead::Take) {
  std::vector<uint8_t> v(n);
  int32_t got = ring.Read(v.data(), n, RingWait::No, mode);
  v.resize(got < 0 ? 0 : got);
  return Bytes(v);
}

// A thread that runs f and keeps its answer; `finished` tells whether it has returned yet.
class Runner {
 public:
  template <class F>
  explicit Runner(F f)
      : m_thread([this, f] {
          m_result = f();
          m_finished = true;
        }) {}
  ~Runner() {
    if (m_thread.joinable()) m_thread.join();
  }
  int32_t Join() {
    m_thread.join();
    return m_result;
  }
  bool Finished() const { return m_finished; }

 private:
  std::atomic<bool> m_finished{false};
  int32_t m_result = 0;
  std::thread m_thread;
};

}  // namespace

TEST(EventRingBufferTest, ThreadsPassASeededStreamThroughASmallRing) {
  // The ring holds 60 bytes. Reads of up to 150 bytes go round several times. A test-only write
  // that waits needs room that only the reader makes, so with test-only checks the sizes stay small
  // enough that a waiting check and a waiting read (or peek) can never both lack what they wait for.
  struct Case {
    uint32_t seed;
    bool checks;
    int32_t maxRead;
  } cases[] = {{1, false, 150}, {2, false, 150}, {3, true, 28}, {4, true, 28}};
  // Each case is seeded by its own line; ZB2_RING_ROUND=<n> reruns case n alone.
  const testsupport::SeededRounds rounds = testsupport::RoundsToRun("ZB2_RING_ROUND", int(std::size(cases)));
  for (int round = rounds.first; round < rounds.last; ++round) {
    const Case& c = cases[round];
    SCOPED_TRACE(testing::Message() << "case " << round << ", seed " << c.seed);
    const std::vector<uint8_t> stream = Stream(300000, c.seed);
    EventRingBuffer ring(60);
    Runner writer([&]() -> int32_t {
      std::mt19937 rng(c.seed * 7);
      size_t at = 0;
      while (at < stream.size()) {
        int32_t n = static_cast<int32_t>(std::min<size_t>(rng() % 97 + 1, stream.size() - at));
        // Mostly waiting writes of everything; sometimes a single pass, or a check first.
        uint32_t kind = rng() % 4;
        if (kind == 0 && c.checks) {
          n = std::min(n, 30);
          if (ring.Write(nullptr, n, RingWait::Yes, RingWrite::TestOnly) != n) return -2;
        }
        int32_t put = ring.Write(stream.data() + at, n, RingWait::Yes, kind != 1 ? RingWrite::All : RingWrite::Some);
        if (put <= 0 || (kind != 1 && put != n)) return -3;
        at += put;
      }
      return ring.SetAborted(true);  // the end of the stream
    });
    std::vector<uint8_t> got;
    std::mt19937 rng(c.seed * 13);
    std::vector<uint8_t> piece(200), again(200);
    for (;;) {
      int32_t n = static_cast<int32_t>(rng() % c.maxRead + 1);
      if (rng() % 5 == 0 && n <= 30) {  // a waiting peek sees the bytes that the read then takes
        int32_t p = ring.Read(again.data(), n, RingWait::Yes, RingRead::Peek);
        if (p == n) {
          ASSERT_EQ(ring.Read(piece.data(), n, RingWait::Yes, RingRead::Take), n);
          ASSERT_EQ(std::string(again.begin(), again.begin() + n), std::string(piece.begin(), piece.begin() + n));
          got.insert(got.end(), piece.begin(), piece.begin() + n);
          continue;
        }
        ASSERT_EQ(p, 0) << "a peek answers all or, once aborted, nothing";
      }
      int32_t r = ring.Read(piece.data(), n, RingWait::Yes, RingRead::Take);
      ASSERT_GE(r, 0);
      got.insert(got.end(), piece.begin(), piece.begin() + r);
      // Short only once aborted (when the abort came between two passes, bytes may still be held);
      // 0 then means all has been taken.
      if (r == 0) break;
    }
    EXPECT_EQ(writer.Join(), 0);
    EXPECT_EQ(ring.Read(piece.data(), 1, RingWait::Yes, RingRead::Take), 0) << "aborted and empty: end of data";
    ASSERT_EQ(got.size(), stream.size());
    EXPECT_TRUE(got == stream);
  }
}

// A reader waiting for more than one write brings must still be woken by a
// small write: the producer may next wait (test-only) for room that only the
// reader can free.
TEST(EventRingBufferTest, SmallWriteWakesAReaderWaitingForMore) {
  EventRingBuffer ring(60);
  const std::vector<uint8_t> stream = Stream(100, 9);
  Runner writer([&]() -> int32_t {
    if (ring.Write(stream.data(), 1, RingWait::Yes, RingWrite::All) != 1) return -1;
    if (ring.Write(nullptr, 60, RingWait::Yes, RingWrite::TestOnly) != 60) return -2;  // all the room again
    return ring.Write(stream.data() + 1, 99, RingWait::Yes, RingWrite::All) == 99 ? 0 : -3;
  });
  std::vector<uint8_t> got(100);
  EXPECT_EQ(100, ring.Read(got.data(), 100, RingWait::Yes, RingRead::Take));
  EXPECT_EQ(0, writer.Join());
  EXPECT_TRUE(got == stream);
}

TEST(EventRingBufferTest, FullEmptyAndWrapAround) {
  EventRingBuffer ring(8);
  EXPECT_EQ(ring.Capacity(), 9);
  EXPECT_EQ(ring.Available(), 0);
  EXPECT_EQ(Take(ring, 4), "") << "empty, no wait";
  EXPECT_EQ(ring.Read(nullptr, 0, RingWait::Yes, RingRead::Take), 0);
  EXPECT_EQ(ring.Write(nullptr, 0, RingWait::Yes, RingWrite::All), 0);

  // Exactly n bytes fit; then a write without wait answers 0.
  Put(ring, 5);
  EXPECT_EQ(ring.Write("abcdef", 6, RingWait::No, RingWrite::TestOnly), 0) << "testOnly: 6 do not fit";
  EXPECT_EQ(ring.Write("abc", 3, RingWait::No, RingWrite::TestOnly), 3) << "testOnly: 3 fit";
  EXPECT_EQ(ring.Available(), 5) << "testOnly stores nothing";
  EXPECT_EQ(ring.Write("abcdef", 6, RingWait::No, RingWrite::All), 3) << "writeAll without wait stops when full";
  EXPECT_EQ(ring.Available(), 8);
  EXPECT_EQ(ring.Write("x", 1, RingWait::No, RingWrite::Some), 0);
  EXPECT_EQ(ring.Write("x", 1, RingWait::No, RingWrite::TestOnly), 0);

  EXPECT_EQ(Take(ring, 3, RingRead::Peek), "\x01\x02\x03") << "a peek takes nothing";
  EXPECT_EQ(Take(ring, 9, RingRead::Peek), "") << "a peek without wait wants all count bytes";
  EXPECT_EQ(ring.Read(nullptr, 2, RingWait::No, RingRead::Take), 2) << "a null destination discards";
  EXPECT_EQ(Take(ring, 4), std::string("\x03\x04\x05", 3) + "a");

  // Now the indexes sit at 7 and 3 (of 9): the next bytes wrap past the end of the storage.
  EXPECT_EQ(ring.Write(nullptr, 3, RingWait::No, RingWrite::Some), 3) << "a null source stores zeros";
  Put(ring, 3, 0x40);
  EXPECT_EQ(ring.Available(), 8);
  EXPECT_EQ(Take(ring, 8), std::string("bc\0\0\0\x40\x41\x42", 8));
  EXPECT_EQ(ring.Available(), 0);

  Put(ring, 6);
  ring.Clear();
  EXPECT_EQ(ring.Available(), 0);
  EXPECT_EQ(ring.Write(nullptr, 8, RingWait::No, RingWrite::Some), 8) << "all room again after Clear";
}

TEST(EventRingBufferTest, ResizeKeepsTheOldestBytes) {
  struct Case {
    int32_t held, capacity, kept;
  } cases[] = {{6, 9, 6}, {6, 4, 3}, {6, 20, 6}, {0, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    EventRingBuffer ring(8);
    Put(ring, 4);
    ASSERT_EQ(Take(ring, 4).size(), 4u);  // so that the held bytes wrap in the old storage
    Put(ring, c.held, 10);
    ASSERT_EQ(ring.Resize(c.capacity), 0);
    EXPECT_EQ(ring.Capacity(), c.capacity);
    EXPECT_EQ(ring.Available(), c.kept);
    std::string expected;
    for (int32_t i = 0; i < c.kept; ++i) expected += static_cast<char>(10 + i);
    EXPECT_EQ(Take(ring, 100), expected);
    EXPECT_EQ(ring.Write(nullptr, 100, RingWait::No, RingWrite::All), c.capacity - 1);
  }
  EventRingBuffer ring(8);
  EXPECT_EQ(ring.Resize(0), EventRingBuffer::kFailed);
  EXPECT_EQ(ring.Capacity(), 9) << "a failed resize keeps the buffer";
}

TEST(EventRingBufferTest, AbortEndsEveryWait) {
  {  // A blocked read returns what is held.
    EventRingBuffer ring(8);
    Put(ring, 3);
    std::vector<uint8_t> dest(6);
    Runner reader([&] { return ring.Read(dest.data(), 6, RingWait::Yes, RingRead::Take); });
    platform::SleepMs(20);
    EXPECT_FALSE(reader.Finished());
    ring.SetAborted(true);
    EXPECT_EQ(reader.Join(), 3);
    EXPECT_EQ(Bytes({dest.begin(), dest.begin() + 3}), "\x01\x02\x03");
  }
  {  // A blocked write fails, and so does any write until the flag is cleared.
    EventRingBuffer ring(4);
    Put(ring, 4);
    Runner writer([&] { return ring.Write("ab", 2, RingWait::Yes, RingWrite::All); });
    ring.SetAborted(true);
    EXPECT_EQ(writer.Join(), EventRingBuffer::kFailed);
    EXPECT_EQ(ring.Write("a", 1, RingWait::No, RingWrite::Some), EventRingBuffer::kFailed);
    EXPECT_EQ(Take(ring, 10), "\x01\x02\x03\x04") << "the rest is still there to read";
    EXPECT_EQ(ring.Read(nullptr, 1, RingWait::Yes, RingRead::Take), 0);
    ring.SetAborted(false);
    ring.Clear();
    EXPECT_EQ(ring.Write("a", 1, RingWait::No, RingWrite::Some), 1);
  }
}

TEST(EventRingBufferTest, StopEventEndsWaitsAsFailed) {
  struct Case {
    const char* what;
    int32_t held;  // bytes in an 8-byte ring before the wait
    bool write, peek, testOnly;
  } cases[] = {
      {"read of an empty ring", 0, false, false, false},
      {"read that took a part", 2, false, false, false},
      {"peek of too few bytes", 3, false, true, false},
      {"write to a full ring", 8, true, false, false},
      {"test-only write that does not fit", 6, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EventRingBuffer ring(8);
    if (c.held > 0) Put(ring, c.held);
    platform::Event stop(platform::EventReset::Manual);
    std::vector<uint8_t> buf(8);
    Runner op([&] {
      return c.write
                 ? ring.Write(buf.data(), 4, RingWait::Yes, c.testOnly ? RingWrite::TestOnly : RingWrite::All, &stop)
                 : ring.Read(buf.data(), 5, RingWait::Yes, c.peek ? RingRead::Peek : RingRead::Take, &stop);
    });
    stop.Set();
    EXPECT_EQ(op.Join(), EventRingBuffer::kFailed);
  }
}

TEST(EventRingBufferTest, WaitingPeekReturnsOnceAllBytesAreHeld) {
  EventRingBuffer ring(16);
  std::vector<uint8_t> dest(10);
  Runner peeker([&] { return ring.Read(dest.data(), 10, RingWait::Yes, RingRead::Peek); });
  Put(ring, 5);
  platform::SleepMs(20);
  EXPECT_FALSE(peeker.Finished()) << "five of ten bytes are not enough";
  Put(ring, 5, 6);
  EXPECT_EQ(peeker.Join(), 10);
  EXPECT_EQ(Bytes(dest), "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a");
  EXPECT_EQ(ring.Available(), 10) << "nothing taken";
}
