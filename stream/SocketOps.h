// The four socket operations every byte of the stream library goes through (connect, accept, send,
// receive), host resolution, and the connection loop that tries each address of a host in turn.
//
// Each operation works on a non-blocking socket. When it cannot complete at once it waits in rounds of
// at most kRoundMs in which it also watches the caller's abort event, so another thread can stop a
// transfer at any time: the abort is seen at once, and at the latest within one round. A budget bounds
// the whole operation by the monotonic clock: kNoTimeLimit waits as long as it takes, kDontWait never
// waits (the operation answers 0 when it would have to), a positive budget ends the operation with
// "Stream" entry 1 once that many milliseconds have passed since it began.
//
// Threading: on the caller's thread; the abort event may be set from any thread.
//
// Answers: a count or 0 as each operation says, else a "Stream" code (StreamError) or
// kErrResourceUnavailable (-17) for a send that failed in a way that names no other entry.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Deadline.h"
#include "platform/Socket.h"
#include "stream/INetStreamProgress.h"

constexpr int32_t kNoTimeLimit = -1;
constexpr int32_t kDontWait = 0;
constexpr uint32_t kRoundMs = 75;

// What an operation inside Open reports to and is stopped by.
struct NetCall {
  platform::Waitable* abort = nullptr;
  INetStreamProgress* progress = nullptr;
  INetStream* stream = nullptr;

  void Report(NetStreamState state) const;
  // True when the abort event is set now (looked at, not taken).
  bool Aborted() const;
};

// The budget of one operation that loops over socket operations (a response header block, the FTP
// replies, a chunked body): its time limit, counted by the monotonic clock from the operation's start,
// and the abort event. A loop asks Pass() before every pass, not only the socket operations' waits:
// a peer that never stops sending never makes a socket operation wait, so without it neither the abort
// nor the time limit would be seen while the flood lasts.
//
// kNoTimeLimit passes for as long as it takes; a positive budget ends the operation with "Stream"
// entry 1 once it has passed; kDontWait lets the operation go to the socket once, without waiting,
// and then ends it (kSpent): what the connection holds now, however much more keeps coming.
class NetBudget {
 public:
  NetBudget(int32_t budgetMs, platform::Waitable* abort);

  static constexpr int kSpent = 1;
  // Before each pass: 0 to make it; entry 0 when the abort event is set, entry 1 once a positive
  // budget has passed, kSpent once a kDontWait budget has been to the socket.
  int Pass() const;
  // The budget of the pass's socket operation: kNoTimeLimit, kDontWait, or the milliseconds left (at
  // least 1). Asking for it counts as the pass's visit to the socket.
  int32_t ForSocket();
  platform::Waitable* Abort() const { return m_abort; }

 private:
  int32_t m_budgetMs;
  platform::Waitable* m_abort;
  platform::Deadline m_deadline;
  bool m_wentToSocket = false;
};

// 0 connected, or entry 0 (aborted), 1 (budget spent), 3 (the socket cannot connect at all), 15
// (refused, unreachable, timed out by the network, or failed while under way).
int SocketConnect(platform::SocketFd fd, const platform::Ipv4Endpoint& to, int32_t budgetMs, platform::Waitable* abort);
// 1 with *accepted and *peer, 0 (nothing pending and kDontWait), or entry 0, 1, 3.
int SocketAccept(platform::SocketFd listener, platform::SocketFd* accepted, platform::Ipv4Endpoint* peer,
                 int32_t budgetMs, platform::Waitable* abort);
// The bytes sent: all of them, or with kDontWait as many as the socket took at once (0 for none);
// else entry 0, 1, 16 (the peer went away), or kErrResourceUnavailable.
int SocketSend(platform::SocketFd fd, const void* data, int length, int32_t budgetMs, platform::Waitable* abort);
// The bytes of the first non-empty receive (at least 1), 0 (nothing there and kDontWait), or entry 0, 1,
// 16 (the peer closed the connection, or any other receive failure).
int SocketReceive(platform::SocketFd fd, void* buffer, int size, int32_t budgetMs, platform::Waitable* abort);

// The addresses of a host: a dotted quad is its only address; any other name is looked up. False when
// the name has none.
using HostLookup = bool (*)(const char* name, std::vector<uint32_t>* addresses);
bool LookUpHost(const char* name, std::vector<uint32_t>* addresses);
// 0 with the address at position index of the host's list; entry 11 (unknown name) or 14 (fewer than
// index + 1 addresses).
int ResolveHost(const char* name, int index, uint32_t* address, HostLookup lookup = &LookUpHost);

struct ConnectTarget {
  const char* host = "";
  uint16_t port = 0;
  bool viaProxy = false;  // the host is the proxy's: resolution and connection failures say so
};

// Connects to each address of the host in turn until one answers: 0 with *socket (connected) and
// *localAddress (its local end, network order); else entry 0 (aborted), 3 (no socket), 11 or 12
// (unknown host or proxy), 15 or 17 (no address answered). Reports state 1 before the first attempt
// and state 2 before each.
int ConnectionLoop(const ConnectTarget& target, const NetCall& call, platform::SocketFd* socket, uint32_t* localAddress,
                   HostLookup lookup = &LookUpHost);
