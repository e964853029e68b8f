#include "testsupport/TestSupport.h"

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>

#include "platform/Process.h"
#include "platform/SpecialFolders.h"

namespace testsupport {

std::string MakeTempDir() {
  std::string pattern = platform::TempDir() + "/zb2-test-XXXXXX";
  char* made = mkdtemp(pattern.data());
  return made ? std::string(made) : std::string();
}

namespace {

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;  // go on: what cannot be removed is left, the rest goes
}

}  // namespace

void RemoveTree(const std::string& path) {
  // FTW_PHYS reports a link as itself instead of walking into what it names;
  // FTW_DEPTH visits a folder's entries before the folder, so it is empty when
  // its turn comes.
  nftw(path.c_str(), &RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TestLibraryConfig() { return platform::ExecutablePath() + ".conf/qorlib.conf"; }

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
  m_had = platform::GetEnvironment(name, &m_old);
  platform::SetEnvironment(name, value);
}

ScopedEnv::~ScopedEnv() { platform::SetEnvironment(m_name.c_str(), m_had ? m_old.c_str() : nullptr); }

}  // namespace testsupport
