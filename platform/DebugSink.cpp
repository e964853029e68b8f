/*
 * Sends each trace line to standard error or to a file, looking the environment variable up anew
 * per call; a failure to open or write is not reported.
 */
#include "platform/DebugSink.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/Process.h"

namespace platform {

namespace {

constexpr char kVariable[] = "ZB2_DEBUG";
constexpr char kFilePrefix[] = "file:";

void WriteAll(int fd, const std::string& line) {
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

bool DebugSinkEnabled() {
  std::string value;
  if (!GetEnvironment(kVariable, &value)) return false;
  return value == "1" || value.rfind(kFilePrefix, 0) == 0;
}

void DebugLine(const char* text) {
  std::string value;
  if (!text || !GetEnvironment(kVariable, &value)) return;
  const std::string line = std::string(text) + "\n";
  if (value == "1") {
    WriteAll(STDERR_FILENO, line);
    return;
  }
  if (value.rfind(kFilePrefix, 0) != 0) return;
  // sizeof counts the terminating null, so 6 - 1 drops the five characters of the prefix.
  const std::string path = value.substr(sizeof kFilePrefix - 1);
  if (path.empty()) return;
  // O_NOFOLLOW makes open fail when the path's last component is a symbolic link, which drops the
  // line.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  WriteAll(fd, line);
  close(fd);
}

}  // namespace platform
