#pragma once
// Socket: IPv4 TCP and UDP sockets that never block in the kernel, waiting for one of them together with an
// abort handle, and host-name lookup.
//
// Threading: a socket belongs to one thread at a time (its owner serialises every call on it); another
// thread stops a wait only through the abort handle it passed to WaitSocket. The functions keep no
// state, and any thread may resolve names at any time.
//
// Every socket made here is non-blocking and close-on-exec from the start: an operation that cannot
// complete at once answers SocketStatus::WouldBlock, and WaitSocket says when to try again. Sends
// never raise SIGPIPE: a peer that went away is an answer (Closed or Failed), never a signal that ends
// the process.
//
// Ownership: a SocketFd is a descriptor; whoever made or accepted it closes it with SocketClose.
// Addresses are in network byte order, ports in host order.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Waitable.h"

namespace platform {

using SocketFd = int;
constexpr SocketFd kNoSocket = -1;

struct Ipv4Endpoint {
  uint32_t address = 0;  // network byte order
  uint16_t port = 0;     // host order
};

// 127.0.0.1 in network byte order.
uint32_t LoopbackAddress();
// The address's four bytes, most significant (first on the wire) first.
void AddressBytes(uint32_t address, uint8_t out[4]);
uint32_t AddressFromBytes(uint8_t a, uint8_t b, uint8_t c, uint8_t d);

enum class SocketStatus {
  Done,        // the operation completed
  WouldBlock,  // nothing can happen now: wait with WaitSocket and try again
  Closed,      // the peer closed the connection (a receive of end of data; a send to a reset peer)
  Refused,     // a connection was refused, the network is unreachable, or the stack's own attempt timed out
  Failed,      // any other failure
};

// A new TCP socket; kNoSocket when none could be made.
SocketFd SocketOpenTcp();
// A new UDP socket; kNoSocket when none could be made. SocketConnect gives it its one peer (Done at
// once); SocketSend then sends one datagram, SocketReceiveFrom takes one.
SocketFd SocketOpenUdp();
// Closes a socket (kNoSocket is ignored).
void SocketClose(SocketFd fd);

// Starts a connection: Done when it is made at once, WouldBlock while it is under way (wait for
// Writable, then ask SocketConnectResult), Refused or Failed.
SocketStatus SocketConnect(SocketFd fd, const Ipv4Endpoint& to);
// The outcome of a connection under way: Done, WouldBlock (still pending), Refused or Failed.
SocketStatus SocketConnectResult(SocketFd fd);

// Sends from data; Done with *sent > 0 bytes taken (possibly fewer than size), WouldBlock when the
// socket can take nothing now, Closed when the peer has gone (reset or shut down), Failed otherwise.
SocketStatus SocketSend(SocketFd fd, const void* data, size_t size, size_t* sent);
// Receives into buffer; Done with *received > 0, Closed at the end of the peer's data, WouldBlock
// when nothing is there now, Failed otherwise (a reset connection included).
SocketStatus SocketReceive(SocketFd fd, void* buffer, size_t size, size_t* received);
// Receives one datagram (cut to size) into buffer: Done with *received bytes (possibly 0) and the
// sender in *from, WouldBlock when none is pending, Failed otherwise.
SocketStatus SocketReceiveFrom(SocketFd fd, void* buffer, size_t size, size_t* received, Ipv4Endpoint* from);
// Takes a pending connection: Done with *accepted (non-blocking, close-on-exec) and its peer,
// WouldBlock when none is pending, Failed otherwise.
SocketStatus SocketAccept(SocketFd listener, SocketFd* accepted, Ipv4Endpoint* peer);

bool SocketBind(SocketFd fd, const Ipv4Endpoint& at);  // false when the address is taken or not ours
bool SocketListen(SocketFd fd, int backlog);
bool SocketLocalEndpoint(SocketFd fd, Ipv4Endpoint* out);
bool SocketPeerEndpoint(SocketFd fd, Ipv4Endpoint* out);

enum class SocketWaitFor { Readable, Writable };
enum class SocketWait {
  Ready,     // the socket is ready for what was asked, or has an error or hang-up to report
  TimedOut,  // timeoutMs passed
  Aborted,   // the abort handle is signalled (it is only looked at, never taken)
  Failed,    // the socket or the abort handle has no usable descriptor
};
// Waits up to timeoutMs (kInfinite: no limit) until fd is ready or abortHandle (may be null) is
// signalled; when both happen at once the abort wins.
SocketWait WaitSocket(SocketFd fd, SocketWaitFor what, Waitable* abortHandle, uint32_t timeoutMs);

// A dotted-quad text ("127.0.0.1"), strictly: four decimal numbers 0..255.
bool ParseIpv4(const char* text, uint32_t* address);
// The IPv4 addresses of a host name in the resolver's order, each once; false when the name is
// unknown or has no IPv4 address.
bool ResolveIpv4(const char* name, std::vector<uint32_t>* addresses);

}  // namespace platform
