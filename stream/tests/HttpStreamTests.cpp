// HTTP and xcst streams against real servers on 127.0.0.1 (nginx, tinyproxy) and against scripted
// servers that answer with exact bytes: ranges, redirects and their rules, credentials, proxies,
// chunked bodies, streaming servers' status lines, dropped and stalled connections.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/Time.h"
#include "stream/tests/StreamTestSupport.h"
#include "testsupport/net/NginxServer.h"
#include "testsupport/net/ScriptedServer.h"
#include "testsupport/net/TinyproxyServer.h"

using namespace streamtest;
using testsupport::NginxServer;
using testsupport::ScriptedConnection;
using testsupport::ScriptedServer;
using testsupport::TinyproxyServer;

namespace {

// The literal expectations below follow from this size: the Content-Length text "100000" and the
// range that starts at 99999, the last byte. Change them together with it.
constexpr size_t kFileSize = 100000;

// One nginx for the suite, serving files/data.bin (a pattern of kFileSize bytes), files/small.bin and
// private/secret.txt.
class HttpStreamTest : public ::testing::Test {
 protected:
  // A failed Start leaves the files unwritten and data empty but keeps the server object, because
  // SetUp needs its Port() and Failure() to report the reason in each test.
  static void SetUpTestSuite() {
    server = new NginxServer;
    if (!server->Start()) return;
    data = Pattern(kFileSize);
    testsupport::WriteFileBytes(server->FilesDir() + "/data.bin", data);
    testsupport::WriteFileBytes(server->FilesDir() + "/small.bin", "small file\n");
    testsupport::WriteFileBytes(server->WebRoot() + "/private/secret.txt", "the secret\n");
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a server that
  // did not start.
  void SetUp() override { ASSERT_TRUE(server->Port() != 0) << server->Failure(); }

  // Opens url for reading and returns all that could be read. *ended receives Open's code if the
  // open fails and otherwise the code that ended the reading, so an empty result means little
  // until *ended is checked.
  static std::string Body(const std::string& url, int* ended, int64_t start = 0, int64_t length = kNetUnknownLength) {
    Stream s;
    int rc = s->Open(url.c_str(), kNetRead, start, length);
    if (rc != 0) {
      *ended = rc;
      return std::string();
    }
    return ReadAll(s.s, ended);
  }

  static NginxServer* server;
  // The expected content of data.bin, filled once for the suite. Tests take substrings of it and
  // must not change it, since the file on disk was written from the same bytes.
  static std::string data;
};
NginxServer* HttpStreamTest::server = nullptr;
std::string HttpStreamTest::data;

// The response to one request, by a scripted server: the request's header block is read first.
ScriptedServer::Script Answer(std::string response) {
  // The response is captured by value because the script runs after Answer has returned. The
  // connection index is ignored, so every connection gets the same answer.
  return [response](ScriptedConnection& c, int) {
    c.ReadUntil("\r\n\r\n");
    c.Send(response);
  };
}

// Records each progress call in two parallel vectors: states[i] and texts[i] belong to the same
// call. The text is copied into a std::string, so the pointer has to be valid only during the
// callback.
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

TEST_F(HttpStreamTest, AWholeFileReadsAsItIsStored) {
  Stream s;
  ASSERT_EQ(s->Open(server->Url("files/data.bin").c_str(), kNetRead, 0, kNetUnknownLength), 0);
  EXPECT_EQ(s->GetContentLength(), static_cast<int64_t>(kFileSize));
  // Compared for equality rather than masked, so an extra flag, such as writable, would fail here.
  EXPECT_EQ(s->GetFlags(), kNetKindHttp | kNetFlagOpen | kNetFlagReadable);
  // The parts of the status line are looked up like headers: "respondant" is the protocol, "code"
  // the status and "message" the reason. Names match in any letter case, hence "CODE" here and
  // "code" elsewhere.
  EXPECT_STREQ(s->GetResponseHeader("respondant"), "HTTP/1.1");
  EXPECT_STREQ(s->GetResponseHeader("CODE"), "200");
  EXPECT_STREQ(s->GetResponseHeader("Content-Length"), "100000");
  // A header that did not come reads as an empty string, not as null.
  EXPECT_STREQ(s->GetResponseHeader("no-such-header"), "");
  EXPECT_EQ(s->GetLocalAddress(), platform::LoopbackAddress());
  EXPECT_STREQ(s->GetUrl(), server->Url("files/data.bin").c_str());
  int ended = 0;
  EXPECT_EQ(ReadAll(s.s, &ended), data);
  EXPECT_EQ(ended, Code(kStreamEnded));
  EXPECT_EQ(s->GetTransferred(), static_cast<int64_t>(kFileSize));
  EXPECT_EQ(s->GetRemaining(), 0);
  EXPECT_EQ(s->GetFlags() & kNetFlagOpen, 0u);  // the end closed it
  // The closed state is answered before the buffer matters, so a null pointer will do here.
  EXPECT_EQ(s->Read(nullptr, 1, NetWait::Wait), Code(kStreamClosed));
}

// Seek then read = the bytes at that offset, for a table of ranges.
TEST_F(HttpStreamTest, RangesReturnExactlyTheBytesAsked) {
  struct Case {
    int64_t start, length;
  };
  // The cases reach both edges of the file: {0, 1} is the first byte and {99999,
  // kNetUnknownLength} the last one. {0, 5000} and {0, 1} start at zero and still have to go out
  // as ranges, because their length is bounded.
  const Case cases[] = {{1000, kNetUnknownLength}, {0, 1}, {0, 5000}, {99999, kNetUnknownLength}, {12345, 678}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " +" << c.length);
    Stream s;
    ASSERT_EQ(s->Open(server->Url("files/data.bin").c_str(), kNetRead, c.start, c.length), 0);
    // A negative length stands for "to the end of the file": start 1000 gives 100000 - 1000 =
    // 99000 bytes, while {12345, 678} gives 678.
    size_t expectedLength = c.length < 0 ? kFileSize - static_cast<size_t>(c.start) : static_cast<size_t>(c.length);
    EXPECT_EQ(s->GetContentLength(), static_cast<int64_t>(expectedLength));
    // The status proves that the server cut the range. A 200 whose leading bytes were passed over
    // on this side could deliver the same data for an open-ended case.
    EXPECT_STREQ(s->GetResponseHeader("code"), "206");
    int ended = 0;
    EXPECT_EQ(ReadAll(s.s, &ended, 777), data.substr(static_cast<size_t>(c.start), expectedLength));
    EXPECT_EQ(ended, Code(kStreamEnded));
  }
}

TEST_F(HttpStreamTest, AMissingFileIsEntry19) {
  Stream s;
  EXPECT_EQ(s->Open(server->Url("files/none.bin").c_str(), kNetRead, 0, kNetUnknownLength),
            Code(kStreamHttpNoSuchFile));
  // A failed Open keeps the response headers readable, although the stream is no longer open and
  // its socket is gone.
  EXPECT_STREQ(s->GetResponseHeader("code"), "404");
  EXPECT_EQ(s->GetFlags() & kNetFlagOpen, 0u);
  EXPECT_EQ(s->GetSocket(), platform::kNoSocket);
}

TEST_F(HttpStreamTest, RedirectsAreFollowedWithAReferer) {
  Stream s;
  Progress progress;
  // The callback has to be in place before Open, because all the states checked below are expected
  // from within that call.
  s->SetProgressCallback(&progress);
  ASSERT_EQ(s->Open(server->Url("redirect/files/small.bin").c_str(), kNetRead, 0, kNetUnknownLength), 0);
  // After a redirect, GetUrl names the place that finally answered, while the Referer in the
  // request headers names the one that redirected.
  EXPECT_STREQ(s->GetUrl(), server->Url("files/small.bin").c_str());
  EXPECT_STREQ(s->GetRequestHeaders()->Find("Referer"), server->Url("redirect/files/small.bin").c_str());
  int ended = 0;
  EXPECT_EQ(ReadAll(s.s, &ended), "small file\n");

  // Two full rounds: each request goes through resolving, connecting, connected, sending and
  // waiting. The first round ends in redirected, the second in retrieving, which makes twelve
  // states. The whole vector is compared, so a missing, repeated or reordered state fails.
  std::vector<int32_t> expected = {kNetStateResolving, kNetStateConnecting, kNetStateConnected, kNetStateSending,
                                   kNetStateWaiting,   kNetStateRedirected, kNetStateResolving, kNetStateConnecting,
                                   kNetStateConnected, kNetStateSending,    kNetStateWaiting,   kNetStateRetrieving};
  EXPECT_EQ(progress.states, expected);
  // Each state passes the text of the phase it begins.
  std::vector<std::string> texts = {"resolving host address", "connecting to host",   "preparing request",
                                    "sending request",        "waiting for response", "redirected"};
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(progress.texts[i], texts[i]);
  EXPECT_EQ(progress.texts.back(), "retrieving file");
}

// State 13 comes with the connection made and the request not yet built: a
// header the callback sets then, from the connection's own local port, is
// in the request that goes out.
TEST_F(HttpStreamTest, HeadersSetWhenConnectedGoIntoTheRequest) {
  class PortHeader : public INetStreamProgress {
   public:
    // Acts on the connected state only: the local port does not exist before the connection is
    // made, and after this state the request is already being sent.
    void OnProgress(int32_t state, const char*, INetStream* stream) override {
      if (state != kNetStateConnected) return;
      platform::Ipv4Endpoint local;
      // An ASSERT inside the callback returns from the callback, not from the test. The port then
      // stays empty, and the check after Open stops the test.
      ASSERT_TRUE(platform::SocketLocalEndpoint(stream->GetSocket(), &local));
      port = std::to_string(local.port);
      stream->GetRequestHeaders()->Set("x-local-port", port.c_str());
    }
    std::string port;
  } progress;
  ScriptedServer scripted(Answer("HTTP/1.0 200 OK\r\n\r\nok"));
  Stream s;
  s->SetProgressCallback(&progress);
  ASSERT_EQ(s->Open(scripted.Url("http", "a").c_str(), kNetRead, 0, kNetUnknownLength), 0);
  ASSERT_FALSE(progress.port.empty());
  // The line breaks on both sides pin the complete header line, so a port that merely begins with
  // the same digits does not match.
  EXPECT_NE(scripted.Received(0).find("\r\nx-local-port: " + progress.port + "\r\n"), std::string::npos)
      << scripted.Received(0);
}

TEST_F(HttpStreamTest, RedirectRules) {
  struct Case {
    const char* path;
    int expected;
    const char* location;  // where a redirect that is not followed leads (left in the response headers)
    int redirects;         // followed
  };
  // A redirect that is not followed makes Open return the kStreamRedirected code. For "loop" this
  // means six requests and five redirected states, as the sixth answer is no longer followed.
  // "to-xcst" shows that a change of scheme alone does not prevent following.
  const Case cases[] = {
      {"loop", Code(kStreamRedirected), "/loop", 5},     // five followed, the sixth answers
      {"to-raw", Code(kStreamRedirected), "raw://", 0},  // a raw connection is never the target of a redirect
      {"to-ftp", Code(kStreamRedirected), "ftp://", 0},
      {"to-xcst", 0, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Stream s;
    Progress progress;
    s->SetProgressCallback(&progress);
    EXPECT_EQ(s->Open(server->Url(c.path).c_str(), kNetRead, 0, kNetUnknownLength), c.expected);
    if (c.location) {
      // The last response's headers survive the failed Open, so the caller can still learn where
      // the redirect led.
      EXPECT_NE(std::string(s->GetResponseHeader("location")).find(c.location), std::string::npos);
    } else {
      int ended = 0;
      EXPECT_EQ(ReadAll(s.s, &ended), "small file\n");
    }
    int redirects = 0;
    // The comparison adds 1 for each redirected state and 0 for any other, which counts the
    // redirects that were followed.
    for (int32_t state : progress.states) redirects += state == kNetStateRedirected;
    EXPECT_EQ(redirects, c.redirects);
  }
}

TEST_F(HttpStreamTest, CredentialsGoToTheirHostOnly) {
  // The credentials travel as user information in the URL, before the "@". server->Url() builds
  // the same address without them, which gives the counterpart for the refused request.
  std::string withUser = "http://" + std::string(testsupport::kHttpUser) + ":" + testsupport::kHttpPassword +
                         "@127.0.0.1:" + std::to_string(server->Port()) + "/";
  int ended = 0;
  EXPECT_EQ(Body(withUser + "private/secret.txt", &ended), "the secret\n");
  // Open fails here, so Body returns an empty string and ended holds Open's error code rather than
  // the end of a read.
  EXPECT_EQ(Body(server->Url("private/secret.txt"), &ended), "");
  EXPECT_EQ(ended, Code(kStreamHttpError));  // 401 without them
  // A redirect on the same host keeps them.
  EXPECT_EQ(Body(withUser + "redirect/private/secret.txt", &ended), "the secret\n");

  // A redirect to another host drops them, and the caller's own Authorization header too; the
  // Referer shows no user information.
  std::string otherHost = "http://localhost:" + std::to_string(server->Port()) + "/echo";
  {
    Stream s;
    ASSERT_EQ(s->Open((withUser + "to-other-host").c_str(), kNetRead, 0, kNetUnknownLength), 0);
    EXPECT_STREQ(s->GetUrl(), otherHost.c_str());
    std::string echo = ReadAll(s.s, &ended);
    // The echo location returns the request headers it received in square brackets, so an empty
    // pair means that the header was not sent.
    EXPECT_NE(echo.find("authorization=[]"), std::string::npos) << echo;
    EXPECT_NE(echo.find("referer=[" + server->Url("to-other-host") + "]"), std::string::npos) << echo;
  }
  // The same caller-set header is tried twice: on the URL that redirects to the other host, where
  // it must be gone on arrival, and on the echo location itself, where it must arrive.
  for (const std::string& url : {server->Url("to-other-host"), server->Url("echo")}) {
    SCOPED_TRACE(url);
    Stream s;
    s->GetRequestHeaders()->Set("Authorization", "Basic c2VjcmV0");
    ASSERT_EQ(s->Open(url.c_str(), kNetRead, 0, kNetUnknownLength), 0);
    std::string echo = ReadAll(s.s, &ended);
    // Asked directly, the caller's header does go.
    bool direct = url == server->Url("echo");
    EXPECT_EQ(echo.find("authorization=[Basic c2VjcmV0]") != std::string::npos, direct) << echo;
  }
}

TEST_F(HttpStreamTest, NoFromHeaderAndTheRangeOfAProbe) {
  int ended = 0;
  // Start 0 and length 1 ask for the first byte alone. The last position in a Range header is
  // inclusive, so it is start + length - 1 = 0, which gives bytes=0-0.
  std::string echo = Body(server->Url("echo"), &ended, 0, 1);
  // The echo location ignores ranges (it answers 200 to anything): the request is what counts.
  EXPECT_NE(echo.find("from=[]"), std::string::npos) << echo;
  EXPECT_NE(echo.find("range=[bytes=0-0]"), std::string::npos) << echo;
}

TEST_F(HttpStreamTest, XcstIsHttpOnItsOwnPort) {
  int ended = 0;
  // The port is written out in the URL, so the request goes to the test's nginx and not to the
  // port the scheme would use by default.
  std::string xcst = "xcst://127.0.0.1:" + std::to_string(server->Port()) + "/files/small.bin";
  EXPECT_EQ(Body(xcst, &ended), "small file\n");
  EXPECT_EQ(ended, Code(kStreamEnded));
}

TEST_F(HttpStreamTest, APutUploadsTheBody) {
  std::string body = Pattern(20000);
  Stream s;
  // For writing, the length argument is the size of the body to come. It is announced to the
  // server, and the writes below are counted against it.
  ASSERT_EQ(s->Open(server->Url("upload/put.bin").c_str(), kNetWrite, 0, static_cast<int64_t>(body.size())), 0);
  EXPECT_EQ(s->GetFlags(), kNetKindHttp | kNetFlagOpen | kNetFlagWritable);
  // A stream opened for writing refuses a read because of its kind, before it looks at the null
  // buffer.
  EXPECT_EQ(s->Read(nullptr, 1, NetWait::Wait), Code(kStreamWrongKind));
  size_t done = 0;
  // Write may take fewer bytes than offered, so the loop advances by what it returns. The 20000
  // bytes need at least four calls of up to 5000. The fatal check on n stops the loop on an error
  // or on 0, where it would otherwise never end.
  while (done < body.size()) {
    int n =
        s->Write(body.data() + done, static_cast<int32_t>(std::min<size_t>(5000, body.size() - done)), NetWait::Wait);
    ASSERT_GT(n, 0);
    done += static_cast<size_t>(n);
  }
  EXPECT_EQ(s->GetRemaining(), 0);
  EXPECT_EQ(s->Write("x", 1, NetWait::Wait), 0);  // nothing beyond the announced length
  // The server has the file once it has read the body; it answers then.
  for (int i = 0; i < 200 && testsupport::ReadFileBytes(server->WebRoot() + "/upload/put.bin") != body; ++i)
    platform::SleepMs(10);
  // The polling above gives up after about two seconds without failing. This comparison is what
  // reports an upload that did not arrive complete.
  EXPECT_EQ(testsupport::ReadFileBytes(server->WebRoot() + "/upload/put.bin"), body);
  EXPECT_EQ(s->Close(), 0);
}

TEST_F(HttpStreamTest, ThroughAProxyWithAndWithoutCredentials) {
  TinyproxyServer proxy;
  ASSERT_TRUE(proxy.Start("proxyuser", "proxypass")) << proxy.Failure();
  int ended = 0;
  {
    Stream s;
    ProxySettings settings{proxy.Address().c_str(), "proxyuser", "proxypass"};
    s->SetProxy(&settings);
    // Starts at 1000 so that the range, too, has to pass through the proxy unchanged: the result
    // must be the file without its first 1000 bytes.
    ASSERT_EQ(s->Open(server->Url("files/data.bin").c_str(), kNetRead, 1000, kNetUnknownLength), 0);
    EXPECT_EQ(ReadAll(s.s, &ended), data.substr(1000));
  }
  {
    // A fetch given no proxy of its own goes through the stream's: the proxy's refusal without
    // credentials reaches it, and with them the file arrives.
    testsupport::ScopedTempDir dir;
    Stream s;
    ProxySettings refused{proxy.Address().c_str(), "", ""};
    s->SetProxy(&refused);
    TFile file;
    ASSERT_TRUE(file.Open((dir / "fetched.bin").c_str(), kFileModeWrite | kFileModeCreateAlways));
    // FetchToFile has one return value for both outcomes: an error code, as here, or the number of
    // bytes fetched, as in the second call.
    EXPECT_EQ(s->FetchToFile(server->Url("files/data.bin").c_str(), &file, nullptr, nullptr, nullptr, nullptr),
              Code(kStreamHttpError));
    ProxySettings allowed{proxy.Address().c_str(), "proxyuser", "proxypass"};
    // New settings replace the earlier ones on the same stream, so the refusal leaves nothing
    // behind that would hinder the next fetch.
    s->SetProxy(&allowed);
    // Opened again with create-always, so the second fetch begins with an empty file and the final
    // comparison covers its bytes alone.
    ASSERT_TRUE(file.Open((dir / "fetched.bin").c_str(), kFileModeWrite | kFileModeCreateAlways));
    EXPECT_EQ(s->FetchToFile(server->Url("files/data.bin").c_str(), &file, nullptr, nullptr, nullptr, nullptr),
              static_cast<int64_t>(data.size()));
    file.Close();
    EXPECT_EQ(testsupport::ReadFileBytes(dir / "fetched.bin"), data);
  }
  {
    Stream s;
    ProxySettings settings{proxy.Address().c_str(), "", ""};
    s->SetProxy(&settings);
    EXPECT_EQ(s->Open(server->Url("files/small.bin").c_str(), kNetRead, 0, kNetUnknownLength), Code(kStreamHttpError));
    // The proxy's own status reaches the caller: 407 asks for proxy credentials, while a 401 would
    // have come from the web server. Open reports both with the same general HTTP error, so only
    // the header tells them apart.
    EXPECT_STREQ(s->GetResponseHeader("code"), "407");
    s->SetProxy(nullptr);  // straight to the server again
    // The stream can be opened again after a failed Open, without a new object.
    EXPECT_EQ(s->Open(server->Url("files/small.bin").c_str(), kNetRead, 0, kNetUnknownLength), 0);
  }
  {
    Stream s;
    // The spaces around the host must not change the kind of failure: the answer is still that the
    // proxy could not be reached, not that its address or the URL is invalid.
    ProxySettings settings{" 127.0.0.1 :1", "", ""};
    s->SetProxy(&settings);
    EXPECT_EQ(s->Open(server->Url("files/small.bin").c_str(), kNetRead, 0, kNetUnknownLength),
              Code(kStreamProxyConnectFailed));
  }
}

// Scripted servers -------------------------------------------------------------

// Where the body begins and where it ends, as the response frames it: a 200 to a ranged request is the
// whole resource, read from its first byte and passed over to the start; a 206 must begin at the start
// and is as long as its Content-Range says; a chunked body is framed by its chunks alone, and a size
// line that says no size ends nothing; Content-Length headers that disagree frame nothing.
TEST(HttpScripted, TheBodyIsFramedAsTheResponseSays) {
  const std::string data = Pattern(5000);
  // Frames bytes as chunks of the given sizes and closes with the zero chunk. Bytes beyond the sum
  // of the sizes are left out: chunks(data, {10}) sends the first ten only.
  auto chunks = [](const std::string& bytes, std::vector<size_t> sizes) {
    std::string body;
    size_t at = 0;
    for (size_t size : sizes) {
      char line[32];
      // Chunk sizes are hexadecimal without a prefix, so a size of 28 is sent as "1c".
      std::snprintf(line, sizeof line, "%zx\r\n", size);
      body += line + bytes.substr(at, size) + "\r\n";
      at += size;
    }
    return body + "0\r\n\r\n";
  };
  // contentLength, body and ended are compared only if open is ok; in the refused cases they are
  // fillers.
  struct Case {
    const char* name;
    int64_t start;
    std::string response;
    int open;  // Open's answer
    int64_t contentLength;
    std::string body;
    int ended;
    bool closes = false;  // the server ends the connection after the response (else it holds it open)
  };
  const int ok = 0, ended = Code(kStreamEnded), refused = Code(kStreamHttpError);
  // Ends after one header line, not after the header block. Each case adds either further headers
  // or the empty line that closes the block. The same holds for partial.
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n";
  const std::string partial = "HTTP/1.1 206 Partial Content\r\n";
  // With start 1000, a 200 of 5000 bytes leaves 4000. Across chunks of 4, 8 and 28 bytes, start 10
  // passes over the first chunk and 6 bytes of the second, leaving 2 + 28 = 30. A range of
  // 1000-1099 holds 1099 - 1000 + 1 = 100 bytes, whatever Content-Length says. A bad chunk size
  // lets Open succeed, as the headers are in order, and shows up only in the read.
  const Case cases[] = {
      {"200 to a ranged request", 1000, "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + data, ok, 4000,
       data.substr(1000), ended},
      {"200 of unknown length to a ranged request", 1000, "HTTP/1.0 200 OK\r\n\r\n" + data, ok, kNetUnknownLength,
       data.substr(1000), ended, true},
      {"200 chunked to a ranged request, passed over across chunks", 10,
       chunked + "\r\n" + chunks(data.substr(0, 40), {4, 8, 28}), ok, kNetUnknownLength, data.substr(10, 30), ended},
      {"200 shorter than the start", 1000, "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n" + data.substr(0, 500), ok,
       0, "", ended},
      {"206 from another offset", 1000,
       partial + "Content-Range: bytes 0-99/5000\r\nContent-Length: 100\r\n\r\n" + data.substr(0, 100), refused, 0, "",
       0},
      {"206 whose range cannot be read", 1000, partial + "Content-Range: 1000-1099\r\n\r\n" + data.substr(1000, 100),
       refused, 0, "", 0},
      {"206 of the asked start", 1000,
       partial + "Content-Range: bytes 1000-1099/*\r\nContent-Length: 100\r\n\r\n" + data.substr(1000, 100), ok, 100,
       data.substr(1000, 100), ended},
      {"206: the length is the range's", 1000,
       partial + "Content-Range: bytes 1000-1099/5000\r\nContent-Length: 4000\r\n\r\n" + data.substr(1000, 100), ok,
       100, data.substr(1000, 100), ended},
      {"a Content-Length beside chunked coding is ignored", 0,
       chunked + "Content-Length: 3\r\n\r\n" + chunks(data, {10}), ok, kNetUnknownLength, data.substr(0, 10), ended},
      {"Content-Length headers that disagree", 0,
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 50\r\n\r\n" + data.substr(0, 50), refused, 0, "", 0},
      {"Content-Length headers that agree", 0,
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\ncontent-length:  5\r\n\r\n" + data.substr(0, 5), ok, 5,
       data.substr(0, 5), ended},
      {"chunk size -10", 0, chunked + "\r\n-10\r\n" + data.substr(0, 16) + "\r\n0\r\n\r\n", ok, kNetUnknownLength, "",
       refused},
      {"chunk size XX1000", 0, chunked + "\r\nXX1000\r\n" + data.substr(0, 16) + "\r\n0\r\n\r\n", ok, kNetUnknownLength,
       "", refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A connection held open shows that the framing alone ends the body.
    ScriptedServer server([&](ScriptedConnection& conn, int) {
      conn.ReadUntil("\r\n\r\n");
      conn.Send(c.response);
      // Only the case with neither length nor chunks closes the connection, because there its end
      // is the sole mark of the body's end.
      if (!c.closes) conn.Stall(3000);
    });
    Stream s;
    ASSERT_EQ(s->Open(server.Url("http", "f").c_str(), kNetRead, c.start, kNetUnknownLength), c.open);
    if (c.start > 0) {
      // An unknown length leaves the range open at the end, as in "bytes=1000-". The same value is
      // repeated in Requested-range on the very next line.
      std::string range = "Range: bytes=" + std::to_string(c.start) +
                          "-\r\nRequested-range: bytes=" + std::to_string(c.start) + "-\r\n";
      EXPECT_NE(server.Received(0).find(range), std::string::npos) << server.Received(0);
    }
    if (c.open != ok) continue;
    EXPECT_EQ(s->GetContentLength(), c.contentLength);
    int end = 0;
    EXPECT_EQ(ReadAll(s.s, &end, 333), c.body);
    EXPECT_EQ(end, c.ended);
  }
}

// A Location without a scheme is resolved against the URL of the request, and followed as any other:
// on the same host the credentials go along, and the Referer names the request without them.
TEST(HttpScripted, RelativeLocationsAreResolvedAgainstTheRequest) {
  struct Case {
    std::string location;
    std::string requested;  // the request line of the redirected request, up to the protocol
  };
  // The port is left out because the server picks it only when it starts, after the table is
  // built. The word PORT in a location is replaced by the script.
  const std::string authority = "127.0.0.1:";
  // The request's path is /dir/sub/file.mp3?x=1. A plain name replaces the last segment, and
  // "?y=2" keeps the path and replaces the query. "./../../../root.mp3" climbs two levels to the
  // root, where the third ".." has nothing left to remove. "//" keeps only the scheme.
  std::vector<Case> cases = {
      {"/top/other.mp3", "GET /top/other.mp3 "}, {"next.mp3", "GET /dir/sub/next.mp3 "},
      {"../up.mp3?y=2", "GET /dir/up.mp3?y=2 "}, {"?y=2", "GET /dir/sub/file.mp3?y=2 "},
      {"./../../../root.mp3", "GET /root.mp3 "}, {"//" + authority + "PORT/net.mp3", "GET /net.mp3 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    ScriptedServer server([&](ScriptedConnection& conn, int index) {
      conn.ReadUntil("\r\n\r\n");
      std::string location = c.location;
      size_t port = location.find("PORT");
      // Uses the connection's own local port, which is the port the server listens on, so the
      // redirect leads back to this server.
      if (port != std::string::npos) location.replace(port, 4, std::to_string(conn.Local().port));
      // index counts the connections: the first is redirected, and any later one gets the two-byte
      // body.
      conn.Send(index == 0 ? "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\n\r\n"
                           : "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    const std::string port = std::to_string(server.Port());
    const std::string url = "http://me:pw@" + authority + port + "/dir/sub/file.mp3?x=1";
    Stream s;
    ASSERT_EQ(s->Open(url.c_str(), kNetRead, 0, kNetUnknownLength), 0);
    int ended = 0;
    EXPECT_EQ(ReadAll(s.s, &ended), "ok");
    std::string request = server.Received(1);
    // rfind with position 0 can match only at the start, so this is a prefix test on the request
    // line and the Host header directly after it.
    EXPECT_EQ(request.rfind(c.requested + "HTTP/1.1\r\nHost: 127.0.0.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nReferer: http://" + authority + port + "/dir/sub/file.mp3?x=1\r\n"), std::string::npos)
        << request;
    EXPECT_NE(request.find("\r\nAuthorization: Basic bWU6cHc=\r\n"), std::string::npos) << request;
    // Cuts the path out of the expected request line by dropping "GET " in front and one space
    // behind: "GET /net.mp3 " has 13 characters, and the 8 from position 4 are "/net.mp3". The
    // final URL shows no credentials, although they were sent.
    EXPECT_EQ(std::string(s->GetUrl()), "http://" + authority + port + c.requested.substr(4, c.requested.size() - 5));
  }
}

TEST(HttpScripted, TheRequestAsSent) {
  // This 206 has no Content-Range, and Open accepts it although a range was asked for. Only one
  // that names another start or cannot be read is refused.
  ScriptedServer server(Answer("HTTP/1.1 206 Partial\r\nContent-Length: 0\r\n\r\n"));
  Stream s;
  s->SetProtocolVersion("HTTP/1.0");
  s->GetRequestHeaders()->Set("Icy-MetaData", "1");
  std::string url = "http://me:pw@127.0.0.1:" + std::to_string(server.Port()) + "/dir/f.mp3";
  // Start 10 and length 20 end at byte 10 + 20 - 1 = 29, hence bytes=10-29 below.
  ASSERT_EQ(s->Open(url.c_str(), kNetRead, 10, 20), 0);
  std::string host = "127.0.0.1";
  // The complete request is compared, including the order: Host, Location, the caller's headers,
  // the two range headers, Authorization. Any header added to or moved within a request has to be
  // reflected here. Location repeats the URL with its port but without the credentials.
  EXPECT_EQ(server.Received(0), "GET /dir/f.mp3 HTTP/1.0\r\nHost: " + host + "\r\nLocation: http://" + host + ":" +
                                    std::to_string(server.Port()) +
                                    "/dir/f.mp3\r\nIcy-MetaData: 1\r\nRange: bytes=10-29\r\nRequested-range: "
                                    "bytes=10-29\r\nAuthorization: Basic bWU6cHc=\r\n\r\n");
}

TEST(HttpScripted, ChunkedBodiesAndStreamingStatusLines) {
  struct Case {
    const char* name;
    std::string response;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
  };
  // The second case ends its lines with LF alone, ignores the extension after "3;" and reads "0a"
  // as ten bytes, so the body has 3 + 10 = 13. In the third, blanks around a header value are
  // removed and a value directly after the colon is accepted.
  const Case cases[] = {
      {"one chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n",
       {{"respondant", "HTTP/1.1"}, {"code", "200"}, {"message", "OK"}, {"Transfer-Encoding", "chunked"}},
       "abcd"},
      {"chunks with extensions, LF only",
       "HTTP/1.1 200 OK\nTransfer-encoding: CHUNKED\n\n3;x=y\nabc\n0a\n0123456789\n0\n\n",
       {{"transfer-encoding", "CHUNKED"}},
       "abc0123456789"},
      {"streaming server",
       "ICY 200 OK\r\nicy-genre:   Jazz \t\r\nicy-name:Radio\r\n\r\nmp3 bytes",
       {{"respondant", "ICY"}, {"code", "200"}, {"message", "OK"}, {"icy-genre", "Jazz"}, {"icy-name", "Radio"}},
       "mp3 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server([&](ScriptedConnection& conn, int) {
      conn.ReadUntil("\r\n\r\n");
      conn.Send(c.response);
      // The streaming answer has neither a length nor chunks, so closing the connection is what
      // ends its body normally.
      conn.Close();
    });
    Stream s;
    ASSERT_EQ(s->Open(server.Url("http", "").c_str(), kNetRead, 0, kNetUnknownLength), 0);
    for (const auto& h : c.headers) EXPECT_STREQ(s->GetResponseHeader(h.first.c_str()), h.second.c_str()) << h.first;
    int ended = 0;
    EXPECT_EQ(ReadAll(s.s, &ended, 5), c.body);
    EXPECT_EQ(ended, Code(kStreamEnded));
  }
}

TEST(HttpScripted, ResponsesThatAreNotServed) {
  // Filled beyond 70000 bytes and never given the empty line that would end the header block.
  // Without a cap, the close that follows would be reported as a dropped connection; the HTTP
  // error shows that the cap applied first.
  std::string huge = "HTTP/1.1 200 OK\r\n";
  while (huge.size() < 70000) huge += "X-Filler: 0123456789012345678901234567890123456789\r\n";
  struct Case {
    const char* name;
    std::string response;
    StreamErrorIndex expected;
  };
  // Status 400 shares its entry with 404. A control character in Location passes as a header and
  // fails as a URL, whereas a bare CR already spoils the header block and gives the HTTP error.
  const Case cases[] = {
      {"no status", "\r\n\r\n", kStreamHttpError},
      {"server error", "HTTP/1.1 500 Oops\r\n\r\n", kStreamHttpError},
      {"bad request", "HTTP/1.1 400 Bad\r\n\r\n", kStreamHttpNoSuchFile},
      {"redirect without location", "HTTP/1.1 302 Found\r\n\r\n", kStreamHttpError},
      {"redirect to a URL with a control character", "HTTP/1.1 302 Found\r\nLocation: http://h/a\x01b\r\n\r\n",
       kStreamInvalidUrl},
      {"redirect to a URL with a bare CR", "HTTP/1.1 302 Found\r\nLocation: http://h/a\rb\r\n\r\n", kStreamHttpError},
      {"header lines ended by a bare CR", "HTTP/1.1 200 OK\rContent-Length: 5\r\rhello\n", kStreamHttpError},
      {"header block beyond its cap", huge, kStreamHttpError},
      {"closed inside the header block", "HTTP/1.1 200 OK\r\nContent-", kStreamDropped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server([&](ScriptedConnection& conn, int) {
      conn.ReadUntil("\r\n\r\n");
      conn.Send(c.response);
      conn.Close();
    });
    Stream s;
    EXPECT_EQ(s->Open(server.Url("http", "").c_str(), kNetRead, 0, kNetUnknownLength), Code(c.expected));
    // Whichever way the response fails, Open must not leave the connection behind.
    EXPECT_EQ(s->GetSocket(), platform::kNoSocket);
  }
}

TEST(HttpScripted, ABodyCutShortIsEntry16AndAnOpenEndedOneEndsNormally) {
  struct Case {
    const char* name;
    std::string response;
    StreamErrorIndex expected;
  };
  // "only this" is 9 bytes: short of the 100 announced, and short of the chunk size 10, which is
  // hexadecimal for 16. Without a length, the same close is a normal end. The run of sevens never
  // ends its size line, so it is malformed, not merely cut off.
  const Case cases[] = {
      {"announced length", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this", kStreamDropped},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nonly this", kStreamDropped},
      {"no length", "HTTP/1.0 200 OK\r\n\r\nonly this", kStreamEnded},
      {"malformed chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(5000, '7'),
       kStreamHttpError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server([&](ScriptedConnection& conn, int) {
      conn.ReadUntil("\r\n\r\n");
      conn.Send(c.response);
      conn.Close();
    });
    Stream s;
    ASSERT_EQ(s->Open(server.Url("http", "").c_str(), kNetRead, 0, kNetUnknownLength), 0);
    int ended = 0;
    std::string body = ReadAll(s.s, &ended);
    EXPECT_EQ(ended, Code(c.expected));
    // Bytes that arrived before the cut are still delivered, and only then does the read report
    // the loss. The malformed case has no valid body to compare.
    if (c.expected != kStreamHttpError) {
      EXPECT_EQ(body, "only this");
    }
  }
}

// A read ends soon after the abort whether the server has stopped sending or floods the connection
// with empty chunk lines, which never let a receive wait; a read that may not wait answers at once.
TEST(HttpScripted, AStalledOrFloodedReadEndsWithEntry0SoonAfterTheAbort) {
  struct Case {
    const char* name;
    std::string response;  // five data bytes, "first"
    std::string flood;     // "" to stall
  };
  const Case cases[] = {
      {"stalled", "ICY 200 OK\r\n\r\nfirst", ""},
      {"flooded", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nfirst\r\n", "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server([&c](ScriptedConnection& conn, int) {
      conn.ReadUntil("\r\n\r\n");
      conn.Send(c.response);
      if (c.flood.empty())
        conn.Stall(10000);
      else
        conn.Flood(c.flood, 10000);
    });
    Stream s;
    // A manual-reset event stays set once it is signalled, so the abort cannot be missed by a wait
    // that begins after it.
    platform::Event abort(platform::EventReset::Manual);
    s->SetAbortEvent(&abort);
    ASSERT_EQ(s->Open(server.Url("http", "").c_str(), kNetRead, 0, kNetUnknownLength), 0);
    char buffer[4096];
    // Returns with the five bytes that are there instead of waiting to fill the 4096-byte buffer.
    EXPECT_EQ(s->Read(buffer, sizeof buffer, NetWait::Wait), 5);
    for (int i = 0; i < 3; ++i) {
      int64_t start = platform::PerformanceCounter();
      // Zero means "nothing now" and leaves the stream open. In the flooded case bytes do keep
      // arriving, but none are body data, and the call must still not stay to work through them.
      EXPECT_EQ(s->Read(buffer, sizeof buffer, NetWait::DontWait), 0);  // no data now
      EXPECT_LT(MsSince(start), 150);
    }
    // Has to be started before the next read, which blocks this thread until the abort comes.
    SetLater later(&abort, 200);
    EXPECT_EQ(s->Read(buffer, sizeof buffer, NetWait::Wait), Code(kStreamAborted));
    // Measured from the moment the event was really set, so a late timer does not count against
    // the read.
    int64_t afterAbort = MsSince(later.SetAt());
    EXPECT_LT(afterAbort, 150);
    // The case name is part of the key, because a property recorded twice under one key keeps only
    // the last value.
    RecordProperty(std::string("ms_from_abort_to_return_") + c.name, static_cast<int>(afterAbort));
    EXPECT_EQ(s->GetFlags() & kNetFlagOpen, 0u);
  }
}

TEST(HttpScripted, AStalledOpenEndsWithEntry0) {
  ScriptedServer server([](ScriptedConnection& conn, int) {
    conn.ReadUntil("\r\n\r\n");
    // The request is read but never answered, so Open is waiting for the response headers when the
    // abort arrives. The stall of ten seconds is far longer than the permitted 150 ms, so its end
    // cannot be mistaken for the abort.
    conn.Stall(10000);
  });
  Stream s;
  platform::Event abort(platform::EventReset::Manual);
  s->SetAbortEvent(&abort);
  SetLater later(&abort, 100);
  EXPECT_EQ(s->Open(server.Url("http", "").c_str(), kNetRead, 0, kNetUnknownLength), Code(kStreamAborted));
  EXPECT_LT(MsSince(later.SetAt()), 150);
}

TEST(HttpScripted, APutOfUnknownLengthAnnouncesNoLength) {
  ScriptedServer server([](ScriptedConnection& conn, int) { conn.ReadToEnd(2000); });
  Stream s;
  ASSERT_EQ(s->Open(server.Url("http", "up").c_str(), kNetWrite, 0, kNetUnknownLength), 0);
  EXPECT_EQ(s->Write("body", 4, NetWait::Wait), 4);
  EXPECT_EQ(s->Close(), 0);
  // Close may return before the server's thread has taken in the body, so this waits for it, for
  // about two seconds at most.
  for (int i = 0; i < 200 && server.Received(0).find("body") == std::string::npos; ++i) platform::SleepMs(10);
  std::string request = server.Received(0);
  EXPECT_EQ(request.find("Content-length"), std::string::npos) << request;
  EXPECT_NE(request.find("PUT /up HTTP/1.1\r\n"), std::string::npos);
  // The body follows the empty line directly, with no chunk size in front: the end of the
  // connection is what marks its end.
  EXPECT_NE(request.find("\r\n\r\nbody"), std::string::npos);
}

TEST(HttpScripted, AnFtpUrlThroughAProxyNamesItsCredentialsInTheRequestLine) {
  ScriptedServer proxy(Answer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
  Stream s;
  ProxySettings settings{("127.0.0.1:" + std::to_string(proxy.Port())).c_str(), "pu", "pp"};
  s->SetProxy(&settings);
  // The host need not exist: the request goes to the scripted proxy, which answers by itself. The
  // connection therefore speaks HTTP, and the stream reports the HTTP kind for an ftp URL.
  ASSERT_EQ(s->Open("ftp://fu:fp@files.example/dir/a.mp3", kNetRead, 0, kNetUnknownLength), 0);
  EXPECT_EQ(s->GetFlags() & kNetKindMask, kNetKindHttp);
  std::string request = proxy.Received(0);
  // The proxy gets the absolute URL with the port written out: 21 is added although the caller's
  // URL names none.
  EXPECT_EQ(request.rfind("GET ftp://fu:fp@files.example:21/dir/a.mp3 HTTP/1.1\r\nHost: files.example\r\n", 0), 0u)
      << request;
  EXPECT_NE(request.find("Proxy-Authorization: Basic cHU6cHA=\r\n"), std::string::npos);
  // The leading line break matters: without it the search would also find the end of
  // "Proxy-Authorization:", which is meant to be there.
  EXPECT_EQ(request.find("\r\nAuthorization:"), std::string::npos);
}

// Nothing of a URL that could add a line to the request leaves the machine: the Open is refused
// before it connects.
TEST(HttpScripted, AUrlThatWouldInjectHeadersIsRefusedUnsent) {
  ScriptedServer server(Answer("HTTP/1.1 200 OK\r\n\r\n"));
  std::string base = server.Url("http", "");
  // CR LF could start a new header line and a space could end the URL early in the request line. A
  // lone LF and a tab are refused in the same way.
  for (const std::string& url : {base + "a\r\nX-Injected: 1", base + "a b", base + "a\nb", base + "a\tb"}) {
    SCOPED_TRACE(url);
    Stream s;
    EXPECT_EQ(s->Open(url.c_str(), kNetRead, 0, kNetUnknownLength), Code(kStreamInvalidUrl));
  }
  // Leaves a connection made by mistake time to reach the server's count before it is compared
  // with zero.
  platform::SleepMs(50);
  EXPECT_EQ(server.Connections(), 0);
}

TEST(HttpScripted, AnAtSignInThePathKeepsTheHost) {
  ScriptedServer server(Answer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
  Stream s;
  // The "@" comes after the first slash and so belongs to the path. Taken as the end of user
  // information, it would turn elsewhere.example into the host and the real address into
  // credentials.
  std::string url = server.Url("http", "x@elsewhere.example/y");
  ASSERT_EQ(s->Open(url.c_str(), kNetRead, 0, kNetUnknownLength), 0);
  std::string request = server.Received(0);
  EXPECT_EQ(request.rfind("GET /x@elsewhere.example/y HTTP/1.1\r\nHost: 127.0.0.1\r\n", 0), 0u) << request;
  // Nothing in front of the "@" may be sent as credentials either.
  EXPECT_EQ(request.find("Authorization"), std::string::npos);
}
