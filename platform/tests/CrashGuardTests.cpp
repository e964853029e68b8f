// Guarded calls: each processor fault ends the call, not the process; sent signals and faults outside
// a guard go where they went before.

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/CrashGuard.h"
#include "platform/tests/PlatformTestHelpers.h"
#include "testsupport/TestSupport.h"

using namespace platform;
using platform_test::OnOtherThread;

namespace {

// Addresses and divisors the compiler cannot see through, so each fault is the processor's.
volatile uintptr_t g_badAddress = 8;
volatile int g_sink = 0;

void WriteBadAddress(void*) { *reinterpret_cast<volatile int*>(g_badAddress) = 1; }

void DivideByZero(void*) {
  int dividend = 1, divisor = 0, quotient = 0;
  // The division itself, not the sanitizer's check of it.
  asm volatile("cltd\n\tidivl %2" : "=a"(quotient) : "a"(dividend), "r"(divisor) : "edx");
  g_sink = quotient;
}

void Trap(void*) { __builtin_trap(); }

// A page of a file that was cut short after it was mapped.
void ReadPastTheFile(void* mapping) { g_sink = *static_cast<volatile char*>(mapping); }

int g_depth = 0;
volatile bool g_forever = true;  // the compiler cannot see that the recursion never ends
int Recurse(int n) {
  volatile char frame[512];
  frame[0] = char(n);
  ++g_depth;
  return (g_forever ? Recurse(n + 1) : 0) + frame[0];  // not a tail call: every level keeps its frame
}
void OverflowTheStack(void*) { g_sink = Recurse(0); }

void Returns(void* flag) { *static_cast<bool*>(flag) = true; }

void NestedFault(void* inner) {
  *static_cast<GuardedFault*>(inner) = RunGuarded(&WriteBadAddress, nullptr);
  WriteBadAddress(nullptr);  // the outer guard's fault
}

}  // namespace

TEST(CrashGuard, EachProcessorFaultEndsOnlyTheCall) {
  testsupport::ScopedTempDir dir;
  const std::string file = dir / "short";
  ASSERT_TRUE(platform_test::WriteWholeFile(file, std::string(4096, 'x')));
  NativeFile cut;
  ASSERT_TRUE(cut.Open(file.c_str(), kFileRead | kFileWrite, FileCreate::OpenExisting, FileHint::None));
  void* mapping = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, cut.Fd(), 0);
  ASSERT_NE(MAP_FAILED, mapping);
  ASSERT_EQ(0, ftruncate(cut.Fd(), 0));

  struct Case {
    const char* name;
    void (*call)(void*);
    void* context;
    GuardedFault expected;
  } cases[] = {
      {"bad address", &WriteBadAddress, nullptr, GuardedFault::kSegmentation},
      {"division by zero", &DivideByZero, nullptr, GuardedFault::kArithmetic},
      {"illegal instruction", &Trap, nullptr, GuardedFault::kIllegalInstruction},
      {"past the file's end", &ReadPastTheFile, mapping, GuardedFault::kBus},
  };
  for (int round = 0; round < 2; ++round)  // a second fault of each kind is caught as the first
    for (const Case& c : cases) EXPECT_EQ(c.expected, RunGuarded(c.call, c.context)) << c.name;
  munmap(mapping, 4096);

  bool returned = false;
  EXPECT_EQ(GuardedFault::kNone, RunGuarded(&Returns, &returned));
  EXPECT_TRUE(returned);
}

TEST(CrashGuard, NestedGuardsEachTakeTheirOwnFault) {
  GuardedFault inner = GuardedFault::kNone;
  EXPECT_EQ(GuardedFault::kSegmentation, RunGuarded(&NestedFault, &inner));
  EXPECT_EQ(GuardedFault::kSegmentation, inner);
}

TEST(CrashGuard, OtherThreadsAndAStackOverflow) {
  // A thread of its own with a small stack, which the recursion runs out of; the handler runs on the
  // alternate stack the guard gave the thread.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  struct Result {
    GuardedFault fault = GuardedFault::kNone;
    GuardedFault afterwards = GuardedFault::kNone;
  } result;
  pthread_t thread;
  ASSERT_EQ(0, pthread_create(
                   &thread, &attr,
                   [](void* arg) -> void* {
                     Result* r = static_cast<Result*>(arg);
                     r->fault = RunGuarded(&OverflowTheStack, nullptr);
                     r->afterwards = RunGuarded(&WriteBadAddress, nullptr);
                     return nullptr;
                   },
                   &result));
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(GuardedFault::kSegmentation, result.fault);
  EXPECT_GT(g_depth, 100);
  EXPECT_EQ(GuardedFault::kSegmentation, result.afterwards);

  EXPECT_EQ(unsigned(GuardedFault::kArithmetic),
            OnOtherThread([] { return unsigned(RunGuarded(&DivideByZero, nullptr)); }));
}

TEST(CrashGuardDeathTest, FaultsOutsideAGuardAndSentSignalsStillEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_EQ(GuardedFault::kSegmentation, RunGuarded(&WriteBadAddress, nullptr));  // the handlers are in
  EXPECT_DEATH(WriteBadAddress(nullptr), "");
  EXPECT_DEATH(RunGuarded([](void*) { raise(SIGSEGV); }, nullptr), "");
  EXPECT_EXIT(RunGuarded([](void*) { raise(SIGILL); }, nullptr), testing::KilledBySignal(SIGILL), "");
}

TEST(CrashGuard, ReleasingPutsThePreviousHandlersBack) {
  auto current = [] {
    struct sigaction action {};
    sigaction(SIGSEGV, nullptr, &action);
    return reinterpret_cast<void*>(action.sa_sigaction);
  };
  ReleaseCrashGuard();
  void* before = current();
  ASSERT_EQ(GuardedFault::kSegmentation, RunGuarded(&WriteBadAddress, nullptr));
  EXPECT_NE(before, current());
  ReleaseCrashGuard();
  EXPECT_EQ(before, current());
  EXPECT_EQ(GuardedFault::kSegmentation, RunGuarded(&WriteBadAddress, nullptr));  // installed again
}
