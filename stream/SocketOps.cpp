#include "stream/SocketOps.h"

#include <algorithm>

#include "framework/foundation/BasicErrors.h"
#include "platform/Deadline.h"
#include "platform/Time.h"
#include "stream/StreamErrors.h"

namespace {

using platform::SocketFd;
using platform::SocketStatus;
using platform::SocketWait;
using platform::SocketWaitFor;

// The waits of one operation: its budget, counted by the monotonic clock from the operation's start.
class Rounds {
 public:
  explicit Rounds(int32_t budgetMs)
      : m_limited(budgetMs > 0), m_deadline(budgetMs > 0 ? static_cast<uint32_t>(budgetMs) : platform::kInfinite) {}

  // One round of waiting for the socket: 0 to try the operation again, else the entry that ends it.
  int Wait(SocketFd fd, SocketWaitFor what, platform::Waitable* abort) {
    if (m_limited && m_deadline.Expired()) return StreamError(kStreamTimedOut);
    uint32_t slice = m_limited ? std::min(kRoundMs, m_deadline.RemainingMs()) : kRoundMs;
    switch (platform::WaitSocket(fd, what, abort, slice)) {
      case SocketWait::Aborted:
      case SocketWait::Failed:
        return StreamError(kStreamAborted);
      case SocketWait::Ready:
        return 0;
      case SocketWait::TimedOut:
        break;
    }
    return m_limited && m_deadline.Expired() ? StreamError(kStreamTimedOut) : 0;
  }

 private:
  bool m_limited;
  platform::Deadline m_deadline;
};

}  // namespace

void NetCall::Report(NetStreamState state) const {
  if (progress) progress->OnProgress(state, NetStreamStateText(state), stream);
}

bool NetCall::Aborted() const {
  // An event's descriptor polls readable while the event is set; looking at it takes nothing, so an
  // auto-reset abort event stays set for the operation's own waits and for the caller.
  return abort && platform::WaitSocket(abort->PollFd(), SocketWaitFor::Readable, nullptr, 0) == SocketWait::Ready;
}

NetBudget::NetBudget(int32_t budgetMs, platform::Waitable* abort)
    : m_budgetMs(budgetMs),
      m_abort(abort),
      m_deadline(budgetMs > 0 ? static_cast<uint32_t>(budgetMs) : platform::kInfinite) {}

int NetBudget::Pass() const {
  if (NetCall{m_abort}.Aborted()) return StreamError(kStreamAborted);
  if (m_budgetMs == kDontWait) return m_wentToSocket ? kSpent : 0;
  return m_deadline.Expired() ? StreamError(kStreamTimedOut) : 0;
}

int32_t NetBudget::ForSocket() {
  m_wentToSocket = true;
  if (m_budgetMs <= 0) return m_budgetMs;
  return static_cast<int32_t>(std::max<uint32_t>(1, m_deadline.RemainingMs()));
}

int SocketConnect(SocketFd fd, const platform::Ipv4Endpoint& to, int32_t budgetMs, platform::Waitable* abort) {
  switch (platform::SocketConnect(fd, to)) {
    case SocketStatus::Done:
      return 0;
    case SocketStatus::WouldBlock:
      break;
    case SocketStatus::Refused:
      return StreamError(kStreamConnectFailed);
    default:
      return StreamError(kStreamSocketError);
  }
  Rounds rounds(budgetMs);
  for (;;) {
    if (int ended = rounds.Wait(fd, SocketWaitFor::Writable, abort)) return ended;
    switch (platform::SocketConnectResult(fd)) {
      case SocketStatus::Done:
        return 0;
      case SocketStatus::WouldBlock:
        continue;
      default:
        return StreamError(kStreamConnectFailed);
    }
  }
}

int SocketAccept(SocketFd listener, SocketFd* accepted, platform::Ipv4Endpoint* peer, int32_t budgetMs,
                 platform::Waitable* abort) {
  Rounds rounds(budgetMs);
  for (;;) {
    switch (platform::SocketAccept(listener, accepted, peer)) {
      case SocketStatus::Done:
        return 1;
      case SocketStatus::WouldBlock:
        break;
      default:
        return StreamError(kStreamSocketError);
    }
    if (budgetMs == kDontWait) return 0;
    if (int ended = rounds.Wait(listener, SocketWaitFor::Readable, abort)) return ended;
  }
}

int SocketSend(SocketFd fd, const void* data, int length, int32_t budgetMs, platform::Waitable* abort) {
  const char* p = static_cast<const char*>(data);
  int total = 0;
  Rounds rounds(budgetMs);
  while (total < length) {
    size_t sent = 0;
    switch (platform::SocketSend(fd, p + total, static_cast<size_t>(length - total), &sent)) {
      case SocketStatus::Done:
        total += static_cast<int>(sent);
        continue;
      case SocketStatus::WouldBlock:
        break;
      case SocketStatus::Closed:
        return StreamError(kStreamDropped);
      default:
        return kErrResourceUnavailable;
    }
    // What went out already is the caller's count: a send that cannot wait answers it.
    if (budgetMs == kDontWait) return total;
    if (int ended = rounds.Wait(fd, SocketWaitFor::Writable, abort)) return ended;
  }
  return total;
}

int SocketReceive(SocketFd fd, void* buffer, int size, int32_t budgetMs, platform::Waitable* abort) {
  Rounds rounds(budgetMs);
  for (;;) {
    size_t received = 0;
    switch (platform::SocketReceive(fd, buffer, static_cast<size_t>(size), &received)) {
      case SocketStatus::Done:
        return static_cast<int>(received);
      case SocketStatus::WouldBlock:
        break;
      default:
        return StreamError(kStreamDropped);
    }
    if (budgetMs == kDontWait) return 0;
    if (int ended = rounds.Wait(fd, SocketWaitFor::Readable, abort)) return ended;
  }
}

bool LookUpHost(const char* name, std::vector<uint32_t>* addresses) {
  uint32_t address;
  if (platform::ParseIpv4(name, &address)) {
    addresses->assign(1, address);
    return true;
  }
  return platform::ResolveIpv4(name, addresses);
}

int ResolveHost(const char* name, int index, uint32_t* address, HostLookup lookup) {
  std::vector<uint32_t> addresses;
  if (!lookup(name, &addresses) || addresses.empty()) return StreamError(kStreamUnknownHost);
  if (index < 0 || index >= static_cast<int>(addresses.size())) return StreamError(kStreamNoAddress);
  *address = addresses[static_cast<size_t>(index)];
  return 0;
}

int ConnectionLoop(const ConnectTarget& target, const NetCall& call, SocketFd* socket, uint32_t* localAddress,
                   HostLookup lookup) {
  *socket = platform::kNoSocket;
  call.Report(kNetStateResolving);
  std::vector<uint32_t> addresses;
  if (!lookup(target.host, &addresses) || addresses.empty())
    return StreamError(target.viaProxy ? kStreamUnknownProxy : kStreamUnknownHost);
  for (uint32_t address : addresses) {
    SocketFd fd = platform::SocketOpenTcp();
    if (fd == platform::kNoSocket) return StreamError(kStreamSocketError);
    // An abort ends the loop on every kind of connection: the next address would only be refused the
    // same way, and the caller asked to stop.
    if (call.Aborted()) {
      platform::SocketClose(fd);
      return StreamError(kStreamAborted);
    }
    call.Report(kNetStateConnecting);
    int rc = SocketConnect(fd, platform::Ipv4Endpoint{address, target.port}, kNoTimeLimit, call.abort);
    if (rc == 0) {
      platform::Ipv4Endpoint local;
      if (!platform::SocketLocalEndpoint(fd, &local)) {
        platform::SocketClose(fd);
        return StreamError(kStreamSocketError);
      }
      *socket = fd;
      *localAddress = local.address;
      return 0;
    }
    platform::SocketClose(fd);
    if (rc == StreamError(kStreamAborted)) return rc;
  }
  return StreamError(target.viaProxy ? kStreamProxyConnectFailed : kStreamConnectFailed);
}
