/*
 * Checks how an error registry assigns codes and finds them again by code, text and set name. Each
 * test has its own registry, so registered sets start afresh at -257 and take a block of 256 codes
 * each. RegisterSet writes codes and positions back into the caller's table, which the tests
 * compare with the answers of the lookups.
 */
#include "framework/qor/ErrorStrings.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct Registry {
  Registry() : errors(new ErrorStrings) { errors->AddRef(); }
  ~Registry() { errors->Release(); }
  ErrorStrings* errors;
};

TEST(ErrorStrings, BasicErrorsSpanMinusOneToMinus26) {
  Registry r;
  ErrorSet* basic = r.errors->FindSet("basic errors");
  ASSERT_NE(nullptr, basic);
  EXPECT_EQ(basic, r.errors->FindSetByCode(kErrReserved));
  // One below the last basic code belongs to no set, since the next block starts only at -257.
  EXPECT_EQ(nullptr, r.errors->FindSetByCode(kErrReserved - 1));
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {kErrUnknown, "unknown error"},
      {kErrNotFound, "not found"},
      {kErrAlreadyInitialized, "already initialized"},
      {kErrNotInitialized, "not initialized"},
      {kErrUnknownType, "unknown type of object requested"},
      {kErrPermissionDenied, "you do not have permission from the operating system to perform this operation"}};
  for (const Case& c : cases) {
    ErrorEntry* e = r.errors->FindEntryByCode(c.code, nullptr);
    ASSERT_NE(nullptr, e) << c.code;
    EXPECT_STREQ(c.text, e->text);
  }
  // A found entry may still have a null text: the reserved code does.
  ErrorEntry* reserved = r.errors->FindEntryByCode(kErrReserved, nullptr);
  ASSERT_NE(nullptr, reserved);
  EXPECT_EQ(nullptr, reserved->text);
  EXPECT_EQ(nullptr, r.errors->FindEntry("no such text anywhere", nullptr));
}

TEST(ErrorStrings, SetsGetBlocksOf256AndKeepCodesWhenRegisteredAgain) {
  Registry r;
  ErrorEntry first[] = {{"one", 0, 0, 0, nullptr}, {"two", 0, 0, 0, nullptr}, {"three", 0, 0, 0, nullptr}};
  EXPECT_EQ(-257, r.errors->RegisterSet(first, 3, "First Set"));
  EXPECT_EQ(-259, first[2].code);
  ErrorEntry second[] = {{"alpha", 0, 0, 0, "Second Set"}};
  EXPECT_EQ(-513, r.errors->RegisterSet(second, 1, nullptr));

  // Entries are matched by text, and the set by its name regardless of case, so "three" keeps -259
  // although it now stands first.
  ErrorEntry again[] = {{"three", 0, 0, 0, nullptr}, {"one", 0, 0, 0, nullptr}, {"four", 0, 0, 0, nullptr}};
  EXPECT_EQ(-257, r.errors->RegisterSet(again, 3, "FIRST SET"));
  EXPECT_EQ(-259, again[0].code);
  EXPECT_EQ(0, again[0].index);  // the new position is written
  EXPECT_EQ(-257, again[1].code);
  EXPECT_EQ(-260, again[2].code);  // a new text gets a new code at the end

  // The position asked for is the distance from the base, -257 - 2 = -259, not the index last
  // written, which is now 0.
  EXPECT_TRUE(ErrorCodeIs(r.errors, -259, 2, "first set"));
  EXPECT_FALSE(ErrorCodeIs(r.errors, -259, 1, "first set"));
  EXPECT_FALSE(ErrorCodeIs(r.errors, -259, 2, "unregistered"));
  // Neither the argument nor the table's entries name a set here.
  EXPECT_EQ(kErrInvalidParameter, r.errors->RegisterSet(first, 3, nullptr));
  EXPECT_EQ(kErrNotFound, r.errors->RemoveSet("nothing"));
}

TEST(ErrorStrings, KeepsItsOwnCopiesOfTexts) {
  Registry r;
  std::string name = "Volatile Set", text = "volatile text";
  ErrorEntry table[] = {{text.c_str(), 0, 0, 0, nullptr}};
  int base = r.errors->RegisterSet(table, 1, name.c_str());
  // Overwritten at the same length, so a registry that had kept the caller's pointers would now
  // read x and y.
  name.assign(name.size(), 'x');
  text.assign(text.size(), 'y');
  ASSERT_NE(nullptr, r.errors->FindSet("Volatile Set"));
  EXPECT_STREQ("volatile text", r.errors->FindEntryByCode(base, nullptr)->text);
}

// Sets are registered on playback threads while others look codes up.
TEST(ErrorStrings, RegistrationAndLookupOnManyThreads) {
  Registry r;
  std::vector<std::thread> threads;
  // Sized before the first thread starts, so the references the threads hold stay valid.
  std::vector<std::string> names(8);
  for (int t = 0; t < 8; ++t) {
    names[t] = "Set " + std::to_string(t);
    threads.emplace_back([&, t] {
      ErrorEntry table[] = {{"a", 0, 0, 0, nullptr}, {"b", 0, 0, 0, nullptr}};
      // The base depends on which thread registers first, so the codes are derived from it: base -
      // 1 is "b".
      int base = r.errors->RegisterSet(table, 2, names[t].c_str());
      for (int i = 0; i < 500; ++i) {
        EXPECT_TRUE(ErrorCodeIs(r.errors, base - 1, 1, names[t].c_str()));
        EXPECT_NE(nullptr, r.errors->FindEntryByCode(kErrNotFound, nullptr));
      }
    });
  }
  for (auto& th : threads) th.join();
}

}  // namespace
