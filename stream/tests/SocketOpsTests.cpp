// The socket operations of the stream library: budgets counted by the monotonic clock, the abort event
// seen at once, peers that close or go away, and the connection loop over a host's addresses.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Event.h"
#include "platform/Time.h"
#include "stream/SocketOps.h"
#include "stream/tests/StreamTestSupport.h"

using namespace streamtest;

namespace {

// A host with three addresses: the first two refuse (nothing listens there), the third is the
// listener of the test.
bool ThreeAddresses(const char*, std::vector<uint32_t>* addresses) {
  *addresses = {platform::AddressFromBytes(127, 0, 0, 2), platform::AddressFromBytes(127, 0, 0, 3),
                platform::LoopbackAddress()};
  return true;
}
bool NoAddress(const char*, std::vector<uint32_t>*) { return false; }
bool OnlyRefusing(const char*, std::vector<uint32_t>* addresses) {
  *addresses = {platform::AddressFromBytes(127, 0, 0, 2)};
  return true;
}

class Progress : public INetStreamProgress {
 public:
  void OnProgress(int32_t state, const char* text, INetStream*) override {
    states.push_back(state);
    texts.push_back(text);
  }
  std::vector<int32_t> states;
  std::vector<std::string> texts;
};

}  // namespace

TEST(SocketOps, ABudgetOfZeroNeverWaits) {
  SocketPair p;
  char buffer[8];
  int64_t start = platform::PerformanceCounter();
  EXPECT_EQ(SocketReceive(p.client, buffer, sizeof buffer, kDontWait, nullptr), 0);
  platform::SocketFd none = platform::kNoSocket;
  platform::Ipv4Endpoint peer;
  EXPECT_EQ(SocketAccept(p.listener, &none, &peer, kDontWait, nullptr), 0);
  EXPECT_LT(MsSince(start), 50);
}

TEST(SocketOps, ABlockedReceiveEndsWithEntry0SoonAfterTheAbort) {
  SocketPair p;
  platform::Event abort(platform::EventReset::Manual);
  SetLater later(&abort, 200);
  char buffer[8];
  int rc = SocketReceive(p.client, buffer, sizeof buffer, kNoTimeLimit, &abort);
  int64_t afterAbort = MsSince(later.SetAt());
  EXPECT_EQ(rc, Code(kStreamAborted));
  EXPECT_LT(afterAbort, 150);
  RecordProperty("ms_from_abort_to_return", static_cast<int>(afterAbort));
}

// A budget ends the operation when it has passed by the monotonic clock, however the rounds fall.
TEST(SocketOps, ALimitedBudgetEndsWithinTenPercentOfItsLength) {
  SocketPair p;
  platform::Event abort(platform::EventReset::Manual);
  constexpr int32_t kBudgetMs = 1000;
  char buffer[8];
  int64_t start = platform::PerformanceCounter();
  EXPECT_EQ(SocketReceive(p.client, buffer, sizeof buffer, kBudgetMs, &abort), Code(kStreamTimedOut));
  int64_t took = MsSince(start);
  EXPECT_GE(took, kBudgetMs * 9 / 10);
  EXPECT_LE(took, kBudgetMs * 11 / 10);
  RecordProperty("ms_of_a_1000_ms_budget", static_cast<int>(took));
}

TEST(SocketOps, DataArrivingEndsAWaitAtOnce) {
  SocketPair p;
  size_t sent = 0;
  platform::SocketSend(p.server, "abc", 3, &sent);
  char buffer[8];
  EXPECT_EQ(SocketReceive(p.client, buffer, sizeof buffer, 1000, nullptr), 3);
}

TEST(SocketOps, APeerThatClosesEndsAPendingReceiveWithEntry16) {
  SocketPair p;
  platform::SocketClose(p.server);
  p.server = platform::kNoSocket;
  char buffer[8];
  EXPECT_EQ(SocketReceive(p.client, buffer, sizeof buffer, kNoTimeLimit, nullptr), Code(kStreamDropped));
  // Sending to it answers too, and never ends the program with SIGPIPE.
  std::vector<char> block(1 << 20, 'x');
  int rc = 0;
  for (int i = 0; i < 16 && rc >= 0; ++i)
    rc = SocketSend(p.client, block.data(), static_cast<int>(block.size()), 1000, nullptr);
  EXPECT_EQ(rc, Code(kStreamDropped));
}

// A send that may not wait answers what the connection took, so the caller knows what went out.
TEST(SocketOps, ASendThatMayNotWaitAnswersWhatWentOut) {
  SocketPair p;
  std::vector<char> block(16 << 20, 'x');
  int rc = SocketSend(p.client, block.data(), static_cast<int>(block.size()), kDontWait, nullptr);
  EXPECT_GT(rc, 0);
  EXPECT_LT(rc, static_cast<int>(block.size()));
}

TEST(SocketOps, ConnectsAndIsAbortedWhilePending) {
  SocketPair p;
  platform::SocketFd fd = platform::SocketOpenTcp();
  EXPECT_EQ(SocketConnect(fd, p.at, kNoTimeLimit, nullptr), 0);
  platform::SocketClose(fd);

  // A listener whose queue is full lets a further connection hang while the kernel retries.
  platform::Ipv4Endpoint at{platform::LoopbackAddress(), 0};
  platform::SocketFd full = platform::SocketOpenTcp();
  ASSERT_TRUE(platform::SocketBind(full, at) && platform::SocketListen(full, 0) &&
              platform::SocketLocalEndpoint(full, &at));
  std::vector<platform::SocketFd> queued;
  platform::SocketFd pending = platform::kNoSocket;
  for (int i = 0; i < 8 && pending == platform::kNoSocket; ++i) {
    platform::SocketFd c = platform::SocketOpenTcp();
    if (SocketConnect(c, at, 200, nullptr) == Code(kStreamTimedOut))
      pending = c;
    else
      queued.push_back(c);
  }
  if (pending != platform::kNoSocket) {
    platform::Event abort(platform::EventReset::Manual);
    platform::SocketFd c = platform::SocketOpenTcp();
    SetLater later(&abort, 100);
    EXPECT_EQ(SocketConnect(c, at, kNoTimeLimit, &abort), Code(kStreamAborted));
    EXPECT_LT(MsSince(later.SetAt()), 150);
    platform::SocketClose(c);
    platform::SocketClose(pending);
  }
  for (platform::SocketFd c : queued) platform::SocketClose(c);
  platform::SocketClose(full);
  if (pending == platform::kNoSocket) GTEST_SKIP() << "this kernel never lets a loopback connection pend";
}

TEST(SocketOps, ResolvesDottedQuadsAsTheirOnlyAddress) {
  uint32_t address = 0;
  EXPECT_EQ(ResolveHost("127.0.0.1", 0, &address), 0);
  EXPECT_EQ(address, platform::LoopbackAddress());
  // A dotted quad has one address: a second attempt of the connection loop finds none.
  EXPECT_EQ(ResolveHost("127.0.0.1", 1, &address), Code(kStreamNoAddress));
  EXPECT_EQ(ResolveHost("any", 2, &address, &ThreeAddresses), 0);
  EXPECT_EQ(address, platform::LoopbackAddress());
  EXPECT_EQ(ResolveHost("any", 3, &address, &ThreeAddresses), Code(kStreamNoAddress));
  EXPECT_EQ(ResolveHost("any", 0, &address, &NoAddress), Code(kStreamUnknownHost));
}

TEST(SocketOps, TheConnectionLoopTriesEachAddressInTurn) {
  SocketPair p;
  Progress progress;
  NetCall call;
  call.progress = &progress;
  platform::SocketFd fd = platform::kNoSocket;
  uint32_t local = 0;
  ConnectTarget target{"three.example", p.at.port, false};
  ASSERT_EQ(ConnectionLoop(target, call, &fd, &local, &ThreeAddresses), 0);
  platform::Ipv4Endpoint peer;
  ASSERT_TRUE(platform::SocketPeerEndpoint(fd, &peer));
  EXPECT_EQ(peer.address, platform::LoopbackAddress());
  EXPECT_EQ(local, platform::LoopbackAddress());
  platform::SocketClose(fd);
  EXPECT_EQ(progress.states,
            (std::vector<int32_t>{kNetStateResolving, kNetStateConnecting, kNetStateConnecting, kNetStateConnecting}));
  EXPECT_EQ(progress.texts[0], "resolving host address");
  EXPECT_EQ(progress.texts[1], "connecting to host");
}

TEST(SocketOps, TheConnectionLoopNamesTheProxyInItsFailures) {
  SocketPair p;
  struct Case {
    HostLookup lookup;
    bool viaProxy;
    StreamErrorIndex expected;
  };
  const Case cases[] = {
      {&NoAddress, false, kStreamUnknownHost},
      {&NoAddress, true, kStreamUnknownProxy},
      {&OnlyRefusing, false, kStreamConnectFailed},
      {&OnlyRefusing, true, kStreamProxyConnectFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    platform::SocketFd fd = platform::kNoSocket;
    uint32_t local = 0;
    EXPECT_EQ(ConnectionLoop(ConnectTarget{"h", p.at.port, c.viaProxy}, NetCall{}, &fd, &local, c.lookup),
              Code(c.expected));
    EXPECT_EQ(fd, platform::kNoSocket);
  }
  // An abort ends the loop before it tries another address.
  platform::Event abort(platform::EventReset::Manual, platform::EventStart::Set);
  NetCall aborted;
  aborted.abort = &abort;
  platform::SocketFd fd = platform::kNoSocket;
  uint32_t local = 0;
  EXPECT_EQ(ConnectionLoop(ConnectTarget{"h", p.at.port, false}, aborted, &fd, &local, &ThreeAddresses),
            Code(kStreamAborted));
  EXPECT_TRUE(abort.IsSet());  // looked at, not taken
}
