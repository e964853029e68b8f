// The window threads' pass log read back (see PassLog.h).
#include "testsupport/toolkit/PassLog.h"

#include <cstdio>
#include <sstream>

#include "testsupport/Bounded.h"

namespace testsupport {

std::vector<LoggedPass> ReadPassLog(const std::string& path, uint32_t thread) {
  std::vector<LoggedPass> out;
  std::istringstream lines(ReadFileBytes(path));
  // The " at " after the number keeps thread 12 from matching the lines of thread 123.
  const std::string prefix = "tovrin: pass of window thread " + std::to_string(thread) + " at ";
  for (std::string text; std::getline(lines, text);) {
    const size_t at = text.find(prefix);
    if (at == std::string::npos) continue;
    LoggedPass pass{};
    long long took = 0, requests = 0;
    // A line cut off before its fourth number converts fewer than four values and is skipped.
    if (std::sscanf(text.c_str() + at + prefix.size(), "%u ended %u took %lld ns, requests %lld ns", &pass.at,
                    &pass.ended, &took, &requests) != 4)
      continue;
    pass.tookNs = took;
    pass.requestsNs = requests;
    out.push_back(pass);
  }
  return out;
}

// Relies on the declaration order of the members: the directory must exist before the path, and
// the path before the variable that names it.
PassLogFile::PassLogFile() : m_path(m_dir / "passes.log"), m_debug("ZB2_DEBUG", ("file:" + m_path).c_str()) {}

std::vector<LoggedPass> PassLogFile::Passes(uint32_t thread, uint32_t atLeast) const {
  std::vector<LoggedPass> passes;
  // If the wait runs out, the passes read last are returned, so the caller must check that the one
  // it needs is there. Across a wrap, 0x10 against 0xFFFFFFF0 differs by 32 and counts as later.
  WaitUntil([&] {
    passes = ReadPassLog(m_path, thread);
    // The clock wraps: compare by difference.
    return atLeast == 0 || (!passes.empty() && static_cast<int32_t>(passes.back().at - atLeast) >= 0);
  });
  return passes;
}

}  // namespace testsupport
