/*
 * Pins how TArray grows, shrinks, removes and reports a refused allocation, with plain values,
 * strings, pointers, pairs and bytes as elements. String reference counts show whether elements
 * were moved or released, and FailingArray turns allocation off in mid-test to show that elements
 * survive a failed growth.
 */
#include "framework/foundation/TArray.h"

#include <gtest/gtest.h>

namespace {

TEST(TArray, GrowsByTenAndSetCountIsExact) {
  TArray<int> a;
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(a.Append(i));
  // Append adds room in steps of ten, so 11 elements need 20 places. SetCount(13) then cuts the
  // storage to exactly 13 and keeps the elements.
  EXPECT_EQ(20, a.Capacity());
  ASSERT_TRUE(a.SetCount(13));
  EXPECT_EQ(13, a.Capacity());
  EXPECT_EQ(0, a[12]);  // added elements are zeroed
  EXPECT_EQ(10, a[10]);
  ASSERT_TRUE(a.SetCount(-4));
  EXPECT_EQ(0, a.Count());
  // The second template argument is the growth step: with 1, two appends give a capacity of 2.
  TArray<void*, 1> pointers;
  pointers.Append(nullptr);
  pointers.Append(nullptr);
  EXPECT_EQ(2, pointers.Capacity());
}

TEST(TArray, RemoveAtMovesTheRestDown) {
  StringArrayA s;
  s.Append("a");
  s.Append("b");
  s.Append("c");
  TStringA keep(s[1]);
  ASSERT_TRUE(s.RemoveAt(0));
  ASSERT_EQ(2, s.Count());
  EXPECT_STREQ("b", s[0].Chars());
  EXPECT_STREQ("c", s[1].Chars());
  EXPECT_FALSE(s.RemoveAt(2));
  // The text "b" has two holders, keep and the array, so moving the element down left the count
  // alone.
  EXPECT_EQ(2, keep.RefCount());
  s.RemoveAll();
  EXPECT_EQ(1, keep.RefCount());  // strings were released, storage kept
  EXPECT_EQ(10, s.Capacity());
}

// An array whose allocator can be made to fail, as a failing realloc would.
struct FailingArray : TArray<int> {
  bool fail = false;
  // Requests for 0 bytes reach the base even while fail is set.
  void* Realloc(void* p, size_t bytes) override { return fail && bytes ? nullptr : TArray<int>::Realloc(p, bytes); }
};

TEST(TArray, FailedGrowthKeepsElementsAndReportsIt) {
  FailingArray a;
  for (int i = 0; i < 10; ++i) a.Append(i);
  a.fail = true;
  EXPECT_FALSE(a.Append(10));
  EXPECT_EQ(nullptr, a.AppendNew());
  EXPECT_FALSE(a.SetCount(50));
  ASSERT_EQ(10, a.Count());
  for (int i = 0; i < 10; ++i) EXPECT_EQ(i, a[i]);
}

TEST(TArray, SetListedKeepsEachValueOnce) {
  int a = 1, b = 2;
  TArray<int*> set;
  struct {
    int* value;
    bool listed;
    int answer;
  } steps[] = {
      // clang-format off
      {&a, true, kOk},
      {&a, true, kErrAlreadyExists},
      {&b, false, kErrNotFound},
      {&b, true, kOk},
      {&a, false, kOk},
      {&a, false, kErrNotFound},
      // clang-format on
  };
  for (const auto& step : steps) EXPECT_EQ(step.answer, SetListed(set, step.value, step.listed));
  ASSERT_EQ(1, set.Count());
  EXPECT_EQ(&b, set[0]);
  FailingArray full;
  for (int i = 0; i < 10; ++i) full.Append(i);
  full.fail = true;
  EXPECT_EQ(kErrOutOfMemory, (SetListed<int, 10>(full, 10, true)));
  // The search comes before the growth, so a listed value is reported as such even when the array
  // cannot grow.
  EXPECT_EQ(kErrAlreadyExists, (SetListed<int, 10>(full, 3, true)));
  EXPECT_EQ(10, full.Count());
}

TEST(TArray, PairAndByteForms) {
  TPairArray lines;
  TextPair* p = lines.AppendNew();
  ASSERT_NE(nullptr, p);
  p->text = W(u"line");
  p->value = 3;
  EXPECT_TRUE(lines[0].text.Equals(W(u"line")));

  TByteArray bytes;
  ASSERT_TRUE(bytes.SetSize(3));
  bytes[0] = 1;
  bytes[2] = 3;
  TByteArray copy;
  copy = bytes;
  ASSERT_EQ(3, copy.Count());
  EXPECT_EQ(3, copy[2]);
  EXPECT_EQ(0, copy[1]);
}

}  // namespace
