// The hand-over's parts on their own: the wire form and its bounds, the server's checks (stale
// sockets, other users, the number of connections, requests out of form), and the dispatch of
// requests to the GUI loop with its Closing answers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "framework/foundation/BasicErrors.h"
#include "platform/File.h"
#include "platform/LocalSocket.h"
#include "testsupport/Bounded.h"
#include "testsupport/TestSupport.h"
#include "toolkit/IToolkit.h"
#include "zb2_stub_exe/GuiDispatch.h"
#include "zb2_stub_exe/HandOverClient.h"
#include "zb2_stub_exe/HandOverServer.h"
#include "zb2_stub_exe/HandOverWork.h"
#include "zb2_stub_exe/LauncherPaths.h"
#include "zb2_stub_exe/tests/HandOverTestSupport.h"

namespace {

using Words = std::vector<std::string>;

std::string Head(uint32_t kind, uint32_t length, uint32_t reserved = 0) {
  std::string h = "ZB2H";
  for (uint32_t v : {kind, length, reserved})
    for (int i = 0; i < 4; ++i) h += static_cast<char>((v >> (8 * i)) & 0xFF);
  return h;
}

HandOverRequest Parsed(const std::string& bytes, ParseState expected) {
  HandOverRequest request;
  size_t need = 0;
  EXPECT_EQ(expected, ParseRequest(bytes, &need, &request));
  return request;
}

TEST(HandOverProtocol, RequestsComeBackAsSent) {
  HandOverRequest r = Parsed(EncodeCommandLine({"-play", "b c.wav", "", "say \"hi\"\tthere"}), ParseState::Done);
  EXPECT_EQ(HandOverKind::CommandLine, r.kind);
  EXPECT_EQ(Words({"-play", "b c.wav", "", "say \"hi\"\tthere"}), r.arguments);
  EXPECT_TRUE(Parsed(EncodeCommandLine({}), ParseState::Done).arguments.empty());
  r = Parsed(EncodeExecute("-play \"x y.wav\""), ParseState::Done);
  EXPECT_EQ(HandOverKind::Execute, r.kind);
  EXPECT_EQ("-play \"x y.wav\"", r.text);
  r = Parsed(EncodeMessage(0x9004, ~0ull, -2), ParseState::Done);
  EXPECT_EQ(0x9004u, r.message);
  EXPECT_EQ(~0ull, r.first);
  EXPECT_EQ(-2, r.second);

  HandOverAnswer a;
  ASSERT_TRUE(ParseAnswer(EncodeAnswer({HandOverStatus::Closing, -7}), &a));
  EXPECT_EQ(HandOverStatus::Closing, a.status);
  EXPECT_EQ(-7, a.value);
  EXPECT_FALSE(ParseAnswer(EncodeAnswer({HandOverStatus::Handled, 1}).substr(0, 15), &a));
  std::string unknown = EncodeAnswer({HandOverStatus::Handled, 1});
  unknown[4] = 9;
  EXPECT_FALSE(ParseAnswer(unknown, &a));
}

TEST(HandOverProtocol, PartsOfARequestAskForTheRest) {
  const std::string whole = EncodeCommandLine({"-play", "x.wav"});
  for (size_t cut : {size_t(0), size_t(3), size_t(15), size_t(16), whole.size() - 1}) {
    HandOverRequest r;
    size_t need = 0;
    EXPECT_EQ(ParseState::Incomplete, ParseRequest(whole.substr(0, cut), &need, &r)) << cut;
    EXPECT_EQ(cut < 16 ? size_t(16) : whole.size(), need) << cut;
  }
}

TEST(HandOverProtocol, RequestsOutOfFormOrBoundsAreRefused) {
  std::string manyArguments = Head(1, uint32_t(kMaxArguments + 1)) + std::string(kMaxArguments + 1, '\0');
  const std::string cases[] = {
      "ZB2X" + Head(1, 0).substr(4),          // magic
      Head(0, 0), Head(4, 0),                 // kinds
      Head(1, 0, 1),                          // the reserved word
      Head(1, kMaxPayloadBytes + 1),          // too long: refused before anything else is read
      Head(1, 3) + "abc",                     // an argument without its end
      Head(2, 3) + std::string("a\0b", 3),    // a NUL inside an execute text
      Head(3, 23) + std::string(23, '\0'),    // a message of the wrong size
      EncodeMessage(1, 2, 3).replace(20, 1, "\x01"),  // its reserved word
      EncodeCommandLine({"x"}) + "y",         // more than the head announced
      manyArguments,
  };
  for (const std::string& bytes : cases) Parsed(bytes, ParseState::Refused);
  std::string most = Head(1, uint32_t(kMaxArguments)) + std::string(kMaxArguments, '\0');
  EXPECT_EQ(kMaxArguments, Parsed(most, ParseState::Done).arguments.size());
}

TEST(HandOverWork, ExecuteTextsSplitAtBlanksOutsideQuotes) {
  StringArrayW words = SplitCommandText("-play \"b c.wav\"  x\ty \xC3\xA9");
  ASSERT_EQ(4, words.Count());
  EXPECT_TRUE(words[1].Equals(W(u"b c.wav")));
  EXPECT_TRUE(words[2].Equals(W(u"x\ty")));
  EXPECT_TRUE(words[3].Equals(W(u"\u00E9")));
}

TEST(LauncherPaths, DisplaysMakeDistinctNames) {
  EXPECT_EQ("none", DisplayKey("", false));
  EXPECT_EQ("none", DisplayKey("", true));
  EXPECT_EQ("%3A0", DisplayKey(":0", true));
  EXPECT_EQ("%3A0", DisplayKey(":0.0", true));  // the screen does not count
  EXPECT_EQ("host%3A10", DisplayKey("host:10.1", true));
  EXPECT_EQ("a.b%3A1", DisplayKey("a.b:1", true));
  EXPECT_EQ("%2F..%2Fx%3A1", DisplayKey("/../x:1", true));  // never a path
  EXPECT_NE(DisplayKey("%3A0", true), DisplayKey(":0", true));
}

// A handler that answers at once and keeps what it was given.
class RecordingHandler final : public HandOverHandler {
 public:
  HandOverAnswer Handle(const HandOverRequest& request) override {
    std::lock_guard<std::mutex> guard(lock);
    requests.push_back(request);
    return HandOverAnswer{HandOverStatus::Handled, static_cast<int64_t>(requests.size())};
  }
  size_t Count() {
    std::lock_guard<std::mutex> guard(lock);
    return requests.size();
  }
  std::mutex lock;
  std::vector<HandOverRequest> requests;
};

using launchertest::Drain;

struct ServerTest : ::testing::Test {
  testsupport::ScopedTempDir dir;
  std::string path = dir / "instance.socket";
  RecordingHandler handler;
  HandOverServer server{handler};
};

TEST_F(ServerTest, ServesItsUserAndReplacesADeadSocket) {
  ASSERT_TRUE(launchertest::LeaveDeadSocket(path));
  HandOverAnswer answer;
  EXPECT_EQ(HandOverAttempt::NotListening, TryHandOver(path, EncodeCommandLine({"x"}), &answer));
  ASSERT_TRUE(server.Listen(path));
  ASSERT_EQ(HandOverAttempt::Answered, TryHandOver(path, EncodeCommandLine({"-play", "b c.wav"}), &answer));
  EXPECT_EQ(HandOverStatus::Handled, answer.status);
  EXPECT_EQ(HandOverAttempt::Connected, TryHandOver(path, std::string(), &answer));
  ASSERT_EQ(1u, handler.Count());
  EXPECT_EQ(Words({"-play", "b c.wav"}), handler.requests[0].arguments);
  server.Stop();
  EXPECT_EQ(platform::kPathMissing, platform::PathKind(path.c_str()));
  EXPECT_EQ(HandOverAttempt::NotListening, TryHandOver(path, EncodeCommandLine({"x"}), &answer));
}

TEST_F(ServerTest, LeavesWhatIsNoSocketAlone) {
  testsupport::WriteFileBytes(path, "mine");
  EXPECT_FALSE(server.Listen(path));
  EXPECT_EQ("mine", testsupport::ReadFileBytes(path));
}

// Requests out of form and connections beyond the bound are closed unanswered; the ones after them
// are served.
TEST_F(ServerTest, BoundsConnectionsAndRequests) {
  ASSERT_TRUE(server.Listen(path));
  std::vector<platform::SocketFd> idle;
  for (int i = 0; i < kMaxConnections; ++i) {
    platform::SocketFd fd;
    ASSERT_EQ(platform::SocketStatus::Done, platform::LocalConnect(path, &fd));
    idle.push_back(fd);
  }
  // The server takes them in its own time: once it holds all eight, the ninth is closed unread.
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    platform::SocketFd fd;
    if (platform::LocalConnect(path, &fd) != platform::SocketStatus::Done) return false;
    std::string got = Drain(fd, 1000);
    platform::SocketClose(fd);
    return got.empty();
  }));
  for (platform::SocketFd fd : idle) platform::SocketClose(fd);
  HandOverAnswer answer;
  auto served = [&] { return TryHandOver(path, EncodeMessage(0x9004, 0, 0), &answer) == HandOverAttempt::Answered; };
  ASSERT_TRUE(testsupport::WaitUntil(served));  // once the idle ones have ended

  const std::string refused[] = {Head(1, kMaxPayloadBytes + 1), "HELLO, WORLD 123", Head(3, 2) + "xx"};
  for (const std::string& bytes : refused) {
    platform::SocketFd fd;
    ASSERT_EQ(platform::SocketStatus::Done, platform::LocalConnect(path, &fd));
    size_t sent = 0;
    platform::SocketSend(fd, bytes.data(), bytes.size(), &sent);
    EXPECT_EQ("", Drain(fd, 3000));
    platform::SocketClose(fd);
  }
  EXPECT_TRUE(served());
  EXPECT_EQ(2u, handler.Count());
}

// The kernel lets another user in only where the folders do; where they do, the peer check refuses it.
TEST_F(ServerTest, AnotherUserIsRefused) {
  testsupport::ScopedUser other;
  if (!other.Made()) GTEST_SKIP() << "a second user needs root to be made (useradd)";
  ASSERT_TRUE(server.Listen(path));
  auto attempt = [&] {
    return other.RunAs([&] {
      HandOverAnswer answer;
      return static_cast<int>(TryHandOver(path, EncodeMessage(0x9004, 0, 0), &answer));
    });
  };
  EXPECT_EQ(static_cast<int>(HandOverAttempt::NotListening), attempt());  // the owner-only folder
  ASSERT_EQ(0, chmod(dir.dir.c_str(), 0711));
  ASSERT_EQ(0, chmod(path.c_str(), 0777));
  EXPECT_EQ(static_cast<int>(HandOverAttempt::NoAnswer), attempt());  // in, and closed unread
  EXPECT_EQ(0u, handler.Count());
  HandOverAnswer answer;
  EXPECT_EQ(HandOverAttempt::Answered, TryHandOver(path, EncodeMessage(0x9004, 0, 0), &answer));
}

// A GUI loop of the test's own: posted calls wait until the test runs them.
class QueueToolkit final : public IToolkit {
 public:
  int QueryInterface(const Guid&, void** out, bool, void*) override {
    *out = nullptr;
    return kErrUnknownType;
  }
  int AddRef() override { return ++refs; }
  int Release() override { return --refs; }
  int Init(int32_t) override { return kOk; }
  int Run() override { return kOk; }
  int Shutdown() override { return kOk; }
  int Quit(int32_t) override { return kOk; }
  int Post(void (*call)(void*), void* arg) override {
    std::lock_guard<std::mutex> guard(lock);
    if (refuse) return kErrOutOfMemory;
    posted.push_back({call, arg});
    return kOk;
  }
  size_t Waiting() {
    std::lock_guard<std::mutex> guard(lock);
    return posted.size();
  }
  void RunPosted() {
    for (;;) {
      std::pair<void (*)(void*), void*> item;
      {
        std::lock_guard<std::mutex> guard(lock);
        if (posted.empty()) return;
        item = posted.front();
        posted.pop_front();
      }
      item.first(item.second);
    }
  }
  std::atomic<int> refs{0};
  std::mutex lock;
  bool refuse = false;
  std::deque<std::pair<void (*)(void*), void*>> posted;
};

std::atomic<int> g_ran{0};
HandOverAnswer CountingWork(const HandOverRequest& request) {
  ++g_ran;
  return HandOverAnswer{HandOverStatus::Handled, static_cast<int64_t>(request.message)};
}

TEST(GuiDispatch, RequestsWaitForTheLoopAndAreAnsweredClosingAfterIt) {
  g_ran = 0;
  QueueToolkit loop;
  GuiDispatch dispatch(&CountingWork);
  auto send = [&](uint32_t message) {
    return std::async(std::launch::async, [&dispatch, message] {
      HandOverRequest r;
      r.kind = HandOverKind::Message;
      r.message = message;
      return dispatch.Handle(r);
    });
  };
  // Before the loop runs a request waits; once it runs, each has a turn of its own.
  auto early = send(1);
  EXPECT_EQ(std::future_status::timeout, early.wait_for(std::chrono::milliseconds(50)));
  dispatch.Open(&loop);
  EXPECT_EQ(1, loop.refs.load());
  auto later = send(2);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return loop.Waiting() == 2; }));
  loop.RunPosted();
  EXPECT_EQ(1, testsupport::FinishOrAbort(early, "the early request").value);
  EXPECT_EQ(2, testsupport::FinishOrAbort(later, "the later request").value);

  // What still waits when the loop ends is answered Closing and never runs, even when its turn comes.
  auto stranded = send(3);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return loop.Waiting() == 1; }));
  dispatch.Close();
  EXPECT_EQ(0, loop.refs.load());
  EXPECT_EQ(HandOverStatus::Closing, testsupport::FinishOrAbort(stranded, "the stranded request").status);
  auto after = send(4);
  EXPECT_EQ(HandOverStatus::Closing, testsupport::FinishOrAbort(after, "a request after the loop").status);
  loop.RunPosted();
  EXPECT_EQ(2, g_ran.load());
}

TEST(GuiDispatch, ALoopThatTakesNoMoreDropsTheRequest) {
  QueueToolkit loop;
  loop.refuse = true;
  GuiDispatch dispatch(&CountingWork);
  dispatch.Open(&loop);
  HandOverRequest r;
  EXPECT_EQ(HandOverStatus::Dropped, dispatch.Handle(r).status);
}

}  // namespace
