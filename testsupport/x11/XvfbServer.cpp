/*
 * Runs Xvfb as a child process, learns its display number through a pipe, and ends it again. Start
 * blocks until the number arrives, the child closes the pipe or about 20 seconds pass.
 * StartProgramServer keeps one such server for the process and points DISPLAY at it, while
 * SaveScreenshotPng needs only a display name.
 */
#include "testsupport/x11/XvfbServer.h"

#include "testsupport/PngFile.h"
#include "testsupport/x11/ServerView.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

bool XvfbServer::Start(int width, int height, int depth, const std::vector<std::string>& options) {
  Stop();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
  // The server writes the display number into descriptor 3 of its own; everything is prepared
  // before the fork, so the child only moves descriptors and executes.
  constexpr int kReportFd = 3;
  std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(kReportFd), "-screen", "0", screen, "-nolisten",
                                   "tcp",  "-noreset"};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so args must not change from here to the exec.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // dup2 onto the same descriptor does nothing and would leave close-on-exec set, so that case
    // clears the flag by hand.
    if (fds[1] == kReportFd)
      fcntl(kReportFd, F_SETFD, 0);
    else
      dup2(fds[1], kReportFd);  // without close-on-exec: it survives the exec
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execvp("Xvfb", argv.data());
    _exit(127);
  }
  // The parent must drop its copy of the write end, or a child that dies early would never show as
  // end of file below.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return false;
  }
  m_pid = pid;
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end && number.find('\n') == std::string::npos) {
    if (poll(&p, 1, 100) <= 0) continue;
    char c[16];
    ssize_t n = read(fds[0], c, sizeof c);
    if (n <= 0) break;
    number.append(c, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    Stop();
    return false;
  }
  // "99\n" becomes ":99".
  m_name = ":" + number.substr(0, number.find('\n'));
  return true;
}

void XvfbServer::Stop() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  for (int i = 0; i < 300 && waitpid(m_pid, nullptr, WNOHANG) != m_pid; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Signal 0 only probes: it fails once the loop has reaped the child, so success means that about
  // 3 seconds of SIGTERM were not enough.
  if (kill(m_pid, 0) == 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  m_pid = -1;
  m_name.clear();
}

namespace {

XvfbServer* g_programServer = nullptr;

void StopProgramServer() {
  delete g_programServer;
  g_programServer = nullptr;
}

}  // namespace

const std::string& StartProgramServer(int width, int height, int depth, const std::vector<std::string>& options) {
  static const std::string none;
  // A failed start is not tried again: the object stays, and later calls return its empty name,
  // whatever their arguments.
  if (!g_programServer) {
    g_programServer = new XvfbServer;
    std::atexit(&StopProgramServer);
    if (!g_programServer->Start(width, height, depth, options)) return none;
    setenv("DISPLAY", g_programServer->DisplayName().c_str(), 1);
  }
  return g_programServer->DisplayName();
}

bool SaveScreenshotPng(const std::string& displayName, unsigned long window, const std::string& path) {
  ServerView view(displayName);
  WindowFacts facts = view.Facts(window ? window : view.Root());
  if (!facts.exists) return false;
  ServerImage image = view.Image(window, WindowRect{0, 0, facts.width, facts.height});
  return !image.raw.empty() &&
         WritePng(path, image.width, image.height, false, [&image](int x, int y) { return image.Argb(x, y); });
}

}  // namespace testsupport
