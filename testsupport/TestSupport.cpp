#include "testsupport/TestSupport.h"

#include <cstdlib>
#include <filesystem>

#include "platform/Process.h"

namespace testsupport {

std::string MakeTempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/zb2-test-XXXXXX";
  char* made = mkdtemp(base.data());
  return made ? std::string(made) : std::string();
}

std::string TestLibraryConfig() { return platform::ExecutablePath() + ".conf/qorlib.conf"; }

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
  const char* old = std::getenv(name);
  m_had = old != nullptr;
  if (m_had) m_old = old;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (m_had)
    setenv(m_name.c_str(), m_old.c_str(), 1);
  else
    unsetenv(m_name.c_str());
}

SeededRounds RoundsToRun(const char* variable, int count) {
  std::string text;
  if (platform::GetEnvironment(variable, &text) && !text.empty()) {
    char* end = nullptr;
    long round = std::strtol(text.c_str(), &end, 10);
    if (*end == '\0' && round >= 0) {
      // A round the test does not have runs nothing.
      const int first = round < count ? int(round) : count;
      return {first, round < count ? first + 1 : count, false};
    }
  }
  return {0, count, true};
}

uint32_t RoundSeed(uint32_t base, int round) { return base ^ (uint32_t(round) * 0x9E3779B9u); }

}  // namespace testsupport
