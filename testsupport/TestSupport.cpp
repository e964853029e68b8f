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

}  // namespace testsupport
