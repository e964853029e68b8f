// What the launcher's suites share: sockets as a process that died leaves them, and reading what a
// connection gets before the other end closes it.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/Socket.h"

namespace launchertest {

// A socket named path that nobody listens at; false when it cannot be made.
inline bool LeaveDeadSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  bool made = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return made;
}

// The bytes a connection gets until the other end closes it; "<timeout>" appended when nothing came
// for timeoutMs.
inline std::string Drain(platform::SocketFd fd, uint32_t timeoutMs) {
  std::string got;
  for (;;) {
    if (platform::WaitSocket(fd, platform::SocketWaitFor::Readable, nullptr, timeoutMs) != platform::SocketWait::Ready)
      return got + "<timeout>";
    char buffer[64];
    size_t n = 0;
    platform::SocketStatus s = platform::SocketReceive(fd, buffer, sizeof buffer, &n);
    if (s == platform::SocketStatus::Done)
      got.append(buffer, n);
    else if (s != platform::SocketStatus::WouldBlock)
      return got;
  }
}

}  // namespace launchertest
