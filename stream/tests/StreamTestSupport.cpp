/*
 * Binds the framework once for the whole test program, then gives the suites connected loopback
 * sockets, a read-to-end loop, a delayed event and predictable bytes. The binding hangs on a
 * static initialiser, so linking this code in is enough to have it run before the first test.
 * Socket failures are reported as test expectations, not returned.
 */
#include "stream/tests/StreamTestSupport.h"

#include <cstdlib>

#include "framework/foundation/QorClient.h"
#include "platform/Time.h"
#include "testsupport/TestSupport.h"
#include "zb_test_paths.h"

namespace streamtest {

namespace {

// Binds the framework to the test's configuration (which registers stream.so) for the whole run.
class BoundFramework : public ::testing::Environment {
 public:
  void SetUp() override {
    // Left set for the run: a library the framework loads binds it through QOR_SHARED_PATH.
    setenv("QOR_LIBRARY_PATH", testsupport::TestLibraryConfig().c_str(), 1);
    setenv("QOR_SHARED_PATH", ZB_QOR_SO, 1);
    ASSERT_TRUE(QorClient::Attach(nullptr, nullptr));
    IErrorStrings* errors = RegisterStreamErrors();
    ASSERT_NE(errors, nullptr);
    errors->Release();
  }
  void TearDown() override { QorClient::Detach(); }
};

// The initialiser is there for its side effect; googletest takes ownership of the environment, so
// nothing here deletes it.
const ::testing::Environment* const kBound = ::testing::AddGlobalTestEnvironment(new BoundFramework);

}  // namespace

SocketPair::SocketPair() {
  listener = platform::SocketOpenTcp();
  // Port 0 lets the system pick a free port; SocketLocalEndpoint then writes the real one into at
  // for the connect below.
  at = platform::Ipv4Endpoint{platform::LoopbackAddress(), 0};
  EXPECT_TRUE(platform::SocketBind(listener, at) && platform::SocketListen(listener, 4) &&
              platform::SocketLocalEndpoint(listener, &at));
  client = platform::SocketOpenTcp();
  platform::SocketStatus s = platform::SocketConnect(client, at);
  if (s == platform::SocketStatus::WouldBlock &&
      platform::WaitSocket(client, platform::SocketWaitFor::Writable, nullptr, 5000) == platform::SocketWait::Ready)
    s = platform::SocketConnectResult(client);
  EXPECT_EQ(s, platform::SocketStatus::Done);
  EXPECT_EQ(platform::WaitSocket(listener, platform::SocketWaitFor::Readable, nullptr, 5000),
            platform::SocketWait::Ready);
  EXPECT_EQ(platform::SocketAccept(listener, &server, nullptr), platform::SocketStatus::Done);
}

SocketPair::~SocketPair() {
  platform::SocketClose(client);
  platform::SocketClose(server);
  platform::SocketClose(listener);
}

std::string ReadAll(INetStream* stream, int* ended, int piece) {
  std::string all;
  std::vector<char> buffer(static_cast<size_t>(piece));
  for (;;) {
    int n = stream->Read(buffer.data(), piece, NetWait::Wait);
    // Only a negative answer ends the loop; 0 appends nothing and reads again.
    if (n < 0) {
      *ended = n;
      return all;
    }
    all.append(buffer.data(), static_cast<size_t>(n));
  }
}

int64_t MsSince(int64_t counter) { return (platform::PerformanceCounter() - counter) / 1000000; }

SetLater::SetLater(platform::Event* event, uint32_t afterMs) : m_event(event), m_after(afterMs) {
  m_thread = platform::Thread::Start(&SetLater::Main, this);
}

SetLater::~SetLater() { m_thread->Join(); }

unsigned SetLater::Main(void* self) {
  auto* me = static_cast<SetLater*>(self);
  platform::SleepMs(me->m_after);
  // Stored before Set, so a thread woken by the event already finds a nonzero SetAt.
  me->m_setAt = platform::PerformanceCounter();
  me->m_event->Set();
  return 0;
}

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  // 7 and 251 share no factor, so 251 consecutive values from a block's start all differ; i / 251
  // shifts each block: index 0 gives 0, index 251 gives 1758 % 251 = 1.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) % 251);
  return s;
}

}  // namespace streamtest
