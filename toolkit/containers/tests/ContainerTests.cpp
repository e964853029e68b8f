// Record pools, the property table and its node pool, the recycling list and run moves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framework/foundation/BasicErrors.h"
#include "platform/Thread.h"
#include "testsupport/AllocationCounter.h"
#include "toolkit/IElement.h"
#include "toolkit/containers/ArrayMoves.h"
#include "toolkit/containers/PropertyTable.h"
#include "toolkit/containers/RecordPool.h"
#include "toolkit/containers/RecyclingList.h"

namespace {

struct Request {
  char bytes[72];
};

constexpr int kRequestsPerChunk = 400;

}  // namespace

TEST(RecordPool, ChunksComeAndGoWithOneSpare) {
  RecordPool<Request, kRequestsPerChunk> pool;
  std::vector<void*> taken;
  for (int i = 0; i < kRequestsPerChunk + 1; ++i) taken.push_back(pool.Take());
  EXPECT_EQ(2, pool.ChunkCount());
  for (void* item : taken) pool.Give(item);
  EXPECT_EQ(1, pool.ChunkCount());  // one spare kept, the other released
  EXPECT_TRUE(pool.HasSpare());
  pool.ReleaseSpare();
  EXPECT_EQ(0, pool.ChunkCount());
  // A steady take and give allocates once.
  int64_t before = pool.ChunksMade();
  for (int i = 0; i < 1000; ++i) pool.Give(pool.Take());
  EXPECT_EQ(before + 1, pool.ChunksMade());
  EXPECT_EQ(1, pool.ChunkCount());
}

// Records given back after the pool grew, and after a spare went, find room in the free array:
// giving back allocates nothing, however many chunks the records came from.
TEST(RecordPool, GivingBackNeverAllocates) {
  if (!testsupport::AllocationCounter::Supported()) GTEST_SKIP() << "allocations cannot be counted in this build";
  RecordPool<Request, kRequestsPerChunk> pool;
  std::vector<void*> taken;
  for (int i = 0; i < 3 * kRequestsPerChunk / 2; ++i) taken.push_back(pool.Take());
  // The first chunk's records, then (its chunk released meanwhile) the second's.
  std::vector<void*> later(taken.begin() + kRequestsPerChunk, taken.end());
  testsupport::AllocationCounter counter;
  counter.Track(platform::CurrentThreadId());
  counter.Start();
  for (int i = 0; i < kRequestsPerChunk; ++i) pool.Give(taken[static_cast<size_t>(i)]);
  pool.ReleaseSpare();
  EXPECT_EQ(1, pool.ChunkCount());
  for (void* item : later) pool.Give(item);
  counter.Stop();
  EXPECT_EQ(0u, counter.Count());
}

TEST(RecordPool, ItemsAreDistinctAndCrossThreads) {
  RecordPool<Request, 20> pool;
  std::vector<Request*> taken;
  for (int i = 0; i < 100; ++i) {
    Request* r = pool.New();
    ASSERT_NE(nullptr, r);
    std::memset(r->bytes, i, sizeof r->bytes);
    taken.push_back(r);
  }
  for (int i = 0; i < 100; ++i) EXPECT_EQ(static_cast<char>(i), taken[static_cast<size_t>(i)]->bytes[71]);
  std::thread([&] {
    for (Request* r : taken) pool.Delete(r);
  }).join();
  EXPECT_EQ(1, pool.ChunkCount());
}

TEST(PropertyTable, NamesIgnoreCaseAndValuesKeepTheirForm) {
  PropertyTable table(PropertyTable::kWindowBuckets);
  double d = 2.5;
  const unsigned short text[] = {'h', 0x20AC, 0};
  EXPECT_TRUE(table.Set("Font", reinterpret_cast<void*>(static_cast<intptr_t>(7)), kPropertyInteger));
  EXPECT_TRUE(table.Set("Scale", &d, kPropertyDouble));
  EXPECT_TRUE(table.Set("Title", const_cast<unsigned short*>(text), kPropertyText));
  d = 9;
  int32_t type = 0;
  EXPECT_EQ(7, reinterpret_cast<intptr_t>(table.Get("font", &type, false)));
  EXPECT_EQ(kPropertyInteger, type);
  EXPECT_EQ(2.5, *static_cast<double*>(table.Get("SCALE", &type, false)));
  EXPECT_EQ(kPropertyDouble, type);
  const unsigned short* stored = static_cast<unsigned short*>(table.Get("title", &type, false));
  EXPECT_NE(text, stored);
  EXPECT_EQ(0x20AC, stored[1]);
  type = -1;
  EXPECT_EQ(nullptr, table.Get("missing", &type, false));
  EXPECT_EQ(-1, type);
  // Replacing keeps one entry.
  EXPECT_TRUE(table.Set("FONT", reinterpret_cast<void*>(static_cast<intptr_t>(8)), kPropertyInteger));
  EXPECT_EQ(3, table.Count());
  EXPECT_FALSE(table.Set("", nullptr, kPropertyInteger));
}

// An animation steps a number on the window thread while a script reads it on another: the pointer
// the reader was given must stay good, and it must only ever see values that were set.
TEST(PropertyTable, ANumberSetAgainStaysWhereItIsForReadersOnOtherThreads) {
  PropertyTable table(PropertyTable::kWindowBuckets);
  double first = 0.0;
  ASSERT_TRUE(table.Set("opacity", &first, kPropertyDouble));
  int32_t type = 0;
  const void* held = table.Get("opacity", &type, false);
  std::thread setter([&table] {
    for (int i = 1; i <= 20000; ++i) {
      double v = i;
      table.Set("Opacity", &v, kPropertyDouble);
    }
  });
  double last = 0.0;
  bool ordered = true;
  while (last < 20000.0) {
    double seen = ReadStoredReal(held);
    if (seen < last || seen != static_cast<double>(static_cast<int>(seen))) ordered = false;
    last = seen;
  }
  setter.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(held, table.Get("opacity", &type, false));
  // Another type over the number takes a fresh copy as before.
  const unsigned short text[] = {'x', 0};
  ASSERT_TRUE(table.Set("opacity", const_cast<unsigned short*>(text), kPropertyText));
  table.Get("opacity", &type, false);
  EXPECT_EQ(kPropertyText, type);
}

TEST(PropertyTable, CountedValuesAreHeldAndReleased) {
  struct Counted : IQorObject {
    int QueryInterface(const Guid&, void**, bool, void*) override { return kErrUnknownType; }
    int AddRef() override { return ++refs; }
    int Release() override { return --refs; }
    int refs = 1;
  } object;
  {
    PropertyTable table(PropertyTable::kElementBuckets);
    table.Set("obj", &object, kPropertyCounted);
    EXPECT_EQ(2, object.refs);
    table.Get("OBJ", nullptr, true);
    EXPECT_EQ(3, object.refs);
    object.Release();
    table.Set("obj", reinterpret_cast<void*>(static_cast<intptr_t>(1)), kPropertyInteger);
    EXPECT_EQ(1, object.refs);
    table.Set("owned", &object, kPropertyCountedOwned);
    EXPECT_EQ(2, object.refs);
  }
  EXPECT_EQ(1, object.refs);  // the table released what it held
}

TEST(PropertyTable, HashFoldsLongNames) {
  struct Case {
    const char* name;
    uint32_t hash;
  };
  // h = h * 16 + c; once h reaches 0x10000000 it becomes (h & 0x0FFFFFFF) ^ ((h >> 28) * 16).
  const Case cases[] = {{"", 0}, {"a", 0x61}, {"ab", 0x672}, {"abcdefg", 0x789ABA7}, {"abcdefgh", 0x89ABAA8}};
  for (const Case& c : cases) EXPECT_EQ(c.hash, PropertyTable::Hash(c.name)) << c.name;
}

// The property nodes come in chunks of 128 shared by every table: 129 entries need a second chunk,
// and removing all of them keeps one empty chunk.
TEST(PropertyTable, NodePoolChunks) {
  const int before = PropertyTable::NodeChunkCount();
  PropertyTable table(PropertyTable::kElementBuckets);
  for (int i = 0; i < 129; ++i) table.Set(("p" + std::to_string(i)).c_str(), nullptr, kPropertyInteger);
  EXPECT_EQ(before + 2, PropertyTable::NodeChunkCount());
  for (int i = 0; i < 129; ++i) EXPECT_TRUE(table.Remove(("P" + std::to_string(i)).c_str()));
  EXPECT_EQ(before + 1, PropertyTable::NodeChunkCount());
  EXPECT_FALSE(table.Remove("p0"));
}

TEST(RecyclingList, InsertsRemovesAndReusesNodes) {
  RecyclingList<int> list;
  auto* two = list.Append(2);
  list.InsertBefore(two, 1);
  list.InsertAfter(two, 3);
  list.InsertAfter(nullptr, 0);
  std::vector<int> seen;
  for (auto* n = list.Head(); n; n = n->next) seen.push_back(n->payload);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), seen);
  list.Remove(two);
  EXPECT_EQ(3, list.Count());
  auto* again = list.Append(4);
  EXPECT_EQ(two, again);  // the recycled node
  EXPECT_EQ(4, list.Tail()->payload);
  list.Clear();
  EXPECT_EQ(0, list.Count());
  EXPECT_EQ(nullptr, list.Head());
}

TEST(ArrayMoves, RunsMoveBothWays) {
  struct Case {
    int from, count, to;
    std::vector<int> result;
  };
  const Case cases[] = {
      {1, 2, 3, {0, 3, 4, 1, 2, 5}},
      {3, 2, 0, {3, 4, 0, 1, 2, 5}},
      {2, 1, 2, {0, 1, 2, 3, 4, 5}},
      {4, 2, 5, {0, 1, 2, 3, 4, 5}},  // does not fit: unchanged
  };
  for (const Case& c : cases) {
    TArray<int> a;
    for (int i = 0; i < 6; ++i) a.Append(i);
    MoveRun(a, c.from, c.count, c.to);
    EXPECT_EQ(c.result, std::vector<int>(a.begin(), a.end())) << c.from << " " << c.count << " " << c.to;
  }
}
