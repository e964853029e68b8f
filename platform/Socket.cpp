/*
 * Wraps non-blocking IPv4 sockets and turns errno values into SocketStatus answers, retrying calls
 * that a signal interrupted. WouldBlock means try again later, usually after WaitSocket. A
 * connection takes up to three steps: SocketConnect starts it, WaitSocket waits until the socket
 * is writable, and SocketConnectResult tells how it ended. Addresses stay in network byte order
 * throughout, while ports are in host order and are swapped only on the way to and from
 * sockaddr_in.
 */
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/Wait.h"

namespace platform {

namespace {

sockaddr_in ToSockaddr(const Ipv4Endpoint& endpoint) {
  sockaddr_in a;
  std::memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = endpoint.address;
  a.sin_port = htons(endpoint.port);
  return a;
}

Ipv4Endpoint FromSockaddr(const sockaddr_in& a) { return Ipv4Endpoint{a.sin_addr.s_addr, ntohs(a.sin_port)}; }

// ENOBUFS is a passing shortage of buffer space, so it is treated like a full socket rather than a
// broken one.
bool IsWouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS; }

// Errors that say the other end or the network did not take the connection; other errors count as
// Failed.
bool IsRefusal(int error) {
  return error == ECONNREFUSED || error == ENETUNREACH || error == EHOSTUNREACH || error == ETIMEDOUT;
}

SocketStatus ConnectFailure(int error) { return IsRefusal(error) ? SocketStatus::Refused : SocketStatus::Failed; }

bool NameEndpoint(SocketFd fd, Ipv4Endpoint* out, bool peer) {
  if (fd < 0 || !out) return false;
  sockaddr_in a;
  socklen_t length = sizeof a;
  int r = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&a), &length)
               : getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  // getpeername fails on a socket that is not connected; out is then left as it was.
  if (r != 0 || a.sin_family != AF_INET) return false;
  *out = FromSockaddr(a);
  return true;
}

}  // namespace

uint32_t LoopbackAddress() { return htonl(INADDR_LOOPBACK); }

// The address is in network order in memory, so out[0] is the first number of the dotted form on
// any machine: 127 for the loopback address.
void AddressBytes(uint32_t address, uint8_t out[4]) { std::memcpy(out, &address, 4); }

uint32_t AddressFromBytes(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[4] = {a, b, c, d};
  uint32_t address;
  std::memcpy(&address, bytes, 4);
  return address;
}

SocketFd SocketOpenTcp() {
  // Both flags are set as the socket is made; setting them afterwards would leave a moment in
  // which another thread's fork and exec could inherit the descriptor.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  return fd < 0 ? kNoSocket : fd;
}

SocketFd SocketOpenUdp() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
  return fd < 0 ? kNoSocket : fd;
}

void SocketClose(SocketFd fd) {
  // Not repeated on EINTR: Linux has released the descriptor even then, and a second close could
  // hit one that another thread has just been given.
  if (fd >= 0) close(fd);
}

SocketStatus SocketConnect(SocketFd fd, const Ipv4Endpoint& to) {
  sockaddr_in a = ToSockaddr(to);
  int r;
  do {
    r = connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  } while (r != 0 && errno == EINTR);
  if (r == 0) return SocketStatus::Done;
  // EALREADY answers a repeated call while the connection is still being made, so it is as pending
  // as EINPROGRESS.
  if (errno == EINPROGRESS || errno == EALREADY) return SocketStatus::WouldBlock;
  return ConnectFailure(errno);
}

// Asks without waiting, as the poll timeout is 0. Call it once SocketConnect has answered
// WouldBlock: an SO_ERROR of 0 says only that no error is pending.
SocketStatus SocketConnectResult(SocketFd fd) {
  pollfd p{fd, POLLOUT, 0};
  if (poll(&p, 1, 0) < 0) return errno == EINTR ? SocketStatus::WouldBlock : SocketStatus::Failed;
  if (p.revents & POLLNVAL) return SocketStatus::Failed;
  if (!(p.revents & (POLLOUT | POLLERR | POLLHUP))) return SocketStatus::WouldBlock;
  int error = 0;
  socklen_t length = sizeof error;
  // A failed connection makes the socket writable too, so only SO_ERROR tells the outcome. Reading
  // it clears it, so a failure is reported once and the caller must keep the answer.
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return SocketStatus::Failed;
  if (error == 0) return SocketStatus::Done;
  return ConnectFailure(error);
}

SocketStatus SocketSend(SocketFd fd, const void* data, size_t size, size_t* sent) {
  *sent = 0;
  ssize_t n;
  do {
    // Without MSG_NOSIGNAL, sending on a broken connection would raise SIGPIPE, which ends the
    // process by default; with it the call fails with EPIPE, answered as Closed below.
    n = send(fd, data, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    *sent = static_cast<size_t>(n);
    // Done may cover only part of the data: with 4000 bytes given and 1000 taken, sent is 1000 and
    // the caller sends the rest.
    return SocketStatus::Done;
  }
  if (n == 0) return size == 0 ? SocketStatus::Done : SocketStatus::Closed;
  if (IsWouldBlock(errno)) return SocketStatus::WouldBlock;
  if (errno == EPIPE || errno == ECONNRESET) return SocketStatus::Closed;
  return SocketStatus::Failed;
}

SocketStatus SocketReceive(SocketFd fd, void* buffer, size_t size, size_t* received) {
  *received = 0;
  ssize_t n;
  do {
    n = recv(fd, buffer, size, 0);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    *received = static_cast<size_t>(n);
    return SocketStatus::Done;
  }
  // On a stream, 0 means the peer has finished sending. A size of 0 would give the same answer, so
  // ask for at least one byte.
  if (n == 0) return SocketStatus::Closed;
  if (IsWouldBlock(errno)) return SocketStatus::WouldBlock;
  return SocketStatus::Failed;
}

SocketStatus SocketReceiveFrom(SocketFd fd, void* buffer, size_t size, size_t* received, Ipv4Endpoint* from) {
  *received = 0;
  sockaddr_in a;
  std::memset(&a, 0, sizeof a);
  socklen_t length = sizeof a;
  ssize_t n;
  do {
    n = recvfrom(fd, buffer, size, 0, reinterpret_cast<sockaddr*>(&a), &length);
  } while (n < 0 && errno == EINTR);
  // Unlike in SocketReceive, 0 bytes is no end here but an empty datagram, answered as Done. A
  // datagram longer than size is cut and its rest is lost.
  if (n < 0) return IsWouldBlock(errno) ? SocketStatus::WouldBlock : SocketStatus::Failed;
  *received = static_cast<size_t>(n);
  if (from) *from = a.sin_family == AF_INET ? FromSockaddr(a) : Ipv4Endpoint{};
  return SocketStatus::Done;
}

SocketStatus SocketAccept(SocketFd listener, SocketFd* accepted, Ipv4Endpoint* peer) {
  *accepted = kNoSocket;
  sockaddr_in a;
  socklen_t length = sizeof a;
  int fd;
  do {
    // Linux does not pass the listener's non-blocking flag on to accepted sockets, so it is asked
    // for again here.
    fd = accept4(listener, reinterpret_cast<sockaddr*>(&a), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // A connection that was reset while it waited in the queue is simply gone: try again later.
    if (IsWouldBlock(errno) || errno == ECONNABORTED) return SocketStatus::WouldBlock;
    return SocketStatus::Failed;
  }
  *accepted = fd;
  if (peer) *peer = FromSockaddr(a);
  return SocketStatus::Done;
}

bool SocketBind(SocketFd fd, const Ipv4Endpoint& at) {
  sockaddr_in a = ToSockaddr(at);
  // With port 0 the system picks a free port, which SocketLocalEndpoint then tells.
  return bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool SocketListen(SocketFd fd, int backlog) { return listen(fd, backlog) == 0; }

bool SocketLocalEndpoint(SocketFd fd, Ipv4Endpoint* out) { return NameEndpoint(fd, out, false); }

bool SocketPeerEndpoint(SocketFd fd, Ipv4Endpoint* out) { return NameEndpoint(fd, out, true); }

SocketWait WaitSocket(SocketFd fd, SocketWaitFor what, Waitable* abortHandle, uint32_t timeoutMs) {
  short events = what == SocketWaitFor::Readable ? POLLIN : POLLOUT;
  switch (PollWithAbort(fd, events, abortHandle, timeoutMs)) {
    case 1:
      return SocketWait::Ready;
    case 0:
      return SocketWait::TimedOut;
    case -1:
      return SocketWait::Aborted;
    default:
      return SocketWait::Failed;
  }
}

bool ParseIpv4(const char* text, uint32_t* address) {
  if (!text) return false;
  uint8_t bytes[4];
  const char* p = text;
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && *p++ != '.') return false;
    if (*p < '0' || *p > '9') return false;
    int value = 0, digits = 0;
    while (*p >= '0' && *p <= '9') {
      value = value * 10 + (*p++ - '0');
      // Checked at each digit, so value stays small however long the run of digits is.
      if (++digits > 3 || value > 255) return false;
    }
    bytes[part] = static_cast<uint8_t>(value);
  }
  if (*p != '\0') return false;
  *address = AddressFromBytes(bytes[0], bytes[1], bytes[2], bytes[3]);
  return true;
}

// Blocks the calling thread while getaddrinfo looks the name up. The addresses keep the resolver's
// order, without repeats.
bool ResolveIpv4(const char* name, std::vector<uint32_t>* addresses) {
  addresses->clear();
  if (!name || !*name) return false;
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  // Without a socket type, getaddrinfo may list each address once for every type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &list) != 0 || !list) return false;
  for (addrinfo* i = list; i; i = i->ai_next) {
    if (i->ai_family != AF_INET || i->ai_addrlen < sizeof(sockaddr_in)) continue;
    uint32_t a = reinterpret_cast<const sockaddr_in*>(i->ai_addr)->sin_addr.s_addr;
    bool seen = false;
    for (uint32_t b : *addresses) seen = seen || a == b;
    if (!seen) addresses->push_back(a);
  }
  freeaddrinfo(list);
  return !addresses->empty();
}

}  // namespace platform
