#pragma once
// Helpers of the platform tests that work through the platform layer itself: running a small function
// on one of its threads, and whole files written and read through its NativeFile. Temporary folders and
// environment guards are the shared ones (testsupport/TestSupport.h).

#include <string>

#include <gtest/gtest.h>

#include "platform/File.h"
#include "platform/Thread.h"

namespace platform_test {

// Runs f() on a new thread and answers what it answered.
template <class F>
unsigned OnOtherThread(F f) {
  auto trampoline = [](void* arg) -> unsigned { return (*static_cast<F*>(arg))(); };
  auto thread = platform::Thread::Start(trampoline, &f);
  EXPECT_NE(thread, nullptr);
  if (!thread) return ~0u;
  thread->Join();
  return thread->ExitCode();
}

inline bool WriteWholeFile(const std::string& path, const std::string& text) {
  platform::NativeFile file;
  size_t written = 0;
  return file.Open(path.c_str(), platform::kFileWrite, platform::FileCreate::CreateAlways, platform::FileHint::None) &&
         file.Write(text.data(), text.size(), &written) && written == text.size();
}

inline std::string ReadWholeFile(const std::string& path) {
  platform::NativeFile file;
  if (!file.Open(path.c_str(), platform::kFileRead, platform::FileCreate::OpenExisting, platform::FileHint::None)) {
    return "<missing>";
  }
  std::string text(static_cast<size_t>(file.Size()), '\0');
  size_t got = 0;
  file.Read(&text[0], text.size(), &got);
  text.resize(got);
  return text;
}

}  // namespace platform_test
