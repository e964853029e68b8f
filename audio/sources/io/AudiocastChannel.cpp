/*
 * Sets up a UDP side channel through a stream's request and response headers and turns the
 * datagrams received on it into a list of named fields. Progress callbacks bring it up in two
 * steps: one binds and announces a local port, the next learns the server's port. Until both have
 * succeeded, Poll neither registers nor accepts a datagram. Socket, server endpoint, registration
 * flag and fields are shared between threads, so the private helpers that OnProgress and Poll call
 * expect m_lock to be held already.
 */
#include "audio/sources/io/AudiocastChannel.h"

#include <cstdlib>

#include "framework/foundation/PathUtils.h"
#include "platform/MilliClock.h"
#include "stream/INetStream.h"

namespace {

constexpr char kPortHeader[] = "x-audiocast-udpport";
constexpr char kSequenceField[] = "x-audiocast-udpseqnr";
constexpr char kFieldPrefix[] = "x-audiocast-";
constexpr int kFieldPrefixLength = 12;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A decimal port 1..65535, else 0.
uint16_t ParsePort(const char* text) {
  // Demanding a digit first rejects the leading blanks and signs that strtol would accept, such as
  // "+80".
  if (!text || *text < '0' || *text > '9') return 0;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  return *end == '\0' && value > 0 && value <= 65535 ? uint16_t(value) : 0;
}

bool SameEndpoint(const platform::Ipv4Endpoint& a, const platform::Ipv4Endpoint& b) {
  return a.address == b.address && a.port == b.port;
}

}  // namespace

void ForEachAudiocastField(const char* bytes, size_t count,
                           const std::function<void(std::string name, std::string value)>& field) {
  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] != '\n') continue;
    std::string line(bytes + start, i - start);
    start = i + 1;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t nameEnd = colon;
    while (nameEnd > 0 && IsBlank(line[nameEnd - 1])) --nameEnd;
    // A line with nothing after the colon leaves valueStart at line.size(), which substr accepts
    // and answers with an empty value. For example, "x-audiocast-udpseqnr : 42" gives the name
    // without its trailing blank and the value "42".
    size_t valueStart = colon + 1;
    while (valueStart < line.size() && IsBlank(line[valueStart])) ++valueStart;
    std::string name = line.substr(0, nameEnd);
    if (CompareText(name.c_str(), kFieldPrefix, false, kFieldPrefixLength) != 0) continue;
    field(std::move(name), line.substr(valueStart));
  }
}

AudiocastChannel::~AudiocastChannel() { CloseSocket(); }

void AudiocastChannel::CloseSocket() {
  platform::SocketClose(m_socket);
  m_socket = platform::kNoSocket;
}

void AudiocastChannel::OnProgress(int32_t state, const char*, INetStream* stream) {
  if (!stream) return;
  LockGuard guard(m_lock);
  if (state == kNetStateConnected) Announce(stream);
  if (state == kNetStateRetrieving) Connect(stream);
}

// A new connection starts the channel over: a new socket next to it, bound to
// the connection's local address at its port + 1 (or the next free one).
void AudiocastChannel::Announce(INetStream* stream) {
  CloseSocket();
  // Forgetting the old server and registration keeps Poll from registering the new socket with the
  // previous connection's server. Stored fields are kept.
  m_server = platform::Ipv4Endpoint{};
  m_registered = false;
  m_socket = platform::SocketOpenUdp();
  platform::Ipv4Endpoint local;
  bool known = platform::SocketLocalEndpoint(stream->GetSocket(), &local);
  int port = 0;
  if (known && m_socket != platform::kNoSocket) {
    // With local port 50000 this tries 50001 to 50011. With 65535 the first candidate is already
    // out of range, so the header is removed below.
    for (int i = 1; i <= kPortsTried; ++i) {
      port = int(local.port) + i;
      if (port > 65535) break;
      if (platform::SocketBind(m_socket, platform::Ipv4Endpoint{local.address, uint16_t(port)})) break;
    }
  }
  INetHeaderList* headers = stream->GetRequestHeaders();
  if (known && port > 0 && port <= 65535)
    headers->Set(kPortHeader, std::to_string(port).c_str());
  else
    headers->Remove(kPortHeader);
}

void AudiocastChannel::Connect(INetStream* stream) {
  uint16_t serverPort = ParsePort(stream->GetResponseHeader(kPortHeader));
  // A missing or malformed response header parses to 0, which leaves the server unknown and the
  // channel idle.
  if (serverPort == 0 || m_socket == platform::kNoSocket) return;
  platform::Ipv4Endpoint peer;
  if (!platform::SocketPeerEndpoint(stream->GetSocket(), &peer)) return;
  m_server = platform::Ipv4Endpoint{peer.address, serverPort};
  // Connecting the UDP socket fixes its destination, so later sends need no address.
  platform::SocketConnect(m_socket, m_server);
  m_lastActivity = platform::MilliClockNow();
  m_registered = false;
}

void AudiocastChannel::SendText(const std::string& text) {
  size_t sent = 0;
  // The peer expects the terminating zero byte with the text.
  platform::SocketSend(m_socket, text.c_str(), text.size() + 1, &sent);
}

bool AudiocastChannel::Poll(int64_t transferred) {
  LockGuard guard(m_lock);
  if (m_socket == platform::kNoSocket || transferred < 1) return false;
  if (!m_registered && m_server.port != 0) {
    platform::Ipv4Endpoint local;
    platform::SocketLocalEndpoint(m_socket, &local);
    SendText(std::string(kPortHeader) + ": " + std::to_string(local.port));
    m_registered = true;
    m_lastActivity = platform::MilliClockNow();
  }
  bool stored = false;
  int taken = 0;
  // Dropped datagrams use up the limit too, since continue still advances the counter.
  for (int i = 0; i < kMaxDatagramsPerPoll; ++i) {
    char datagram[kDatagramBytes];
    size_t got = 0;
    platform::Ipv4Endpoint from;
    if (platform::SocketReceiveFrom(m_socket, datagram, sizeof datagram, &got, &from) != platform::SocketStatus::Done)
      break;
    // Only the server speaks on this channel.
    if (m_server.port == 0 || !SameEndpoint(from, m_server)) continue;
    // Counts only the server's datagrams, so strangers cannot postpone the keep-alive.
    ++taken;
    ForEachAudiocastField(datagram, got, [&](std::string name, std::string value) {
      Store(std::move(name), std::move(value));
      stored = true;
    });
    // Runs once per datagram because Store overwrites a repeated name: with sequence numbers 7 and
    // 8 in one poll, acknowledging after the loop would answer only 8.
    Acknowledge();
  }
  uint32_t now = platform::MilliClockNow();
  if (taken > 0) {
    m_lastActivity = now;
  } else if (uint32_t(now - m_lastActivity) >= kKeepAliveMs) {
    if (m_registered) {
      const char keepAlive = '\0';
      size_t sent = 0;
      platform::SocketSend(m_socket, &keepAlive, 1, &sent);
    }
    m_lastActivity = now;
  }
  return stored;
}

// Replaces the value of a name already held, ignoring case and keeping its first spelling. At
// kMaxFields new names are dropped, while known ones still update.
void AudiocastChannel::Store(std::string name, std::string value) {
  for (Field& f : m_fields) {
    if (CompareText(f.first.c_str(), name.c_str(), false) == 0) {
      f.second = std::move(value);
      return;
    }
  }
  if (int(m_fields.size()) < kMaxFields) m_fields.emplace_back(std::move(name), std::move(value));
}

// Removes the sequence field once answered, so a later datagram without a number is not
// acknowledged with an old one.
void AudiocastChannel::Acknowledge() {
  for (size_t i = 0; i < m_fields.size(); ++i) {
    if (CompareText(m_fields[i].first.c_str(), kSequenceField, false) != 0) continue;
    SendText("x-audiocast-ack: " + m_fields[i].second);
    m_fields.erase(m_fields.begin() + long(i));
    return;
  }
}

// Returns a copy, which the caller can read without the lock while Poll changes the list.
std::vector<AudiocastChannel::Field> AudiocastChannel::Fields() const {
  LockGuard guard(m_lock);
  return m_fields;
}

uint16_t AudiocastChannel::LocalPort() const {
  LockGuard guard(m_lock);
  platform::Ipv4Endpoint local;
  return m_socket != platform::kNoSocket && platform::SocketLocalEndpoint(m_socket, &local) ? local.port : 0;
}

uint16_t AudiocastChannel::ServerPort() const {
  LockGuard guard(m_lock);
  return m_server.port;
}
