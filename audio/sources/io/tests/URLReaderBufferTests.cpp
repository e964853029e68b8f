// The URL reader's buffering: the prebuffer wait against nginx's trickling
// location, seeks inside the history and the ring without a new connection,
// reconnecting seeks, the disk cache, dropped connections, stalled servers
// that must never hold a stop, and the silence limit of a read (stepped with
// the manual clock on a reader made in this program).
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <future>

#include "audio/sources/io/URLReader.h"
#include "audio/sources/io/tests/URLReaderTestSupport.h"
#include "platform/Process.h"
#include "platform/Time.h"
#include "testsupport/Bounded.h"
#include "testsupport/ManualClock.h"
#include "testsupport/net/NginxServer.h"

namespace urlreadertest {
namespace {

using testsupport::ScriptedConnection;
using testsupport::ScriptedServer;

int64_t MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

// Against a server that trickles (32 KB a second), StateChange(5) returns
// once 0.75 of the 65536-byte ring is held; "inprebuffer" reads 1 meanwhile.
// Then seeks: 4000 bytes back come out of the history, 10000 forward out of
// the ring, with no new connection; beyond the ring the reader connects again.
TEST_F(URLReaderTest, PrebufferThenSeeksInsideHistoryAndRing) {
  testsupport::NginxServer nginx;
  ASSERT_TRUE(nginx.Start()) << nginx.Failure();
  const std::string content = Pattern(400000);
  testsupport::WriteFileBytes(nginx.FilesDir() + "/a.bin", content);
  ASSERT_EQ(0, Open(nginx.Url("slow/a.bin")));
  ASSERT_TRUE(reader->IsSeekable());

  std::atomic<bool> seenPrebuffering{false};
  auto play = std::async(std::launch::async, [&] { return reader->StateChange(kStatePlaying); });
  while (play.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    int32_t in = 0;
    if (settings->GetInt(W(u"inprebuffer"), &in) == 0 && in == 1) seenPrebuffering = true;
  }
  ASSERT_EQ(0, testsupport::FinishOrAbort(play, "StateChange(5)"));
  EXPECT_TRUE(seenPrebuffering) << "the properties answer while the wait runs";
  const double level = Double(u"bufferlevel");
  EXPECT_GE(level, 0.75);
  EXPECT_GE(level * 65536, 49152.0);
  int32_t in = 1;
  ASSERT_EQ(0, settings->GetInt(W(u"inprebuffer"), &in));
  EXPECT_EQ(0, in);

  const int64_t connections = nginx.Accepted();
  EXPECT_TRUE(PullBytes(10240) == content.substr(0, 10240));
  ASSERT_EQ(10240, Position());
  ASSERT_EQ(0, reader->SeekTo(10240 - 4000));
  EXPECT_EQ(10240 - 4000, Position());
  Pulled back = Pull();
  EXPECT_EQ(kPacketAfterSeek, back.flags);
  EXPECT_EQ(double(10240 - 4000), back.start);
  std::string again = back.bytes + PullBytes(4000 - 1024);
  EXPECT_TRUE(again == content.substr(10240 - 4000, again.size())) << "exactly the bytes delivered before";

  // The ring holds well over 20000 bytes by now: 10000 forward skip inside it.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Double(u"bufferlevel") * 65536 >= 20000; }));
  const int64_t here = Position();
  ASSERT_EQ(0, reader->SeekTo(here + 10000));
  Pulled ahead = Pull();
  EXPECT_EQ(double(here + 10000), ahead.start);
  EXPECT_TRUE(ahead.bytes == content.substr(size_t(here + 10000), 1024));
  EXPECT_EQ(connections + 1, nginx.Accepted()) << "only this question connected";

  // Far ahead: a new connection from there on.
  ASSERT_EQ(0, reader->SeekTo(300000));
  EXPECT_TRUE(PullBytes(2048) == content.substr(300000, 2048));
  EXPECT_EQ(connections + 3, nginx.Accepted()) << "the reconnect, and the two questions";
  // Back to where the old connection was: the history now holds only what
  // came after the reconnect, so this connects again as well.
  ASSERT_EQ(0, reader->SeekTo(here));
  EXPECT_TRUE(PullBytes(1024) == content.substr(size_t(here), 1024));
  EXPECT_EQ(0, reader->StateChange(kStateStopped));
}

// A server that sends 40000 bytes and then holds the rest back: StateChange(5)
// waits (0.61 of the ring held); once it sends 10000 more, 50000 bytes are
// held, over 0.75 of 65536, and the wait ends with exactly them buffered.
TEST_F(URLReaderTest, PrebufferReturnsOnlyOnceThreeQuartersAreHeld) {
  std::atomic<bool> more{false};
  const std::string content = Pattern(50000);
  ScriptedServer server([&](ScriptedConnection& c, int) {
    c.ReadUntil("\r\n\r\n");
    c.Send(Head("HTTP/1.0 200 OK", {}) + content.substr(0, 40000));
    while (!more) c.Stall(10);
    c.Send(content.substr(40000));
    c.Stall(20000);
  });
  ASSERT_EQ(0, Open(server.Url("http", "trickle")));
  auto play = std::async(std::launch::async, [&] { return reader->StateChange(kStatePlaying); });
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Double(u"bufferlevel") * 65536 >= 40000; }));
  EXPECT_EQ(std::future_status::timeout, play.wait_for(std::chrono::milliseconds(300))) << "40000 bytes are not enough";
  int32_t in = 0;
  ASSERT_EQ(0, settings->GetInt(W(u"inprebuffer"), &in));
  EXPECT_EQ(1, in);
  more = true;
  ASSERT_EQ(0, testsupport::FinishOrAbort(play, "StateChange(5)"));
  const double held = Double(u"bufferlevel") * 65536;
  RecordProperty("bytes_held_at_return", std::to_string(held));
  EXPECT_DOUBLE_EQ(50000.0, held);
  EXPECT_GE(held, 49152.0);
  EXPECT_TRUE(PullBytes(49152) == content.substr(0, 49152)) << "whole packets of what is held";
  EXPECT_EQ(0, reader->StateChange(kStateStopped));
}

// With "diskbuffer" on, a stream of known length is downloaded into a fresh
// "zbrstrm." file in a private folder of $TMPDIR; seeks are served from it;
// Close deletes it.
TEST_F(URLReaderTest, DiskCacheLivesFromOpenToClose) {
  testsupport::NginxServer nginx;
  ASSERT_TRUE(nginx.Start()) << nginx.Failure();
  const std::string content = Pattern(300000);
  testsupport::WriteFileBytes(nginx.FilesDir() + "/a.bin", content);
  ASSERT_EQ(0, settings->SetInt(W(u"diskbuffer"), 1));
  ASSERT_EQ(0, Open(nginx.Url("slow/a.bin")));
  const std::string folder = dir / ("zimbrel2-" + std::to_string(platform::CurrentUserId()));
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().string());
  ASSERT_EQ(1u, files.size());
  const std::string cache = files[0];
  EXPECT_EQ(0u, std::filesystem::path(cache).filename().string().rfind("zbrstrm.", 0)) << cache;
  struct stat st;
  ASSERT_EQ(0, stat(folder.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
  ASSERT_EQ(0, stat(cache.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);

  ASSERT_EQ(0, reader->StateChange(kStatePlaying));
  EXPECT_TRUE(PullBytes(20480) == content.substr(0, 20480));
  int64_t total = 0, available = 0;
  ASSERT_EQ(0, reader->GetLength(&total, &available));
  EXPECT_EQ(300000, total);
  EXPECT_GE(available, 20480);
  EXPECT_LT(available, 300000) << "still downloading at 32 KB a second";
  EXPECT_EQ(kErrOutOfRange, reader->SeekTo(299000)) << "not downloaded yet";
  ASSERT_EQ(0, reader->SeekTo(5000));
  EXPECT_TRUE(PullBytes(8192) == content.substr(5000, 8192));
  EXPECT_EQ(0, reader->StateChange(kStateStopped));
  EXPECT_TRUE(std::filesystem::exists(cache)) << "the download lasts from Open to Close";
  ASSERT_EQ(0, reader->Close());
  EXPECT_FALSE(std::filesystem::exists(cache));
}

// A connection that drops before its announced end ends the stream with
// "the connection to the data source was disconnected unexpectedly", with the
// ring and without it.
TEST_F(URLReaderTest, DroppedConnectionEndsWithTheDisconnection) {
  const std::string content = Pattern(30000);
  for (int32_t buffersize : {65536, 0}) {
    SCOPED_TRACE(buffersize ? "with the ring" : "reading directly");
    ScriptedServer server([&](ScriptedConnection& c, int) {
      c.ReadUntil("\r\n\r\n");
      c.Send(Head("HTTP/1.1 200 OK", {"Content-Length: 100000"}) + content);
    });
    Use(NewReader());
    ASSERT_EQ(0, settings->SetInt(W(u"buffersize"), buffersize));
    ASSERT_EQ(0, settings->SetDouble(W(u"prebuffer"), 0.0));
    ASSERT_EQ(0, Open(server.Url("http", "a")));
    ASSERT_EQ(0, reader->StateChange(kStatePlaying));
    std::string got;
    Pulled p;
    for (p = Pull(); p.rc == 0 && !p.bytes.empty(); p = Pull()) got += p.bytes;
    EXPECT_TRUE(got == content) << got.size();
    EXPECT_EQ(SoundIo(kSoundIoDisconnected), p.rc);
    EXPECT_EQ("the connection to the data source was disconnected unexpectedly", ErrorText(p.rc));
    reader->StateChange(kStateStopped);
  }
}

// What a server sends after 3000 bytes: nothing, or empty chunk lines as fast
// as the reader takes them. Either is silence: no byte for the pin.
struct SilentServer {
  const char* name;
  std::string response;  // the head and 3000 bytes
  std::string flood;     // "" to stall
};
std::vector<SilentServer> SilentServers() {
  return {
      {"a server that stops sending", Head("HTTP/1.0 200 OK", {}) + Pattern(3000), ""},
      {"a server that floods empty chunk lines",
       Head("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}) + "bb8\r\n" + Pattern(3000) + "\r\n", "\r\n"},
  };
}
ScriptedServer::Script Silent(const SilentServer& server) {
  return [server](ScriptedConnection& c, int) {
    c.ReadUntil("\r\n\r\n");
    c.Send(server.response);
    if (server.flood.empty())
      c.Stall(20000);
    else
      c.Flood(server.flood, 20000);
  };
}

// A server that stops sending, or one that floods empty chunk lines, holds
// neither a stop nor the pin: StateChange(1) and Close return within a second
// while StateChange(5) waits for the prebuffer level and a GetPacket waits for
// data, and both of those end too.
TEST_F(URLReaderTest, NeitherAStalledNorAFloodingServerHoldsAStop) {
  struct Stopper {
    const char* name;
    int (*stop)(IStreamReader*);
  } stoppers[] = {
      {"StateChange(1)", [](IStreamReader* r) { return r->StateChange(kStateStopped); }},
      {"Close", [](IStreamReader* r) { return r->Close(); }},
  };
  auto check = [&](const SilentServer& silent, const Stopper& stopper) {
    SCOPED_TRACE(std::string(silent.name) + ", " + stopper.name);
    ScriptedServer server(Silent(silent));
    Use(NewReader());
    ASSERT_EQ(0, Open(server.Url("http", "stall")));
    auto play = std::async(std::launch::async, [&] { return reader->StateChange(kStatePlaying); });
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      int32_t in = 0;
      return settings->GetInt(W(u"inprebuffer"), &in) == 0 && in == 1;
    }));
    auto pull = std::async(std::launch::async, [&] {
      std::string got;
      for (Pulled p = Pull(); p.rc == 0 && !p.bytes.empty(); p = Pull()) got += p.bytes;
      return got;
    });
    platform::SleepMs(100);  // the pin waits for a third full packet
    const auto stop = std::chrono::steady_clock::now();
    EXPECT_EQ(0, stopper.stop(reader));
    const int64_t took = MsSince(stop);
    RecordProperty(std::string(stopper.name) + "_ms", std::to_string(took));
    EXPECT_LT(took, 1000);
    EXPECT_EQ(0, testsupport::FinishOrAbort(play, "StateChange(5)"));
    std::string got = testsupport::FinishOrAbort(pull, "the pin");
    EXPECT_TRUE(got == Pattern(3000).substr(0, got.size()));
    reader->StateChange(kStateStopped);
  };
  for (const SilentServer& silent : SilentServers())
    for (const Stopper& stopper : stoppers) check(silent, stopper);
}

// A stop aborts the connection it interrupts; playing again connects again
// where the pin stands, and the bytes go on exactly there.
TEST_F(URLReaderTest, PlayingAgainAfterAStopGoesOnWhereThePinStood) {
  testsupport::NginxServer nginx;
  ASSERT_TRUE(nginx.Start()) << nginx.Failure();
  const std::string content = Pattern(200000);
  testsupport::WriteFileBytes(nginx.FilesDir() + "/a.bin", content);
  ASSERT_EQ(0, settings->SetDouble(W(u"prebuffer"), 0.1));
  ASSERT_EQ(0, Open(nginx.Url("slow/a.bin")));
  ASSERT_EQ(0, reader->StateChange(kStatePlaying));
  std::string got = PullBytes(5120);
  ASSERT_EQ(0, reader->StateChange(kStateStopped));
  ASSERT_EQ(0, reader->StateChange(kStatePlaying));
  got += PullBytes(5120);
  EXPECT_TRUE(got == content.substr(0, got.size())) << got.size();
  EXPECT_EQ(int64_t(got.size()), Position());
}

// A reader of this program, so the manual clock is its clock too.
class SilenceTest : public URLReaderTest {
 protected:
  void SetUp() override {
    URLReaderTest::SetUp();
    IAudioModule* made = CreateURLReader();
    ASSERT_NE(nullptr, made);
    made->AddRef();
    IStreamReader* local = static_cast<URLReader*>(made);
    local->SetChain(chain);
    Use(local);
  }
};

// A read that hears nothing for 30 s (by the clock the reader reads) ends with
// the disconnection: through the ring and straight from the stream, from a
// server that stops sending and from one that sends only empty chunk lines;
// the prebuffer wait ends at its own time-out.
TEST_F(SilenceTest, ThirtySecondsOfSilenceEndTheStream) {
  auto check = [&](const SilentServer& silent, int32_t state) {
    SCOPED_TRACE(std::string(silent.name) + (state == kStatePlaying ? ", with the ring" : ", reading directly"));
    testsupport::ScopedManualClock clock;
    ScriptedServer server(Silent(silent));
    ASSERT_EQ(0, Open(server.Url("http", "quiet")));
    auto run = std::async(std::launch::async, [&] {
      reader->StateChange(state);
      std::string got;
      Pulled p;
      for (p = Pull(); p.rc == 0 && !p.bytes.empty(); p = Pull()) got += p.bytes;
      return std::make_pair(got, p.rc);
    });
    // Time passes only when the test says so: 30 s at a time until the reader
    // has given up (each wait it begins starts its own count).
    int rounds = 0;
    for (; run.wait_for(std::chrono::milliseconds(150)) != std::future_status::ready; ++rounds) clock.Advance(30000);
    auto result = run.get();
    // Each wait counts for itself, so a few rounds; one held by data that never ends takes as many
    // rounds as the server goes on.
    EXPECT_LT(rounds, 10);
    EXPECT_TRUE(result.first == Pattern(3000)) << result.first.size();
    EXPECT_EQ(SoundIo(kSoundIoDisconnected), result.second);
    reader->StateChange(kStateStopped);
    reader->Close();
  };
  for (const SilentServer& silent : SilentServers())
    for (int32_t state : {kStatePlaying, kStateFormatDetection}) check(silent, state);
}

}  // namespace
}  // namespace urlreadertest
