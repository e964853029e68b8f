// The audiocast channel beside a real stream: the port it announces next to
// the TCP connection, registration once data has come, fields and
// acknowledgements of the server's datagrams (and nobody else's), and the
// keep-alive after 120 s by the manual clock. Then the same channel riding on
// the URL reader's connection.
#include <atomic>

#include "audio/sources/io/AudiocastChannel.h"
#include "audio/sources/io/tests/URLReaderTestSupport.h"
#include "platform/Socket.h"
#include "stream/INetStream.h"
#include "testsupport/Bounded.h"
#include "testsupport/ManualClock.h"

namespace urlreadertest {
namespace {

using testsupport::ScriptedConnection;
using testsupport::ScriptedServer;

// A UDP socket on 127.0.0.1 standing for the server's side of the channel.
struct UdpPeer {
  UdpPeer() {
    fd = platform::SocketOpenUdp();
    at = platform::Ipv4Endpoint{platform::LoopbackAddress(), 0};
    EXPECT_TRUE(platform::SocketBind(fd, at));
    EXPECT_TRUE(platform::SocketLocalEndpoint(fd, &at));
  }
  ~UdpPeer() { platform::SocketClose(fd); }
  // The next datagram within timeoutMs (and who sent it); "" when none came.
  std::string Receive(uint32_t timeoutMs = 2000, platform::Ipv4Endpoint* from = nullptr) {
    if (platform::WaitSocket(fd, platform::SocketWaitFor::Readable, nullptr, timeoutMs) != platform::SocketWait::Ready)
      return std::string();
    char buffer[1024];
    size_t got = 0;
    platform::Ipv4Endpoint sender;
    if (platform::SocketReceiveFrom(fd, buffer, sizeof buffer, &got, &sender) != platform::SocketStatus::Done)
      return std::string();
    if (from) *from = sender;
    return std::string(buffer, got);
  }
  void SendTo(uint16_t port, const std::string& datagram) {
    platform::SocketFd out = platform::SocketOpenUdp();
    platform::SocketConnect(out, platform::Ipv4Endpoint{platform::LoopbackAddress(), port});
    SendFrom(out, datagram);
    platform::SocketClose(out);
  }
  // Sends from this peer's own socket.
  void Send(uint16_t port, const std::string& datagram) {
    platform::SocketConnect(fd, platform::Ipv4Endpoint{platform::LoopbackAddress(), port});
    SendFrom(fd, datagram);
  }
  static void SendFrom(platform::SocketFd s, const std::string& datagram) {
    size_t sent = 0;
    EXPECT_EQ(platform::SocketStatus::Done, platform::SocketSend(s, datagram.data(), datagram.size(), &sent));
  }
  platform::SocketFd fd;
  platform::Ipv4Endpoint at;
};

std::string Header(const std::string& request, const std::string& name) {
  size_t at = request.find(name + ": ");
  if (at == std::string::npos) return std::string();
  at += name.size() + 2;
  return request.substr(at, request.find("\r\n", at) - at);
}

// A callback in front of the channel: at state 13 it takes the port next to
// the connection first, so the channel must try the one after it.
class PortTaker final : public INetStreamProgress {
 public:
  explicit PortTaker(AudiocastChannel* channel) : m_channel(channel) {}
  ~PortTaker() { platform::SocketClose(m_taken); }
  void OnProgress(int32_t state, const char* text, INetStream* stream) override {
    if (state == kNetStateConnected) {
      platform::Ipv4Endpoint local;
      platform::SocketLocalEndpoint(stream->GetSocket(), &local);
      m_taken = platform::SocketOpenUdp();
      platform::SocketBind(m_taken, platform::Ipv4Endpoint{local.address, uint16_t(local.port + 1)});
    }
    m_channel->OnProgress(state, text, stream);
  }

 private:
  AudiocastChannel* m_channel;
  platform::SocketFd m_taken = platform::kNoSocket;
};

class AudiocastTest : public URLReaderTest {
 protected:
  INetStream* NewStream() {
    void* made = nullptr;
    EXPECT_EQ(0, QorClient::CreateInstance(CLSID_TcpIpStreamer, IID_NetStream, &made, nullptr));
    return static_cast<INetStream*>(made);
  }
};

// The request announces the TCP connection's local port + 1, or + 2 when that
// one is taken; the client's port is what the server sees as its peer.
TEST_F(AudiocastTest, AnnouncesThePortNextToTheConnection) {
  for (bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "port + 1 taken" : "port + 1 free");
    std::atomic<int> clientPort{0};
    ScriptedServer server([&](ScriptedConnection& c, int) {
      clientPort = c.Peer().port;
      c.ReadUntil("\r\n\r\n");
      c.Send(Head("HTTP/1.0 200 OK", {}) + "data");
    });
    AudiocastChannel channel;
    PortTaker taker(&channel);
    INetStream* stream = NewStream();
    stream->SetProgressCallback(taken ? static_cast<INetStreamProgress*>(&taker) : &channel);
    ASSERT_EQ(0, stream->Open(server.Url("http", "radio").c_str(), kNetRead, 0, kNetUnknownLength));
    const int expected = clientPort + (taken ? 2 : 1);
    EXPECT_EQ(std::to_string(expected), Header(server.Received(0), "x-audiocast-udpport")) << server.Received(0);
    EXPECT_EQ(expected, channel.LocalPort());
    EXPECT_EQ(0, channel.ServerPort()) << "the response named no port";
    stream->Release();
  }
}

// The server's port from the response: registration once a byte has come,
// the fields of its datagrams, the acknowledgement of each sequence number,
// nothing from anyone else, and after 120 s of quiet one keep-alive byte.
TEST_F(AudiocastTest, RegistersKeepsFieldsAndAcknowledges) {
  testsupport::ScopedManualClock clock;
  UdpPeer peer;
  ScriptedServer server([&](ScriptedConnection& c, int) {
    // Before the answer names the server's port, someone else sends to the
    // announced one: the datagram waits in the channel's socket.
    const std::string request = c.ReadUntil("\r\n\r\n");
    peer.SendTo(uint16_t(std::stoi(Header(request, "x-audiocast-udpport"))),
                "x-audiocast-name: Early Spoof\nx-audiocast-udpseqnr: 3\n");
    platform::SleepMs(20);
    c.Send(Head("ICY 200 OK", {"x-audiocast-udpport: " + std::to_string(peer.at.port)}) + "data");
    c.Stall(5000);
  });
  AudiocastChannel channel;
  INetStream* stream = NewStream();
  stream->SetProgressCallback(&channel);
  ASSERT_EQ(0, stream->Open(server.Url("http", "radio").c_str(), kNetRead, 0, kNetUnknownLength));
  EXPECT_EQ(peer.at.port, channel.ServerPort());
  const uint16_t ours = channel.LocalPort();

  EXPECT_FALSE(channel.Poll(0));
  EXPECT_EQ("", peer.Receive(100)) << "no registration before the first byte";
  EXPECT_FALSE(channel.Poll(4)) << "the early datagram is not the server's";
  EXPECT_TRUE(channel.Fields().empty());
  platform::Ipv4Endpoint from;
  EXPECT_EQ("x-audiocast-udpport: " + std::to_string(ours) + std::string(1, '\0'), peer.Receive(2000, &from));
  EXPECT_EQ(ours, from.port);
  EXPECT_FALSE(channel.Poll(4));
  EXPECT_EQ("", peer.Receive(100)) << "registered once";

  // Two lines, the second a sequence number; a line of another name; text
  // after the last line end.
  peer.Send(ours, "x-audiocast-name: Night Radio\nx-audiocast-udpseqnr: 42\nicy-name: not ours\nx-audiocast-genre: cut");
  ASSERT_TRUE(testsupport::WaitUntil([&] { return channel.Poll(4); }));
  EXPECT_EQ((std::vector<AudiocastChannel::Field>{{"x-audiocast-name", "Night Radio"}}), channel.Fields());
  EXPECT_EQ("x-audiocast-ack: 42" + std::string(1, '\0'), peer.Receive());
  EXPECT_EQ("", peer.Receive(100)) << "one acknowledgement";
  // A later value replaces the field (names without regard to case).
  peer.Send(ours, "X-Audiocast-Name   :   Day Radio\n");
  ASSERT_TRUE(testsupport::WaitUntil([&] { return channel.Poll(4); }));
  EXPECT_EQ((std::vector<AudiocastChannel::Field>{{"x-audiocast-name", "Day Radio"}}), channel.Fields());

  // Anyone else's datagram is dropped.
  peer.SendTo(ours, "x-audiocast-name: Spoofed\nx-audiocast-udpseqnr: 7\n");
  platform::SleepMs(50);
  EXPECT_FALSE(channel.Poll(4));
  EXPECT_EQ((std::vector<AudiocastChannel::Field>{{"x-audiocast-name", "Day Radio"}}), channel.Fields());
  EXPECT_EQ("", peer.Receive(100)) << "nothing acknowledged";

  // Quiet: nothing until 120 s have passed since the last datagram.
  clock.Advance(AudiocastChannel::kKeepAliveMs - 1);
  EXPECT_FALSE(channel.Poll(4));
  EXPECT_EQ("", peer.Receive(100));
  clock.Advance(1);
  EXPECT_FALSE(channel.Poll(4));
  EXPECT_EQ(std::string(1, '\0'), peer.Receive());
  EXPECT_FALSE(channel.Poll(4));
  EXPECT_EQ("", peer.Receive(100)) << "the keep-alive starts the count again";
  stream->Release();
}

// The channel on the reader's own connection: the reader's string properties
// poll it, so the registration goes out once a packet has been read.
TEST_F(AudiocastTest, RidesOnTheReadersConnection) {
  UdpPeer peer;
  ScriptedServer server([&](ScriptedConnection& c, int) {
    std::string request = c.ReadUntil("\r\n\r\n");
    c.Send(Head("HTTP/1.0 200 OK", {"x-audiocast-udpport: " + std::to_string(peer.at.port)}) + Pattern(5000));
    c.Stall(5000);
  });
  ASSERT_EQ(0, Open(server.Url("http", "radio")));
  EXPECT_FALSE(Header(server.Received(0), "x-audiocast-udpport").empty());
  String(u"modulename");
  EXPECT_EQ("", peer.Receive(100)) << "nothing read yet";
  ASSERT_EQ(0, reader->StateChange(kStateFormatDetection));
  EXPECT_EQ(0, Pull().rc);
  String(u"modulename");
  const std::string registration = peer.Receive();
  EXPECT_EQ(0u, registration.rfind("x-audiocast-udpport: ", 0)) << registration;
  EXPECT_EQ(Header(server.Received(0), "x-audiocast-udpport") + std::string(1, '\0'), registration.substr(21));
}

}  // namespace
}  // namespace urlreadertest
