// The stream object as clients reach it: created by class ID through the framework, its "Stream"
// error set, the checks every Read, Write and Close make, raw and telnet connections, and FetchToFile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/IErrorStrings.h"
#include "framework/foundation/QorClient.h"
#include "platform/Event.h"
#include "platform/Time.h"
#include "stream/tests/StreamTestSupport.h"
#include "testsupport/TestSupport.h"
#include "testsupport/net/NginxServer.h"
#include "testsupport/net/ScriptedServer.h"

using namespace streamtest;
using testsupport::ScriptedConnection;
using testsupport::ScriptedServer;

namespace {

// The stream library's object, made through the framework as the URL reader makes it.
struct FrameworkStream {
  // The member initializer has already made s null when this body runs, so a creation that hands
  // out nothing leaves s null. The result code is kept in rc instead of being checked here,
  // because a constructor cannot use ASSERT; each test that relies on the object looks at rc or
  // uses s directly.
  FrameworkStream() {
    rc = QorClient::CreateInstance(CLSID_TcpIpStreamer, IID_NetStream, reinterpret_cast<void**>(&s), nullptr);
  }
  ~FrameworkStream() {
    // The fixture holds the one reference that CreateInstance gave it, so a test must not release
    // s itself.
    if (s) s->Release();
  }
  int rc;
  INetStream* s = nullptr;
};

// The result code is dropped, so the caller checks the pointer for null. The caller also owns the
// reference and has to call Release when it is done.
IErrorStrings* Errors() {
  IErrorStrings* errors = nullptr;
  QorClient::CreateInstance(CLSID_QorLibrary, IID_ErrorStrings, reinterpret_cast<void**>(&errors), nullptr);
  return errors;
}

// Records what the fetch reports. Each entry in calls is a running total and not an increment, so
// the last entry is the amount fetched; length keeps only the value of the latest call.
class Fetched : public INetFetchProgress {
 public:
  void OnBytes(int64_t bytesSoFar, int64_t contentLength) override {
    calls.push_back(bytesSoFar);
    length = contentLength;
  }
  std::vector<int64_t> calls;
  int64_t length = 0;
};

}  // namespace

TEST(NetStream, IsMadeByClassIdAndAnswersNoInterface) {
  FrameworkStream made;
  ASSERT_EQ(made.rc, 0);
  // Starts as a non-null address on purpose: only then does the null found afterwards show that
  // the refused query cleared the output.
  void* face = &made;
  EXPECT_EQ(made.s->QueryInterface(IID_NetStream, &face, true, nullptr), kErrUnknownType);
  EXPECT_EQ(face, nullptr);
  EXPECT_GT(std::string(made.s->GetLocalHostName()).size(), 0u);
  EXPECT_EQ(made.s->GetPeerAddress(), 0u);
  EXPECT_EQ(made.s->GetRecordedText20(), nullptr);
  EXPECT_EQ(made.s->GetRecordedText22(), nullptr);
  made.s->SetUserValue(-7);
  EXPECT_EQ(made.s->GetUserValue(), -7);

  // The class exists but is asked for an interface it does not offer. The creation has to fail
  // without handing out an object, which is why nothing is released here.
  INetStream* other = nullptr;
  EXPECT_EQ(QorClient::CreateInstance(CLSID_TcpIpStreamer, IID_ErrorStrings, reinterpret_cast<void**>(&other), nullptr),
            kErrUnknownType);
  EXPECT_EQ(other, nullptr);
}

// Clients recognise the library's codes by set name and position.
TEST(NetStream, TheStreamSetHoldsEveryTextAtItsPosition) {
  FrameworkStream made;  // registered by every stream as it is made
  IErrorStrings* errors = Errors();
  ASSERT_NE(errors, nullptr);
  ErrorSet* set = errors->FindSet(kStreamErrorSetName);
  ASSERT_NE(set, nullptr);
  // An ASSERT and not an EXPECT, since the lines below index the entries up to this count.
  ASSERT_EQ(set->entries.Count(), kStreamErrorCount);
  EXPECT_STREQ(set->entries[kStreamEnded]->text, "end of stream reached");
  EXPECT_STREQ(set->entries[kStreamClosed]->text, "connection is already closed");
  EXPECT_STREQ(set->entries[kStreamLibraryMissing]->text, "unable to load the Stream Library DLL file");
  for (int i = 0; i < kStreamErrorCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(set->entries[i]->text, StreamErrorText(static_cast<StreamErrorIndex>(i)));
    // Codes run downwards from the base of the set: with a base of -500, the entry at position 3
    // would have the code -503. Inserting an entry in the middle would therefore shift the code of
    // every later one.
    EXPECT_EQ(set->entries[i]->code, set->base - i);
    EXPECT_TRUE(ErrorCodeIs(errors, set->base - i, i, "Stream"));
  }
  // The code the stream answers for a closed stream is the entry clients look for.
  EXPECT_TRUE(ErrorCodeIs(errors, made.s->Close(), kStreamClosed, "Stream"));
  // Gives back the reference that Errors() handed over.
  errors->Release();
}

TEST(NetStream, ReadWriteAndCloseCheckTheirStream) {
  Stream s;
  char buffer[8];
  // No connection has been opened yet, so all three calls answer the closed code, and the
  // uninitialised buffer is never looked at.
  EXPECT_EQ(s->Read(buffer, 1, NetWait::Wait), Code(kStreamClosed));
  EXPECT_EQ(s->Write(buffer, 1, NetWait::Wait), Code(kStreamClosed));
  EXPECT_EQ(s->Close(), Code(kStreamClosed));

  // The script sends nothing and only reads until the connection ends. The stream stays open
  // during the checks below, and none of their results can come from data that arrived.
  ScriptedServer server([](ScriptedConnection& c, int) { c.ReadToEnd(2000); });
  ASSERT_EQ(s->Open(server.Url("raw", "").c_str(), kNetRead, 0, kNetUnknownLength), 0);
  // A transfer of zero bytes on an open stream is a success that answers 0, although the call is
  // allowed to wait and the peer has nothing to send.
  EXPECT_EQ(s->Read(buffer, 0, NetWait::Wait), 0);
  // One byte more than the largest transfer. The array really has that size, so a call that let
  // the count through would still stay inside it, and static keeps it off the stack.
  static char big[kNetMaxTransfer + 1];
  EXPECT_EQ(s->Read(big, kNetMaxTransfer + 1, NetWait::Wait), kErrInvalidParameter);
  EXPECT_EQ(s->Write(big, kNetMaxTransfer + 1, NetWait::Wait), kErrInvalidParameter);
  EXPECT_EQ(s->Close(), 0);
  // The first Close ended the connection, so the second one finds the same state as a stream that
  // was never opened.
  EXPECT_EQ(s->Close(), Code(kStreamClosed));
}

TEST(NetStream, OpenRefusals) {
  struct Case {
    const char* url;
    uint32_t mode;
    int64_t start;
    // A position in the stream set; Code() turns it into the value that Open answers.
    StreamErrorIndex expected;
  };
  // Each row breaks one rule. A raw or telnet URL needs a port, takes no path and cannot start at
  // an offset such as 5; a port may not exceed 65535; an FTP URL has to name a file. The %0D%0A
  // and %00 rows contain no forbidden byte as written and are refused for what they unescape to,
  // while the last row holds a literal line end.
  const Case cases[] = {
      {"gopher://127.0.0.1/x", kNetRead, 0, kStreamUnknownProtocol},
      {"raw://127.0.0.1:9/path", kNetRead, 0, kStreamRawWithPath},
      {"telnet://127.0.0.1", kNetRead, 0, kStreamRawWithoutPort},
      {"raw://127.0.0.1:9", kNetRead, 5, kStreamCannotSeek},
      {"http://127.0.0.1:70000/", kNetRead, 0, kStreamInvalidPort},
      {"http://127.0.0.1/x", 0x99, 0, kStreamUnsupportedOperation},
      {"ftp://127.0.0.1/", kNetRead, 0, kStreamFtpNoSuchFile},
      {"ftp://127.0.0.1/a%0D%0ADELE%20b", kNetRead, 0, kStreamInvalidUrl},
      {"ftp://127.0.0.1/a%00b", kNetRead, 0, kStreamInvalidUrl},
      {"http://127.0.0.1/a\r\nb", kNetRead, 0, kStreamInvalidUrl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // A new stream for each row, so that no refusal can depend on what an earlier one left behind.
    Stream s;
    EXPECT_EQ(s->Open(c.url, c.mode, c.start, kNetUnknownLength), Code(c.expected));
  }
}

TEST(NetStream, RawStreamsCarryBytesBothWays) {
  // The line is echoed once and the connection is then closed. Without that Close the ReadAll
  // below would have no end to reach, as raw streams announce no length.
  ScriptedServer server([](ScriptedConnection& c, int) {
    std::string line = c.ReadUntil("\n");
    c.Send("echo:" + line);
    c.Close();
  });
  // The upper-case name shows that schemes are matched without regard to case; both schemes give
  // the same kind of stream.
  for (const char* scheme : {"raw", "TELNET"}) {
    SCOPED_TRACE(scheme);
    Stream s;
    ASSERT_EQ(s->Open(server.Url(scheme, "").c_str(), kNetRead, 0, kNetUnknownLength), 0);
    // Opened with kNetRead alone, a raw stream is still writable, because the connection carries
    // both directions.
    EXPECT_EQ(s->GetFlags(), kNetKindRaw | kNetFlagOpen | kNetFlagReadable | kNetFlagWritable);
    EXPECT_EQ(s->GetContentLength(), kNetUnknownLength);
    // The newline matters: the server reads up to it before it answers.
    EXPECT_EQ(s->Write("hi\n", 3, NetWait::Wait), 3);
    int ended = 0;
    EXPECT_EQ(ReadAll(s.s, &ended), "echo:hi\n");
    EXPECT_EQ(ended, Code(kStreamEnded));  // a connection without a length ends when the peer closes
    // The counter adds up both directions: 3 bytes written for "hi\n" and 8 bytes read for
    // "echo:hi\n".
    EXPECT_EQ(s->GetTransferred(), 3 + 8);
  }
}

// One nginx server is started for the whole suite and shared through the static pointer, while dir
// belongs to the fixture object, which gtest makes anew for each test, so output files do not
// meet.
class FetchToFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new testsupport::NginxServer;
    // The data file is written only after a successful start. A failed start is not reported here;
    // SetUp finds the port still 0 and fails each test with the server's own text.
    if (server->Start()) testsupport::WriteFileBytes(server->FilesDir() + "/data.bin", Pattern(300000));
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override { ASSERT_NE(server->Port(), 0) << server->Failure(); }
  static testsupport::NginxServer* server;
  testsupport::ScopedTempDir dir;
};
testsupport::NginxServer* FetchToFileTest::server = nullptr;

TEST_F(FetchToFileTest, CopiesTheWholeResourceAndAnswersItsLength) {
  TFile file;
  ASSERT_TRUE(file.Open((dir / "out.bin").c_str(), kFileModeWrite | kFileModeCreateAlways));
  Fetched progress;
  Stream s;
  EXPECT_EQ(s->FetchToFile(server->Url("files/data.bin").c_str(), &file, nullptr, &progress, nullptr, nullptr), 300000);
  // Closed before it is read back, so that the comparison sees the finished file.
  file.Close();
  EXPECT_EQ(testsupport::ReadFileBytes(dir / "out.bin"), Pattern(300000));
  ASSERT_FALSE(progress.calls.empty());
  // The last report has to equal the full size; how many reports come before it is left open, as
  // that depends on how the data arrives.
  EXPECT_EQ(progress.calls.back(), 300000);
  EXPECT_EQ(progress.length, 300000);
  EXPECT_EQ(s->GetFlags() & kNetFlagOpen, 0u);  // the fetch ran on a stream of its own
}

TEST_F(FetchToFileTest, TakesTheRequestHeadersAndAnswersFailures) {
  NetHeaderList headers;
  headers.Set("Authorization", "Basic ZmV0Y2g6bWU=");
  TFile file;
  ASSERT_TRUE(file.Open((dir / "echo.txt").c_str(), kFileModeWrite | kFileModeCreateAlways));
  Stream s;
  // The echo resource answers with the headers it received, so its length is not fixed and the
  // test asks only for a positive one.
  EXPECT_GT(s->FetchToFile(server->Url("echo").c_str(), &file, nullptr, nullptr, nullptr, &headers), 0);
  file.Close();
  EXPECT_NE(testsupport::ReadFileBytes(dir / "echo.txt").find("authorization=[Basic ZmV0Y2g6bWU=]"), std::string::npos);

  TFile missing;
  ASSERT_TRUE(missing.Open((dir / "missing.bin").c_str(), kFileModeWrite | kFileModeCreateAlways));
  EXPECT_EQ(s->FetchToFile(server->Url("files/none.bin").c_str(), &missing, nullptr, nullptr, nullptr, nullptr),
            Code(kStreamHttpNoSuchFile));

  // A file that takes nothing: the fetch answers that it could not write.
  TFile readOnly;
  // The file has to exist beforehand, because it is opened below with kFileModeOpenExisting.
  testsupport::WriteFileBytes(dir / "ro.bin", "x");
  ASSERT_TRUE(readOnly.Open((dir / "ro.bin").c_str(), kFileModeRead | kFileModeOpenExisting));
  EXPECT_EQ(s->FetchToFile(server->Url("files/data.bin").c_str(), &readOnly, nullptr, nullptr, nullptr, nullptr),
            kErrDiskFull);
}

TEST_F(FetchToFileTest, AnAbortStopsASlowFetch) {
  TFile file;
  ASSERT_TRUE(file.Open((dir / "slow.bin").c_str(), kFileModeWrite | kFileModeCreateAlways));
  // Manual reset keeps the event set once it has fired, so it cannot be used up by one wait and
  // missed by the next.
  platform::Event abort(platform::EventReset::Manual);
  // Declared after the event, and so destroyed before it: the helper never outlives the event it
  // points to.
  SetLater later(&abort, 300);
  Stream s;
  // /slow/ sends 32 KB a second: the whole file would take about ten seconds.
  EXPECT_EQ(s->FetchToFile(server->Url("slow/data.bin").c_str(), &file, &abort, nullptr, nullptr, nullptr),
            Code(kStreamAborted));
  // Measured from the moment the event was set and not from the start of the fetch, so the delay
  // before the abort does not count.
  EXPECT_LT(MsSince(later.SetAt()), 150);
}
