// XvfbServer: a private X server for a test, started on a free display (the server picks the number
// and reports it) and stopped by its PID; and screenshots of a window or the whole screen as PNG.
//
//   testsupport::XvfbServer x;
//   ASSERT_TRUE(x.Start());
//   testsupport::ScopedEnv display("DISPLAY", x.DisplayName().c_str());
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class XvfbServer {
 public:
  XvfbServer() = default;
  ~XvfbServer() { Stop(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // A screen of the size and depth (24 or 16 bits), with further server options (such as
  // "-extension", "MIT-SHM" for a server without one); true once the server accepts connections.
  bool Start(int width = 800, int height = 600, int depth = 24, const std::vector<std::string>& options = {});
  void Stop();
  const std::string& DisplayName() const { return m_name; }
  pid_t Pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  std::string m_name;
};

// The program's own private server, for a test program whose code under test opens $DISPLAY itself
// (a toolkit is one per process): started on the first call, set as DISPLAY, and stopped by its PID
// after the program's static objects are gone (the stop is registered before they exist, so call
// this before anything opens the display). Its name; empty when it could not start.
const std::string& StartProgramServer(int width, int height, int depth = 24,
                                      const std::vector<std::string>& options = {});

// Writes what the window shows (the root window for 0) on the named display as an RGB PNG file;
// false when the window or the file cannot be had.
bool SaveScreenshotPng(const std::string& displayName, unsigned long window, const std::string& path);

}  // namespace testsupport
