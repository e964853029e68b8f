// FTP streams against a real server on 127.0.0.1 (pyftpdlib) and against scripted servers that speak
// exact replies: log-in, sizes, REST, passive and active data connections and whose they are, the
// rule that resends on replies of the 400s, uploads, and the end of a transfer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Deadline.h"
#include "platform/Event.h"
#include "platform/Thread.h"
#include "platform/Time.h"
#include "stream/FtpSession.h"
#include "stream/tests/StreamTestSupport.h"
#include "testsupport/net/FtpServer.h"
#include "testsupport/net/ScriptedServer.h"

using namespace streamtest;
using testsupport::FtpServer;
using testsupport::ScriptedConnection;
using testsupport::ScriptedServer;

namespace {

constexpr size_t kFileSize = 60000;

class FtpStreamTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new FtpServer;
    if (!server->Start()) return;
    data = Pattern(kFileSize);
    std::filesystem::create_directories(server->Root() + "/music");
    testsupport::WriteFileBytes(server->Root() + "/music/data.bin", data);
    testsupport::WriteFileBytes(server->Root() + "/top.txt", "at the top\n");
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override { ASSERT_NE(server->Port(), 0) << server->Failure(); }

  static std::string UserUrl(const char* user, const std::string& path) {
    return "ftp://" + std::string(user) + ":" + testsupport::kFtpPassword +
           "@127.0.0.1:" + std::to_string(server->Port()) + "/" + path;
  }

  static FtpServer* server;
  static std::string data;
};
FtpServer* FtpStreamTest::server = nullptr;
std::string FtpStreamTest::data;

class Progress : public INetStreamProgress {
 public:
  void OnProgress(int32_t state, const char* text, INetStream*) override {
    states.push_back(state);
    texts.push_back(text);
  }
  std::vector<int32_t> states;
  std::vector<std::string> texts;
};

std::string Line(ScriptedConnection& c) { return c.ReadUntil("\n"); }
void Reply(ScriptedConnection& c, const std::string& line) { c.Send(line + "\r\n"); }

// The log-in and the commands before the data connection, for a file name without a directory, with
// the server's answer to TYPE I.
void Greet(ScriptedConnection& c, const std::string& typeReply = "200 binary") {
  Reply(c, "220 scripted");
  Line(c);  // USER
  Reply(c, "331 password");
  Line(c);  // PASS
  Reply(c, "230 in");
  Line(c);  // CWD
  Reply(c, "250 here");
  Line(c);  // TYPE I
  Reply(c, typeReply);
}

// "227 ... (h1,h2,h3,h4,p1,p2)" for a listener, naming the given address instead of its own.
std::string PassiveAnswer(const platform::Ipv4Endpoint& at, const char* namedAddress) {
  return "227 Entering Passive Mode (" + std::string(namedAddress) + "," + std::to_string(at.port >> 8) + "," +
         std::to_string(at.port & 0xFF) + ")";
}

// The data connection of a passive transfer: the client connects to listener; the bytes go out and
// the transfer is reported complete.
void SendPassiveData(ScriptedConnection& c, platform::SocketFd listener, const std::string& bytes) {
  platform::SocketFd data = ScriptedServer::AcceptOne(listener, 5000);
  Reply(c, "150 opening");
  std::string record;
  std::mutex lock;
  {
    ScriptedConnection d(data, nullptr, &record, &lock);
    d.Send(bytes);
  }
  Reply(c, "226 done");
}

}  // namespace

TEST_F(FtpStreamTest, RetrievesAWholeFileAnonymously) {
  Stream s;
  Progress progress;
  s->SetProgressCallback(&progress);
  ASSERT_EQ(s->Open(server->Url("music/data.bin").c_str(), kNetRead, 0, kNetUnknownLength), 0);
  EXPECT_EQ(s->GetFlags(), kNetKindFtp | kNetFlagOpen | kNetFlagReadable);
  EXPECT_EQ(s->GetContentLength(), static_cast<int64_t>(kFileSize));
  int ended = 0;
  EXPECT_EQ(ReadAll(s.s, &ended), data);
  EXPECT_EQ(ended, Code(kStreamEnded));
  std::vector<int32_t> expected = {kNetStateResolving,   kNetStateConnecting,  kNetStateWaiting,   kNetStateLoggingIn,
                                   kNetStateFindingFile, kNetStateNegotiating, kNetStateRetrieving};
  EXPECT_EQ(progress.states, expected);
  // Each state passes the text of the phase it begins.
  std::vector<std::string> texts = {
      "resolving host address", "connecting to host",          "waiting for response", "logging in",
      "finding requested file", "negotiating data connection", "retrieving file"};
  EXPECT_EQ(progress.texts, texts);
  std::string log = server->Log();
  EXPECT_NE(log.find("USER 'anonymous' logged in"), std::string::npos) << log;
}

TEST_F(FtpStreamTest, RestartsAtAnOffset) {
  struct Case {
    int64_t start, length;
  };
  for (const Case& c : {Case{5000, kNetUnknownLength}, Case{5000, 1000}, Case{0, 10}, Case{59999, kNetUnknownLength}}) {
    SCOPED_TRACE(testing::Message() << c.start << " +" << c.length);
    Stream s;
    ASSERT_EQ(s->Open(server->Url("music/data.bin").c_str(), kNetRead, c.start, c.length), 0);
    size_t expectedLength = c.length < 0 ? kFileSize - static_cast<size_t>(c.start) : static_cast<size_t>(c.length);
    EXPECT_EQ(s->GetContentLength(), static_cast<int64_t>(expectedLength));
    int ended = 0;
    EXPECT_EQ(ReadAll(s.s, &ended, 999), data.substr(static_cast<size_t>(c.start), expectedLength));
    EXPECT_EQ(ended, Code(kStreamEnded));
  }
}

TEST_F(FtpStreamTest, ActiveModeWhenPassiveIsRefused) {
  Stream s;
  ASSERT_EQ(s->Open(UserUrl(testsupport::kFtpActiveUser, "music/data.bin").c_str(), kNetRead, 5000, kNetUnknownLength),
            0);
  int ended = 0;
  EXPECT_EQ(ReadAll(s.s, &ended), data.substr(5000));
  EXPECT_EQ(ended, Code(kStreamEnded));
  std::string log = server->Log();
  EXPECT_NE(log.find("PORT"), std::string::npos) << log;
}

TEST_F(FtpStreamTest, LogInFailuresAndMissingFiles) {
  struct Case {
    std::string url;
    StreamErrorIndex expected;
    const char* code;  // the failing reply's, in the response headers
  };
  const Case cases[] = {
      {"ftp://zimbrel:wrong@127.0.0.1:" + std::to_string(server->Port()) + "/top.txt", kStreamFtpAnonymousDenied,
       "530"},
      {server->Url("nowhere/file.bin"), kStreamFtpNoSuchFile, "550"},
      // The size is asked before the file: its refusal is a failed negotiation.
      {server->Url("music/none.bin"), kStreamFtpNegotiation, "550"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Stream s;
    EXPECT_EQ(s->Open(c.url.c_str(), kNetRead, 0, kNetUnknownLength), Code(c.expected));
    EXPECT_STREQ(s->GetResponseHeader("error-code"), c.code);
    EXPECT_STRNE(s->GetResponseHeader("error-string"), "");
    EXPECT_EQ(s->GetSocket(), platform::kNoSocket);
  }
}

// A stream opened again after a failed HTTP open reads the file alone: what the refused response
// left in the stream's buffer is no part of the next connection.
TEST_F(FtpStreamTest, AFailedHttpOpenLeavesNothingForTheNextOpen) {
  ScriptedServer web([](ScriptedConnection& c, int) {
    c.ReadUntil("\r\n\r\n");
    c.Send("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found");
  });
  Stream s;
  ASSERT_EQ(s->Open(web.Url("http", "a").c_str(), kNetRead, 0, kNetUnknownLength), Code(kStreamHttpNoSuchFile));
  ASSERT_EQ(s->Open(server->Url("top.txt").c_str(), kNetRead, 0, kNetUnknownLength), 0);
  int ended = 0;
  EXPECT_EQ(ReadAll(s.s, &ended), "at the top\n");
}

TEST_F(FtpStreamTest, UploadsWithAndWithoutALength) {
  std::string body = Pattern(30000);
  for (int64_t length : {static_cast<int64_t>(body.size()), kNetUnknownLength}) {
    SCOPED_TRACE(length);
    std::string name = "up" + std::to_string(length) + ".bin";
    Stream s;
    ASSERT_EQ(s->Open(UserUrl(testsupport::kFtpUser, name).c_str(), kNetWrite, 0, length), 0);
    EXPECT_EQ(s->GetFlags(), kNetKindFtp | kNetFlagOpen | kNetFlagWritable);
    for (size_t done = 0; done < body.size();) {
      int n =
          s->Write(body.data() + done, static_cast<int32_t>(std::min<size_t>(7000, body.size() - done)), NetWait::Wait);
      ASSERT_GT(n, 0);
      done += static_cast<size_t>(n);
    }
    EXPECT_EQ(s->Close(), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(server->Root() + "/" + name), body);
  }
  std::string log = server->Log();
  EXPECT_NE(log.find("ALLO"), std::string::npos) << log;
}

// Scripted servers -------------------------------------------------------------

// A bare file name logs in anonymously with the default password, stays in "." and fetches the size
// first; a multi-line greeting is one reply; the data connection goes to the control connection's
// peer whatever address the PASV answer names.
TEST(FtpScripted, TheDialogueOfABareFileName) {
  ScriptedServer server([](ScriptedConnection& c, int) {
    platform::Ipv4Endpoint at;
    platform::SocketFd listener = ScriptedServer::Listen(platform::LoopbackAddress(), &at);
    Reply(c, "220-Welcome");
    Reply(c, "   a text line of the greeting");
    Reply(c, "220-still the greeting");
    Reply(c, "220 ready");
    Line(c);  // USER
    Reply(c, "331 password");
    Line(c);  // PASS
    Reply(c, "230 in");
    Line(c);  // CWD
    Reply(c, "250 here");
    Line(c);  // TYPE
    Reply(c, "200 binary");
    Line(c);  // SIZE
    Reply(c, "213 9");
    Line(c);  // PASV
    Reply(c, PassiveAnswer(at, "10,1,2,3"));
    Line(c);  // RETR
    SendPassiveData(c, listener, "nine byte");
    c.ReadToEnd(2000);  // ABOR, QUIT
    platform::SocketClose(listener);
  });
  Stream s;
  ASSERT_EQ(s->Open(server.Url("ftp", "song.mp3").c_str(), kNetRead, 0, kNetUnknownLength), 0);
  EXPECT_EQ(s->GetContentLength(), 9);
  int ended = 0;
  EXPECT_EQ(ReadAll(s.s, &ended), "nine byte");
  EXPECT_EQ(ended, Code(kStreamEnded));
  for (int i = 0; i < 200 && server.Received(0).find("QUIT") == std::string::npos; ++i) platform::SleepMs(10);
  std::string dialogue = server.Received(0);
  const std::string negotiation =
      "USER anonymous\r\nPASS Guest42@\r\nCWD .\r\nTYPE I\r\nSIZE song.mp3\r\nPASV\r\nRETR song.mp3\r\n";
  EXPECT_EQ(dialogue.substr(0, negotiation.size()), negotiation);
  // The rest: ABOR once if the transfer's end was heard before the data ran out, then QUIT.
  std::string rest = dialogue.substr(std::min(negotiation.size(), dialogue.size()));
  EXPECT_TRUE(rest == "QUIT\r\n" || rest == "ABOR\r\nQUIT\r\n") << rest;
}

TEST(FtpScripted, RepliesOfThe400sResendAtMostFourTimes) {
  for (int transient : {1, 4, 5}) {
    SCOPED_TRACE(transient);
    ScriptedServer server([transient](ScriptedConnection& c, int) {
      Reply(c, "220 ready");
      Line(c);  // USER
      for (int i = 0; i < transient; ++i) {
        Reply(c, "421 busy, try again");
        Line(c);  // USER again
      }
      Reply(c, "530 no");
      c.ReadToEnd(500);
    });
    Stream s;
    int rc = s->Open(server.Url("ftp", "f").c_str(), kNetRead, 0, kNetUnknownLength);
    // Up to four resends reach the final refusal; a fifth reply of the 400s ends the log-in itself.
    EXPECT_EQ(rc, Code(transient <= 4 ? kStreamFtpAnonymousDenied : kStreamFtpNegotiation));
    EXPECT_STREQ(s->GetResponseHeader("error-code"), transient <= 4 ? "530" : "421");
  }
}

// Offsets and sizes are 64-bit: beyond 4 GB they go out and come back whole.
TEST(FtpScripted, ARefusedRestIsEntry8AndTheSizeLessTheStartIsTheLength) {
  struct Case {
    const char* restReply;
    const char* size;
    int64_t start;
    int expected;
    int64_t contentLength;
  };
  const Case cases[] = {
      {"500 no restarts", "123456", 5000, Code(kStreamCannotSeek), 0},
      {"350 restarting", "123456", 5000, 0, 123456 - 5000},
      {"350 restarting", "6000000000", 5000000000LL, 0, 1000000000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.restReply << " " << k.start);
    ScriptedServer server([k](ScriptedConnection& c, int) {
      platform::Ipv4Endpoint at;
      platform::SocketFd listener = ScriptedServer::Listen(platform::LoopbackAddress(), &at);
      Greet(c);
      Line(c);  // SIZE
      Reply(c, std::string("213 ") + k.size);
      Line(c);  // PASV
      Reply(c, PassiveAnswer(at, "127,0,0,1"));
      Line(c);  // REST
      Reply(c, k.restReply);
      if (k.expected == 0) {
        Line(c);  // RETR
        SendPassiveData(c, listener, "tail");
      }
      c.ReadToEnd(500);
      platform::SocketClose(listener);
    });
    Stream s;
    ASSERT_EQ(s->Open(server.Url("ftp", "f").c_str(), kNetRead, k.start, kNetUnknownLength), k.expected);
    if (k.expected != 0) continue;
    EXPECT_EQ(s->GetContentLength(), k.contentLength);
    EXPECT_NE(server.Received(0).find("REST " + std::to_string(k.start) + "\r\n"), std::string::npos);
  }
}

// A server that refuses binary type for a store ends the open (the file would go out in another type),
// and the failed open leaves no control connection behind.
TEST(FtpScripted, ARefusedBinaryTypeEndsAStoreAndClosesTheControlConnection) {
  std::atomic<int> closed{-1};  // -1 the script still runs; 1 the client closed; 0 it did not
  ScriptedServer server([&closed](ScriptedConnection& c, int) {
    Greet(c, "502 binary type not implemented");
    platform::Deadline wait(3000);
    c.ReadToEnd(3000);
    closed = wait.Expired() ? 0 : 1;
  });
  Stream s;
  EXPECT_EQ(s->Open(server.Url("ftp", "up.bin").c_str(), kNetWrite, 0, kNetUnknownLength), Code(kStreamFtpNegotiation));
  EXPECT_STREQ(s->GetResponseHeader("error-code"), "502");
  for (int i = 0; i < 400 && closed < 0; ++i) platform::SleepMs(10);
  EXPECT_EQ(closed, 1);
}

// PASV declined with 202: the client listens (from port 4096 on) and says PORT; of the connections
// that come, one from another address is closed unheard and the server's own carries the data.
TEST(FtpScripted, PassiveRefusedFallsBackToPortAndRefusesForeignConnections) {
  std::atomic<bool> foreignClosed{false};
  std::atomic<uint16_t> port{0};
  ScriptedServer server([&](ScriptedConnection& c, int) {
    Greet(c);
    Line(c);  // SIZE
    Reply(c, "502 no size");
    Line(c);  // PASV
    Reply(c, "202 passive mode not offered");
    std::string command = Line(c);
    int h1, h2, h3, h4, p1, p2;
    if (std::sscanf(command.c_str(), "PORT %d,%d,%d,%d,%d,%d", &h1, &h2, &h3, &h4, &p1, &p2) != 6) return;
    port = static_cast<uint16_t>(p1 * 256 + p2);
    platform::Ipv4Endpoint to{platform::AddressFromBytes(static_cast<uint8_t>(h1), static_cast<uint8_t>(h2),
                                                         static_cast<uint8_t>(h3), static_cast<uint8_t>(h4)),
                              port.load()};
    Reply(c, "200 port ok");
    Line(c);  // RETR
    Reply(c, "150 opening");
    platform::SocketFd foreign = ScriptedServer::ConnectFrom(platform::AddressFromBytes(127, 0, 0, 2), to);
    platform::SocketFd own = ScriptedServer::ConnectFrom(platform::LoopbackAddress(), to);
    std::string foreignRecord, ownRecord;
    std::mutex lock;
    {
      ScriptedConnection f(foreign, nullptr, &foreignRecord, &lock);
      // Closed by the client before anything is sent: the end of data comes, long before the wait ends.
      platform::Deadline wait(3000);
      foreignClosed = foreign != platform::kNoSocket && f.ReadToEnd(3000).empty() && !wait.Expired();
    }
    {
      ScriptedConnection o(own, nullptr, &ownRecord, &lock);
      o.Send("active data");
    }
    Reply(c, "226 done");
    c.ReadToEnd(1000);
  });
  Stream s;
  ASSERT_EQ(s->Open(server.Url("ftp", "f").c_str(), kNetRead, 0, kNetUnknownLength), 0);
  int ended = 0;
  EXPECT_EQ(ReadAll(s.s, &ended), "active data");
  EXPECT_EQ(ended, Code(kStreamEnded));
  s->Close();
  EXPECT_GE(port, 4096);
  EXPECT_LE(port, 0x3FFF);
  EXPECT_TRUE(foreignClosed);
}

// In active mode the data connection is awaited only once the server has said it opens one: a refused
// transfer command is the answer, not a wait for a connection that never comes.
TEST(FtpScripted, ATransferRefusedInActiveModeIsAnsweredAtOnce) {
  ScriptedServer server([](ScriptedConnection& c, int) {
    Greet(c);
    Line(c);  // SIZE
    Reply(c, "213 9");
    Line(c);  // PASV
    Reply(c, "202 passive mode not offered");
    Line(c);  // PORT
    Reply(c, "200 port ok");
    Line(c);  // RETR
    Reply(c, "550 no such file");
    c.ReadToEnd(3000);
  });
  // Should the client wait for a connection all the same, the abort ends that wait instead of the test.
  struct Guard {
    static unsigned Main(void* self) {
      auto* g = static_cast<Guard*>(self);
      if (!g->done.Wait(5000)) g->abort.Set();
      return 0;
    }
    platform::Event abort{platform::EventReset::Manual};
    platform::Event done{platform::EventReset::Manual};
  } guard;
  auto thread = platform::Thread::Start(&Guard::Main, &guard);
  Stream s;
  s->SetAbortEvent(&guard.abort);
  EXPECT_EQ(s->Open(server.Url("ftp", "f").c_str(), kNetRead, 0, kNetUnknownLength), Code(kStreamFtpNoSuchFile));
  EXPECT_STREQ(s->GetResponseHeader("error-code"), "550");
  guard.done.Set();
  thread->Join();
}

TEST(FtpScripted, AFullDiskDuringAStoreIsEntry27) {
  ScriptedServer server([](ScriptedConnection& c, int) {
    platform::Ipv4Endpoint at;
    platform::SocketFd listener = ScriptedServer::Listen(platform::LoopbackAddress(), &at);
    Greet(c);
    Line(c);  // PASV
    Reply(c, PassiveAnswer(at, "127,0,0,1"));
    Line(c);  // STOR
    platform::SocketFd data = ScriptedServer::AcceptOne(listener, 5000);
    Reply(c, "150 go ahead");
    platform::SleepMs(100);
    Reply(c, "552 quota exceeded");
    c.ReadToEnd(1000);
    platform::SocketClose(data);
    platform::SocketClose(listener);
  });
  Stream s;
  ASSERT_EQ(s->Open(server.Url("ftp", "up.bin").c_str(), kNetWrite, 0, kNetUnknownLength), 0);
  int rc = 0;
  for (int i = 0; i < 100 && rc >= 0; ++i) {
    rc = s->Write("some bytes", 10, NetWait::Wait);
    platform::SleepMs(5);
  }
  EXPECT_EQ(rc, Code(kStreamFtpStorageFull));
  EXPECT_STREQ(s->GetResponseHeader("error-code"), "552");
  EXPECT_EQ(s->GetFlags() & kNetFlagOpen, 0u);
}

// Reply text that never ends its line is held only up to its cap.
TEST(FtpScripted, AReplyBeyondItsCapEndsTheNegotiation) {
  ScriptedServer server([](ScriptedConnection& c, int) {
    c.Send("220 " + std::string(70000, 'x'));
    c.ReadToEnd(3000);
  });
  Stream s;
  EXPECT_EQ(s->Open(server.Url("ftp", "f").c_str(), kNetRead, 0, kNetUnknownLength), Code(kStreamFtpNegotiation));
}

TEST(FtpSessionText, ReplyLinesPassiveAnswersAndPaths) {
  struct Line {
    const char* text;
    FtpReplyLine::Kind kind;
    int code;
    const char* rest;
  };
  const Line lines[] = {
      {"220 ready", FtpReplyLine::kFinal, 220, "ready"},
      {"  \t331   password please", FtpReplyLine::kFinal, 331, "password please"},
      {"220-first line", FtpReplyLine::kOpensMultiline, 220, ""},
      {"213", FtpReplyLine::kFinal, 213, ""},
      {"hello", FtpReplyLine::kNoCode, 0, "hello"},
      {"", FtpReplyLine::kNoCode, 0, ""},
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(l.text);
    FtpReplyLine reply = ParseFtpReplyLine(l.text, static_cast<int>(std::strlen(l.text)));
    EXPECT_EQ(reply.kind, l.kind);
    EXPECT_EQ(reply.code, l.code);
    if (l.kind != FtpReplyLine::kOpensMultiline) {
      EXPECT_EQ(S(reply.text), l.rest);
    }
  }

  struct Pasv {
    const char* text;
    bool ok;
    uint8_t numbers[6];
  };
  const Pasv answers[] = {
      {"Entering Passive Mode (127,0,0,1,16,1)", true, {127, 0, 0, 1, 16, 1}},
      {"ok ( 10, 1,2 ,3,255,0 ).", true, {10, 1, 2, 3, 255, 0}},
      {"(1,2,3,4,5)", false, {}},
      {"(1,2,3,4,5,256)", false, {}},
      {"(1,2,3,4,5,6,7)", false, {}},
      {"1,2,3,4,5,6", false, {}},
      {"(1,2,3,4,5,6", false, {}},
  };
  for (const Pasv& p : answers) {
    SCOPED_TRACE(p.text);
    uint8_t numbers[6] = {};
    ASSERT_EQ(ParsePasvText(p.text, numbers), p.ok);
    if (p.ok) {
      EXPECT_EQ(std::vector<uint8_t>(numbers, numbers + 6), std::vector<uint8_t>(p.numbers, p.numbers + 6));
    }
  }

  struct Split {
    const char* path;
    const char* directory;
    const char* file;
  };
  const Split splits[] = {
      {"song.mp3", ".", "song.mp3"}, {"a/b/song.mp3", "a/b", "song.mp3"},
      {"/song.mp3", "", "song.mp3"}, {"a\\b.mp3", "a", "b.mp3"},
      {"dir/", "dir", ""},
  };
  for (const Split& sp : splits) {
    SCOPED_TRACE(sp.path);
    TString<char> directory, file;
    SplitFtpPath(sp.path, &directory, &file);
    EXPECT_EQ(S(directory), sp.directory);
    EXPECT_EQ(S(file), sp.file);
  }
}
