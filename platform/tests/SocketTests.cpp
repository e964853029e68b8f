// IPv4 sockets over loopback: connecting, sending and receiving without blocking, waiting with an
// abort handle, peers that go away, and the parsing and lookup of addresses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/Socket.h"
#include "platform/Time.h"

using namespace platform;

namespace {

// A listening socket on 127.0.0.1 at a port the kernel chose.
struct Listener {
  // Binding to port 0 lets the kernel pick a free port, so the real one is known only after the
  // bind and is read back into the endpoint. Tests running side by side then never compete for a
  // fixed port.
  Listener() {
    fd = SocketOpenTcp();
    EXPECT_TRUE(SocketBind(fd, Ipv4Endpoint{LoopbackAddress(), 0}));
    EXPECT_TRUE(SocketListen(fd, 4));
    EXPECT_TRUE(SocketLocalEndpoint(fd, &at));
  }
  ~Listener() { SocketClose(fd); }
  SocketFd fd;
  Ipv4Endpoint at;
};

// Both ends of one loopback connection.
struct Pair {
  // Connecting does not block: on WouldBlock the socket turns writable once the attempt has ended,
  // and only SocketConnectResult tells how. One thread can do both ends, because the kernel
  // completes the handshake for a listening socket before accept is called.
  Pair() {
    client = SocketOpenTcp();
    SocketStatus s = SocketConnect(client, listener.at);
    if (s == SocketStatus::WouldBlock) {
      EXPECT_EQ(WaitSocket(client, SocketWaitFor::Writable, nullptr, 2000), SocketWait::Ready);
      s = SocketConnectResult(client);
    }
    EXPECT_EQ(s, SocketStatus::Done);
    EXPECT_EQ(WaitSocket(listener.fd, SocketWaitFor::Readable, nullptr, 2000), SocketWait::Ready);
    EXPECT_EQ(SocketAccept(listener.fd, &server, &serverSeesPeer), SocketStatus::Done);
  }
  // A test that closes an end early sets it to kNoSocket, so that the same descriptor number,
  // perhaps in use again by then, is not closed twice.
  ~Pair() {
    SocketClose(client);
    SocketClose(server);
  }
  // The constructor body connects to this, so it is a member that is ready beforehand; it closes
  // after both ends.
  Listener listener;
  SocketFd client = kNoSocket;
  SocketFd server = kNoSocket;
  Ipv4Endpoint serverSeesPeer;
};

// Waits up to two seconds and then takes what one receive gives, at most 256 bytes. That suits the
// short texts sent here, not a long stream.
std::string ReceiveSome(SocketFd fd) {
  char buffer[256];
  size_t got = 0;
  EXPECT_EQ(WaitSocket(fd, SocketWaitFor::Readable, nullptr, 2000), SocketWait::Ready);
  EXPECT_EQ(SocketReceive(fd, buffer, sizeof buffer, &got), SocketStatus::Done);
  return std::string(buffer, got);
}

}  // namespace

TEST(Socket, ConnectSendReceiveAndEndpoints) {
  Pair p;
  Ipv4Endpoint local, peer;
  ASSERT_TRUE(SocketLocalEndpoint(p.client, &local));
  ASSERT_TRUE(SocketPeerEndpoint(p.client, &peer));
  EXPECT_EQ(local.address, LoopbackAddress());
  EXPECT_EQ(peer.port, p.listener.at.port);
  EXPECT_EQ(p.serverSeesPeer.port, local.port);  // accept names the connecting end

  size_t sent = 0;
  ASSERT_EQ(SocketSend(p.client, "hello", 5, &sent), SocketStatus::Done);
  EXPECT_EQ(sent, 5u);
  EXPECT_EQ(ReceiveSome(p.server), "hello");
}

TEST(Socket, NothingThereIsWouldBlockAndAPeerThatLeavesIsClosed) {
  Pair p;
  char buffer[16];
  // Starts at a wrong count to show that a receive with nothing to read sets it to 0.
  size_t got = 99;
  EXPECT_EQ(SocketReceive(p.client, buffer, sizeof buffer, &got), SocketStatus::WouldBlock);
  EXPECT_EQ(got, 0u);
  SocketFd none = kNoSocket;
  // The only connection was already accepted by the pair, so the queue is empty. The peer output
  // may be null.
  EXPECT_EQ(SocketAccept(p.listener.fd, &none, nullptr), SocketStatus::WouldBlock);

  SocketClose(p.server);
  p.server = kNoSocket;
  // The end of the stream makes a socket readable, so the wait says Ready and the receive then
  // says Closed.
  EXPECT_EQ(WaitSocket(p.client, SocketWaitFor::Readable, nullptr, 2000), SocketWait::Ready);
  EXPECT_EQ(SocketReceive(p.client, buffer, sizeof buffer, &got), SocketStatus::Closed);
}

// A send to a peer that has gone answers, and never raises SIGPIPE (which would end this test
// program).
TEST(Socket, SendingToAGonePeerIsAnAnswerNotASignal) {
  Pair p;
  SocketClose(p.server);
  p.server = kNoSocket;
  std::vector<char> block(65536, 'x');
  SocketStatus last = SocketStatus::Done;
  // The first sends can succeed, since the kernel takes the bytes before it learns that the peer
  // is gone. The loop goes on until an answer is final, with at most 64 blocks of 64 KiB, or 4
  // MiB.
  for (int i = 0; i < 64 && last != SocketStatus::Closed && last != SocketStatus::Failed; ++i) {
    size_t sent = 0;
    last = SocketSend(p.client, block.data(), block.size(), &sent);
    // A full send buffer is waited on for at most 100 ms a turn, so the test ends even if no room
    // appears.
    if (last == SocketStatus::WouldBlock) WaitSocket(p.client, SocketWaitFor::Writable, nullptr, 100);
  }
  EXPECT_EQ(last, SocketStatus::Closed);
}

TEST(Socket, ConnectToAClosedPortIsRefused) {
  Ipv4Endpoint closed;
  {
    // Opened and closed again just to get a port number on which nothing listens any more.
    Listener gone;
    closed = gone.at;
  }
  SocketFd fd = SocketOpenTcp();
  SocketStatus s = SocketConnect(fd, closed);
  // The refusal may come at once or only after the wait, and both ways must end in the same
  // status.
  if (s == SocketStatus::WouldBlock) {
    EXPECT_EQ(WaitSocket(fd, SocketWaitFor::Writable, nullptr, 2000), SocketWait::Ready);
    s = SocketConnectResult(fd);
  }
  EXPECT_EQ(s, SocketStatus::Refused);
  SocketClose(fd);
}

TEST(Socket, BindingATakenAddressFails) {
  Listener first;
  SocketFd second = SocketOpenTcp();
  EXPECT_FALSE(SocketBind(second, first.at));
  SocketClose(second);
}

TEST(Socket, WaitEndsOnTimeOutOrAbortAndTheAbortWins) {
  Pair p;
  // An auto-reset event is normally cleared by a successful wait, which is why the check that it
  // stays set matters here.
  Event abort(EventReset::Auto);
  int64_t before = PerformanceCounter();
  EXPECT_EQ(WaitSocket(p.client, SocketWaitFor::Readable, &abort, 60), SocketWait::TimedOut);
  // The counter is compared in nanoseconds: 60 ms is 60 * 1000000 counts.
  EXPECT_GE(PerformanceCounter() - before, 60 * 1000000LL);

  abort.Set();
  // Nothing has been sent and there is no time limit, so only the abort can end this wait.
  EXPECT_EQ(WaitSocket(p.client, SocketWaitFor::Readable, &abort, kInfinite), SocketWait::Aborted);
  EXPECT_TRUE(abort.IsSet());  // looked at, not taken

  size_t sent = 0;
  SocketSend(p.server, "x", 1, &sent);
  // Now the byte and the abort may both be ready, and the abort must win. The byte stays unread,
  // so the same wait says Ready after the reset.
  EXPECT_EQ(WaitSocket(p.client, SocketWaitFor::Readable, &abort, kInfinite), SocketWait::Aborted);
  abort.Reset();
  EXPECT_EQ(WaitSocket(p.client, SocketWaitFor::Readable, &abort, kInfinite), SocketWait::Ready);
  EXPECT_EQ(WaitSocket(kNoSocket, SocketWaitFor::Readable, nullptr, 0), SocketWait::Failed);
}

// UDP: a datagram with its sender; a connected socket sends to its peer;
// nothing pending is WouldBlock.
TEST(Socket, DatagramsWithTheirSender) {
  SocketFd a = platform::SocketOpenUdp();
  SocketFd b = platform::SocketOpenUdp();
  // Port 0 again leaves the choice to the kernel; reading the local endpoint into the same
  // variable replaces it with the real port.
  platform::Ipv4Endpoint atA{platform::LoopbackAddress(), 0}, atB{platform::LoopbackAddress(), 0};
  ASSERT_TRUE(platform::SocketBind(a, atA) && platform::SocketLocalEndpoint(a, &atA));
  ASSERT_TRUE(platform::SocketBind(b, atB) && platform::SocketLocalEndpoint(b, &atB));
  char buffer[64];
  size_t got = 0;
  platform::Ipv4Endpoint from;
  EXPECT_EQ(platform::SocketStatus::WouldBlock, platform::SocketReceiveFrom(a, buffer, sizeof buffer, &got, &from));
  // Connecting a datagram socket only fixes its destination and exchanges nothing, so it is Done
  // at once.
  ASSERT_EQ(platform::SocketStatus::Done, platform::SocketConnect(b, atA));
  size_t sent = 0;
  // The sixth byte is an explicit zero, which shows that the length counts and not a terminator.
  ASSERT_EQ(platform::SocketStatus::Done, platform::SocketSend(b, "hello\0", 6, &sent));
  EXPECT_EQ(6u, sent);
  ASSERT_EQ(platform::SocketWait::Ready, platform::WaitSocket(a, platform::SocketWaitFor::Readable, nullptr, 2000));
  ASSERT_EQ(platform::SocketStatus::Done, platform::SocketReceiveFrom(a, buffer, sizeof buffer, &got, &from));
  EXPECT_EQ(std::string("hello\0", 6), std::string(buffer, got));
  EXPECT_EQ(atB.address, from.address);
  EXPECT_EQ(atB.port, from.port);
  platform::SocketClose(a);
  platform::SocketClose(b);
}

TEST(Socket, ParsesDottedQuadsStrictly) {
  // All four parts are required, each from 0 to 255, with nothing before or after. The row
  // 0001.2.3.4 is refused although its value would fit.
  struct Case {
    const char* text;
    bool ok;
    uint8_t bytes[4];
  };
  const Case cases[] = {
      {"127.0.0.1", true, {127, 0, 0, 1}},
      {"10.20.30.255", true, {10, 20, 30, 255}},
      {"0.0.0.0", true, {0, 0, 0, 0}},
      {"256.0.0.1", false, {}},
      {"1.2.3", false, {}},
      {"1.2.3.4.5", false, {}},
      {"1.2.3.4 ", false, {}},
      {"a.b.c.d", false, {}},
      {"", false, {}},
      {"1..2.3", false, {}},
      {"0001.2.3.4", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t address = 0;
    ASSERT_EQ(ParseIpv4(c.text, &address), c.ok);
    if (!c.ok) continue;
    uint8_t bytes[4];
    AddressBytes(address, bytes);
    // Comparing single bytes keeps the check free of how the address is laid out in its integer.
    // The next line builds it back the other way.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), std::vector<uint8_t>(c.bytes, c.bytes + 4));
    EXPECT_EQ(address, AddressFromBytes(c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3]));
  }
}

// Only names the hosts file answers: no test asks a name server.
TEST(Socket, ResolvesLocalhostAndNotAnEmptyName) {
  std::vector<uint32_t> addresses;
  ASSERT_TRUE(ResolveIpv4("localhost", &addresses));
  bool loopback = false;
  // The name may have several addresses, so one loopback address among them is enough.
  for (uint32_t a : addresses) loopback = loopback || a == LoopbackAddress();
  EXPECT_TRUE(loopback);
  EXPECT_FALSE(ResolveIpv4("", &addresses));
  // The vector still held the addresses of localhost, so a failed lookup must clear it.
  EXPECT_TRUE(addresses.empty());
}
