// Servers that misbehave on purpose: floods that never let a socket operation wait (endless multi-line
// FTP replies, endless empty chunk lines, endless bytes before an asked start), header blocks dripped
// a line at a time, and multi-line replies that never end. Every read loop sees the abort event and
// its time budget on every pass, so each of them ends soon after either, however fast the peer sends.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>

#include "platform/Deadline.h"
#include "platform/Event.h"
#include "platform/Time.h"
#include "stream/FtpSession.h"
#include "stream/HttpRequest.h"
#include "stream/NetConnection.h"
#include "stream/tests/StreamTestSupport.h"
#include "testsupport/net/ScriptedServer.h"

using namespace streamtest;
using testsupport::ScriptedConnection;
using testsupport::ScriptedServer;

namespace {

// How soon an operation must answer once its abort is set or its budget has passed: the abort's own
// promise is about 150 ms, one 75 ms round and the sleep after it.
constexpr int64_t kAnswerWithinMs = 200;
constexpr int32_t kBudgetMs = 300;
// The floods end by themselves after this long, so a reader that never looks stops the test only
// this long.
constexpr uint32_t kFloodMs = 5000;

// Complete multi-line replies of a code no state acts on: each one is passed over, and the next comes.
const char kPassedOverReplies[] = "120-wait\r\n still waiting\r\n120 wait\r\n";

// A connection to the server, by the stream's own connection loop.
platform::SocketFd ConnectTo(const ScriptedServer& server) {
  platform::SocketFd fd = platform::kNoSocket;
  uint32_t local = 0;
  EXPECT_EQ(ConnectionLoop(ConnectTarget{"127.0.0.1", server.Port(), false}, NetCall{}, &fd, &local), 0);
  return fd;
}

ScriptedServer::Script Flood(std::string head, std::string unit) {
  return [head, unit](ScriptedConnection& c, int) {
    if (!head.empty()) c.Send(head);
    c.Flood(unit, kFloodMs);
  };
}

}  // namespace

// Each read loop on its own, over a connection to a flooding (or dripping) server: with no time limit
// the abort ends it, with a budget of 300 ms the budget does; either within 200 ms.
TEST(HostileServer, EveryReadLoopEndsAtTheAbortAndAtItsBudget) {
  struct Loop {
    const char* name;
    ScriptedServer::Script script;
    std::function<int(platform::SocketFd, NetBudget*)> read;
  };
  auto body = [](bool chunked, int64_t skip) {
    return [chunked, skip](platform::SocketFd fd, NetBudget* budget) {
      NetConnection c;
      c.socket = fd;
      c.body.Reset(chunked, skip);
      char buffer[4096];
      return c.ReadBody(buffer, sizeof buffer, kNetUnknownLength, budget);
    };
  };
  const Loop loops[] = {
      {"the FTP reply reader: endless replies it passes over", Flood("", kPassedOverReplies),
       [](platform::SocketFd fd, NetBudget* budget) {
         NetHeaderList headers;
         FtpSession session(fd, FtpTarget{}, &headers);
         return session.ReadReplies(NetCall{budget->Abort()}, budget, FtpGoal::kDataConnection);
       }},
      {"the chunked reader: endless empty chunk lines", Flood("", "\r\n"), body(true, 0)},
      {"the chunked reader: endless bytes before the asked start", Flood("", "x"), body(false, int64_t(1) << 50)},
      {"the header reader: a header line every 20 ms",
       [](ScriptedConnection& c, int) {
         c.Send("HTTP/1.1 200 OK\r\n");
         platform::Deadline end(kFloodMs);
         while (!end.Expired() && c.Send("X-Drip: 1\r\n")) platform::SleepMs(20);
       },
       [](platform::SocketFd fd, NetBudget* budget) {
         NetConnection c;
         c.socket = fd;
         http::ResponseHeaderParser parser;
         return ReadHeaderBlock(&c, &parser, budget);
       }},
  };
  for (const Loop& loop : loops) {
    SCOPED_TRACE(loop.name);
    ScriptedServer server(loop.script);
    {
      platform::SocketFd fd = ConnectTo(server);
      platform::Event abort(platform::EventReset::Manual);
      NetBudget budget(kNoTimeLimit, &abort);
      SetLater later(&abort, 100);
      EXPECT_EQ(loop.read(fd, &budget), Code(kStreamAborted));
      int64_t afterAbort = MsSince(later.SetAt());
      EXPECT_LT(afterAbort, kAnswerWithinMs);
      RecordProperty("ms_from_abort_to_answer", static_cast<int>(afterAbort));
      platform::SocketClose(fd);
    }
    {
      platform::SocketFd fd = ConnectTo(server);
      int64_t start = platform::PerformanceCounter();
      NetBudget budget(kBudgetMs, nullptr);
      EXPECT_EQ(loop.read(fd, &budget), Code(kStreamTimedOut));
      int64_t took = MsSince(start);
      EXPECT_GE(took, kBudgetMs);
      EXPECT_LT(took, kBudgetMs + kAnswerWithinMs);
      platform::SocketClose(fd);
    }
  }
}

// Through the stream: an Open whose server greets with endless replies answers entry 0 soon after the
// abort (a read of endless empty chunk lines: HttpScripted.AStalledOrFloodedRead...).
TEST(HostileServer, AnFtpOpenAnswersTheAbortWhileTheServerFloods) {
  ScriptedServer server(Flood("", kPassedOverReplies));
  Stream s;
  platform::Event abort(platform::EventReset::Manual);
  s->SetAbortEvent(&abort);
  SetLater later(&abort, 100);
  EXPECT_EQ(s->Open(server.Url("ftp", "f").c_str(), kNetRead, 0, kNetUnknownLength), Code(kStreamAborted));
  EXPECT_LT(MsSince(later.SetAt()), kAnswerWithinMs);
}

// While the data flows, a control connection that floods with replies keeps no Read from answering:
// each Read takes one look at it.
TEST(HostileServer, AFloodingControlConnectionHoldsNoRead) {
  ScriptedServer server([](ScriptedConnection& c, int) {
    platform::Ipv4Endpoint at;
    platform::SocketFd listener = ScriptedServer::Listen(platform::LoopbackAddress(), &at);
    auto reply = [&c](const std::string& line) { c.Send(line + "\r\n"); };
    reply("220 ready");
    for (const char* answer : {"331 password", "230 in", "250 here", "200 binary", "213 100000"}) {
      c.ReadUntil("\n");
      reply(answer);
    }
    c.ReadUntil("\n");  // PASV
    reply("227 Entering Passive Mode (127,0,0,1," + std::to_string(at.port >> 8) + "," +
          std::to_string(at.port & 0xFF) + ")");
    c.ReadUntil("\n");  // RETR
    platform::SocketFd data = ScriptedServer::AcceptOne(listener, 5000);
    reply("150 opening");
    std::string record;
    std::mutex lock;
    ScriptedConnection d(data, nullptr, &record, &lock);
    d.Send("some data");
    c.Flood(kPassedOverReplies, kFloodMs);
    platform::SocketClose(listener);
  });
  Stream s;
  platform::Event abort(platform::EventReset::Manual);
  s->SetAbortEvent(&abort);
  ASSERT_EQ(s->Open(server.Url("ftp", "f").c_str(), kNetRead, 0, kNetUnknownLength), 0);
  std::string got;
  char buffer[64];
  for (int i = 0; i < 200 && got.size() < 9; ++i) {
    int64_t start = platform::PerformanceCounter();
    int n = s->Read(buffer, sizeof buffer, NetWait::DontWait);
    EXPECT_LT(MsSince(start), kAnswerWithinMs);
    ASSERT_GE(n, 0);
    got.append(buffer, static_cast<size_t>(n));
    platform::SleepMs(5);
  }
  EXPECT_EQ(got, "some data");
  SetLater later(&abort, 100);
  EXPECT_EQ(s->Read(buffer, sizeof buffer, NetWait::Wait), Code(kStreamAborted));
  EXPECT_LT(MsSince(later.SetAt()), kAnswerWithinMs);
}

// A multi-line reply holds at most 1000 lines and 64 KB, as one line holds at most 64 KB: a greeting
// beyond either ends the negotiation with entry 23, one within both is a greeting.
TEST(HostileServer, AMultiLineReplyIsBoundedInLinesAndBytes) {
  struct Case {
    const char* name;
    int lines;  // continuation lines between the first and the last
    size_t lineBytes;
    bool endless;
    int expected;
  };
  const Case cases[] = {
      {"within both caps", kMaxFtpReplyLines - 2, 8, false, Code(kStreamFtpAnonymousDenied)},
      {"one line too many", kMaxFtpReplyLines - 1, 8, false, Code(kStreamFtpNegotiation)},
      {"beyond the bytes", 70, 1000, false, Code(kStreamFtpNegotiation)},
      {"endless", 0, 0, true, Code(kStreamFtpNegotiation)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ScriptedServer server([k](ScriptedConnection& c, int) {
      if (k.endless) {
        c.Flood("220-and more\r\n", kFloodMs);
        return;
      }
      std::string greeting = "220-first\r\n";
      for (int i = 0; i < k.lines; ++i) greeting += std::string(k.lineBytes - 2, 'x') + "\r\n";
      c.Send(greeting + "220 ready\r\n");
      c.ReadUntil("\n");  // USER
      c.Send("530 no\r\n");
      c.ReadToEnd(500);
    });
    Stream s;
    EXPECT_EQ(s->Open(server.Url("ftp", "f").c_str(), kNetRead, 0, kNetUnknownLength), k.expected);
    EXPECT_STREQ(s->GetResponseHeader("error-code"), k.expected == Code(kStreamFtpNegotiation) ? "220" : "530");
  }
}
