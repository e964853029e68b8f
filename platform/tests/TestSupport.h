#pragma once
// Helpers of the platform tests: a temporary folder that removes itself, an environment variable
// that is put back, and running a small function on another thread.

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/File.h"
#include "platform/Process.h"
#include "platform/SpecialFolders.h"
#include "platform/Thread.h"

namespace platform_test {

// A fresh folder under TempDir(), removed with everything in it (links are removed, never followed).
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = platform::TempDir() + "/zb_platform_XXXXXX";
    if (mkdtemp(&pattern[0]) != nullptr) m_path = pattern;
  }
  ~TempFolder() {
    if (!m_path.empty()) {
      nftw(m_path.c_str(), &RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    }
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  static int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
  }
  std::string m_path;
};

// Sets (or, with null, unsets) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    std::string old;
    if (platform::GetEnvironment(name, &old)) m_old = old;
    platform::SetEnvironment(name, value);
  }
  ~ScopedEnv() { platform::SetEnvironment(m_name.c_str(), m_old ? m_old->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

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
