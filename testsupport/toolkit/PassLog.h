// The pass log of the window threads: while a PassLogFile lives, the debug sink writes to a file of
// its own, where every window thread logs each pass ("tovrin: pass of window thread <id> at <ms>
// ended <ms> took <ns> ns, requests <ns> ns"); the passes of one thread read back in order.
//
// Threading: read the log from any thread; create and destroy the file while no window runs (the
// debug sink's variable is set and put back then).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/TestSupport.h"

namespace testsupport {

// One pass: when it began and ended (ms of the window's clock), how long it took and how long its
// requests took (ns).
struct LoggedPass {
  uint32_t at;
  uint32_t ended;
  int64_t tookNs;
  int64_t requestsNs;
};

// The passes the window thread with that kernel id logged to the file at path.
std::vector<LoggedPass> ReadPassLog(const std::string& path, uint32_t thread);

class PassLogFile {
 public:
  PassLogFile();
  PassLogFile(const PassLogFile&) = delete;
  PassLogFile& operator=(const PassLogFile&) = delete;
  // The passes of the thread, once it logged one at or after atLeast (bounded wait; 0: at once).
  std::vector<LoggedPass> Passes(uint32_t thread, uint32_t atLeast = 0) const;

 private:
  ScopedTempDir m_dir;
  std::string m_path;
  ScopedEnv m_debug;
};

}  // namespace testsupport
