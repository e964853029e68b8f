/*
 * Turns a message box into text: an escaped record appended to the file the environment names, or
 * plain lines on standard error. The path is looked up and the file opened anew for each box, so
 * no state is kept between calls.
 */
#include "platform/MessageBoxLog.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/Process.h"

namespace platform {

namespace {

std::string Escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Escaping the backslash too keeps a line feed (\n) distinct from a typed backslash and n
    // (\\n).
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, or the loop might never end.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool MessageBoxLogPath(std::string* path) { return GetEnvironment("ZB2_MESSAGEBOX_LOG", path) && !path->empty(); }

std::string MessageBoxRecord(const std::string& caption, const std::string& text) {
  return "caption: " + Escaped(caption) + "\ntext: " + Escaped(text) + "\n";
}

bool RecordMessageBox(const std::string& caption, const std::string& text) {
  std::string path;
  if (!MessageBoxLogPath(&path)) return false;
  int fd;
  do {
    fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  bool written = WriteAll(fd, MessageBoxRecord(caption, text));
  close(fd);
  return written;
}

void WriteMessageBoxToStandardError(const std::string& caption, const std::string& text) {
  std::string bytes = caption + "\n" + text;
  // The line feed after the caption keeps bytes non-empty, so back() is valid even for two empty
  // strings.
  if (bytes.back() != '\n') bytes += '\n';
  WriteStandardError(bytes);
}

}  // namespace platform
