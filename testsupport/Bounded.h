// Bounded waits of threaded tests: a condition waited for with a time-out, and a task on a thread of
// its own that must end within one. A lock or a loop that never lets a test go on fails that test
// with a message instead of stopping the whole run.
//
//   auto writer = std::async(std::launch::async, [&] { lock.Lock(RwMode::Write); ... });
//   ASSERT_TRUE(testsupport::WaitUntil([&] { return lock.WaitingCount() == 1; }));
//   testsupport::FinishOrAbort(writer, "the writer");
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <thread>

namespace testsupport {

constexpr uint32_t kBoundedWaitMs = 10000;

// Checks the condition every millisecond until it holds or timeoutMs have passed; whether it held.
template <class Condition>
bool WaitUntil(Condition condition, uint32_t timeoutMs = kBoundedWaitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Waits for a task of std::async to end. One that has not ended within timeoutMs still blocks its
// thread, so nothing sensible can follow: the test fails and the program aborts.
template <class T>
T FinishOrAbort(std::future<T>& task, const char* what, uint32_t timeoutMs = kBoundedWaitMs) {
  if (task.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready) {
    ADD_FAILURE() << what << " did not end within " << timeoutMs << " ms";
    std::abort();
  }
  return task.get();
}

}  // namespace testsupport
