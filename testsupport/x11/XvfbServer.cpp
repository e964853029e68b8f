#include "testsupport/x11/XvfbServer.h"

#include "testsupport/PngFile.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

bool XvfbServer::Start(int width, int height, int depth) {
  Stop();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
  pid_t pid = fork();
  if (pid == 0) {
    // The write end must survive the exec: the server writes the display number into it.
    int report = dup(fds[1]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::string fd = std::to_string(report);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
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
  m_name = ":" + number.substr(0, number.find('\n'));
  return true;
}

void XvfbServer::Stop() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  for (int i = 0; i < 300 && waitpid(m_pid, nullptr, WNOHANG) != m_pid; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (kill(m_pid, 0) == 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  m_pid = -1;
  m_name.clear();
}

bool SaveScreenshotPng(const std::string& displayName, unsigned long window, const std::string& path) {
  Display* dpy = XOpenDisplay(displayName.c_str());
  if (!dpy) return false;
  Window w = window ? window : DefaultRootWindow(dpy);
  XWindowAttributes attrs;
  XImage* image = nullptr;
  if (XGetWindowAttributes(dpy, w, &attrs))
    image = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(attrs.width), static_cast<unsigned>(attrs.height), AllPlanes,
                      ZPixmap);
  const bool ok = image && WritePng(path, image->width, image->height, false, [image](int x, int y) {
                    unsigned long pixel = XGetPixel(image, x, y);
                    return static_cast<uint32_t>(((pixel & image->red_mask) >> 16) << 16 |
                                                 ((pixel & image->green_mask) >> 8) << 8 | (pixel & image->blue_mask));
                  });
  if (image) XDestroyImage(image);
  XCloseDisplay(dpy);
  return ok;
}

}  // namespace testsupport
