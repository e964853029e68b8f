/*
 * Makes one HTTP exchange over a non-blocking socket, with a single deadline shared by connecting
 * and receiving. Failures are not reported apart: the caller gets whatever had arrived by then,
 * possibly nothing.
 */
#include "testsupport/net/HttpProbe.h"

#include "platform/Deadline.h"
#include "platform/Socket.h"

namespace testsupport {

std::string HttpGet(uint16_t port, const std::string& path, size_t maxBytes, uint32_t timeoutMs) {
  platform::Deadline deadline(timeoutMs);
  platform::SocketFd fd = platform::SocketOpenTcp();
  platform::SocketStatus s = platform::SocketConnect(fd, platform::Ipv4Endpoint{platform::LoopbackAddress(), port});
  // Writable means only that the pending connect has settled; SocketConnectResult then tells
  // whether it succeeded.
  if (s == platform::SocketStatus::WouldBlock &&
      platform::WaitSocket(fd, platform::SocketWaitFor::Writable, nullptr, deadline.RemainingMs()) ==
          platform::SocketWait::Ready)
    s = platform::SocketConnectResult(fd);
  std::string response;
  const std::string request = "GET /" + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  size_t sent = 0;
  // A request sent only in part counts as failed, and the response stays empty.
  if (s == platform::SocketStatus::Done &&
      platform::SocketSend(fd, request.data(), request.size(), &sent) == platform::SocketStatus::Done &&
      sent == request.size()) {
    char buffer[4096];
    while (response.size() < maxBytes && !deadline.Expired()) {
      if (platform::WaitSocket(fd, platform::SocketWaitFor::Readable, nullptr, deadline.RemainingMs()) !=
          platform::SocketWait::Ready)
        break;
      size_t got = 0;
      platform::SocketStatus r = platform::SocketReceive(fd, buffer, sizeof buffer, &got);
      if (r == platform::SocketStatus::WouldBlock) continue;
      if (r != platform::SocketStatus::Done) break;
      response.append(buffer, got);
    }
  }
  platform::SocketClose(fd);
  // The last read may overshoot: with maxBytes 64, a first read of 300 bytes is appended whole and
  // cut here.
  return response.substr(0, maxBytes);
}

}  // namespace testsupport
