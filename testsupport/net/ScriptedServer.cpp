/*
 * Runs a test's script against real TCP connections on one server thread, which accepts a
 * connection, runs the script on it and collects late bytes before accepting the next. ReceiveSome
 * appends incoming bytes to a record the server owns; the reading methods hand them out from there
 * and Received copies them for the test, so both sides take the server's one mutex. Waits inside a
 * connection also watch the stop event, which the destructor sets before joining the thread. The
 * static helpers at the end return sockets their caller must close.
 */
#include "testsupport/net/ScriptedServer.h"

#include "platform/Deadline.h"

namespace testsupport {

using platform::SocketFd;
using platform::SocketStatus;
using platform::SocketWait;
using platform::SocketWaitFor;

ScriptedConnection::ScriptedConnection(SocketFd fd, platform::Event* stop, std::string* received, std::mutex* lock)
    : m_fd(fd), m_stop(stop), m_received(received), m_lock(lock) {}

ScriptedConnection::~ScriptedConnection() { Close(); }

// True means keep trying, not that bytes came: WouldBlock after a ready wait also answers true, so
// callers loop against their own deadline. The lock is taken only for the append, so Received is
// not held up while this waits.
bool ScriptedConnection::ReceiveSome(uint32_t timeoutMs) {
  if (m_fd == platform::kNoSocket) return false;
  if (platform::WaitSocket(m_fd, SocketWaitFor::Readable, m_stop, timeoutMs) != SocketWait::Ready) return false;
  char buffer[4096];
  size_t got = 0;
  SocketStatus s = platform::SocketReceive(m_fd, buffer, sizeof buffer, &got);
  if (s == SocketStatus::WouldBlock) return true;
  if (s != SocketStatus::Done) return false;
  std::lock_guard<std::mutex> guard(*m_lock);
  m_received->append(buffer, got);
  return true;
}

// Searches the record before touching the socket, so several commands that arrived together are
// handed out one by one. With "USER a\nPASS b\n" and "\n", the first call returns 7 bytes and sets
// m_taken to 7; the next finds the end at 13 and sets it to 14. On failure m_taken stays put, and
// a later read still gets the partial bytes.
std::string ScriptedConnection::ReadUntil(const std::string& terminator, uint32_t timeoutMs) {
  platform::Deadline deadline(timeoutMs);
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(*m_lock);
      size_t at = m_received->find(terminator, m_taken);
      if (at != std::string::npos) {
        std::string piece = m_received->substr(m_taken, at + terminator.size() - m_taken);
        m_taken = at + terminator.size();
        return piece;
      }
    }
    if (deadline.Expired() || !ReceiveSome(deadline.RemainingMs())) return std::string();
  }
}

std::string ScriptedConnection::ReadToEnd(uint32_t timeoutMs) {
  platform::Deadline deadline(timeoutMs);
  while (!deadline.Expired() && ReceiveSome(deadline.RemainingMs())) {
  }
  std::lock_guard<std::mutex> guard(*m_lock);
  std::string piece = m_received->substr(m_taken);
  m_taken = m_received->size();
  return piece;
}

bool ScriptedConnection::Send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    size_t sent = 0;
    SocketStatus s = platform::SocketSend(m_fd, bytes.data() + done, bytes.size() - done, &sent);
    if (s == SocketStatus::Done) {
      done += sent;
      continue;
    }
    // The 5000 ms limit is for each wait on a full send buffer, not for the whole of bytes.
    if (s != SocketStatus::WouldBlock ||
        platform::WaitSocket(m_fd, SocketWaitFor::Writable, m_stop, 5000) != SocketWait::Ready)
      return false;
  }
  return true;
}

// Receives instead of sleeping, so that a close by the peer ends it early. Bytes that arrive
// meanwhile stay untaken for the next read.
void ScriptedConnection::Stall(uint32_t ms) {
  platform::Deadline deadline(ms);
  while (!deadline.Expired() && ReceiveSome(deadline.RemainingMs())) {
  }
}

uint64_t ScriptedConnection::Flood(const std::string& unit, uint32_t ms) {
  // An empty unit would never fill the block below.
  if (unit.empty()) return 0;
  std::string block;
  while (block.size() < 16384) block += unit;
  // The block is whole units up to at least 16384 bytes: a 5-byte unit gives 3277 copies, 16385
  // bytes. Time and stop are checked between blocks, and a block that fails partway is not
  // counted.
  platform::Deadline deadline(ms);
  uint64_t sent = 0;
  while (!deadline.Expired() && !(m_stop && m_stop->IsSet()) && Send(block)) sent += block.size();
  return sent;
}

void ScriptedConnection::Close() {
  platform::SocketClose(m_fd);
  // The destructor closes again after a script's own Close; by then the old descriptor number may
  // belong to another socket.
  m_fd = platform::kNoSocket;
}

platform::Ipv4Endpoint ScriptedConnection::Peer() const {
  platform::Ipv4Endpoint e;
  platform::SocketPeerEndpoint(m_fd, &e);
  return e;
}

platform::Ipv4Endpoint ScriptedConnection::Local() const {
  platform::Ipv4Endpoint e;
  platform::SocketLocalEndpoint(m_fd, &e);
  return e;
}

ScriptedServer::ScriptedServer(Script script, uint32_t address) : m_script(std::move(script)) {
  m_listener = Listen(address, &m_at);
  // Started last, because Run uses the listener at once.
  m_thread = platform::Thread::Start(&ScriptedServer::Main, this);
}

ScriptedServer::~ScriptedServer() {
  m_stop.Set();
  // The thread waits on the listener until it ends, so the join must come before the close.
  if (m_thread) m_thread->Join();
  platform::SocketClose(m_listener);
}

std::string ScriptedServer::Url(const std::string& scheme, const std::string& path) const {
  return scheme + "://127.0.0.1:" + std::to_string(m_at.port) + "/" + path;
}

std::string ScriptedServer::Received(int index) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return index >= 0 && index < static_cast<int>(m_received.size()) ? *m_received[static_cast<size_t>(index)]
                                                                   : std::string();
}

unsigned ScriptedServer::Main(void* self) {
  static_cast<ScriptedServer*>(self)->Run();
  return 0;
}

void ScriptedServer::Run() {
  for (int index = 0;; ++index) {
    SocketFd fd = platform::kNoSocket;
    // A ready listener can still yield no connection, for instance when the client has gone again;
    // fd then stays kNoSocket and the wait is repeated.
    while (fd == platform::kNoSocket) {
      if (platform::WaitSocket(m_listener, SocketWaitFor::Readable, &m_stop, platform::kInfinite) != SocketWait::Ready)
        return;
      platform::SocketAccept(m_listener, &fd, nullptr);
    }
    std::string* record;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      // Each record is its own heap string, so the pointer the connection keeps stays valid when
      // the vector grows.
      m_received.push_back(std::make_unique<std::string>());
      record = m_received.back().get();
    }
    // Counted after the record exists, so a test that sees Connections() at n can already ask for
    // Received(n - 1).
    m_accepted.fetch_add(1);
    ScriptedConnection connection(fd, &m_stop, record, &m_lock);
    m_script(connection, index);
    // What the client sent after the script was done is part of its record too (a request body).
    connection.ReadToEnd(m_stop.IsSet() ? 0 : 200);
  }
}

SocketFd ScriptedServer::Listen(uint32_t address, platform::Ipv4Endpoint* at) {
  SocketFd fd = platform::SocketOpenTcp();
  *at = platform::Ipv4Endpoint{address, 0};
  // Binding to port 0 lets the kernel choose; reading the local endpoint back puts the real port
  // into *at.
  if (!platform::SocketBind(fd, *at) || !platform::SocketListen(fd, 8) || !platform::SocketLocalEndpoint(fd, at)) {
    platform::SocketClose(fd);
    return platform::kNoSocket;
  }
  return fd;
}

SocketFd ScriptedServer::ConnectFrom(uint32_t from, const platform::Ipv4Endpoint& to) {
  SocketFd fd = platform::SocketOpenTcp();
  if (!platform::SocketBind(fd, platform::Ipv4Endpoint{from, 0})) {
    platform::SocketClose(fd);
    return platform::kNoSocket;
  }
  SocketStatus s = platform::SocketConnect(fd, to);
  // A socket turns writable when connecting fails as well, so the result has to be asked for.
  // After a timeout s is still WouldBlock and counts as failure.
  if (s == SocketStatus::WouldBlock &&
      platform::WaitSocket(fd, SocketWaitFor::Writable, nullptr, 5000) == SocketWait::Ready)
    s = platform::SocketConnectResult(fd);
  if (s != SocketStatus::Done) {
    platform::SocketClose(fd);
    return platform::kNoSocket;
  }
  return fd;
}

SocketFd ScriptedServer::AcceptOne(SocketFd listener, uint32_t timeoutMs) {
  platform::Deadline deadline(timeoutMs);
  while (!deadline.Expired()) {
    if (platform::WaitSocket(listener, SocketWaitFor::Readable, nullptr, deadline.RemainingMs()) != SocketWait::Ready)
      break;
    SocketFd fd = platform::kNoSocket;
    if (platform::SocketAccept(listener, &fd, nullptr) == SocketStatus::Done) return fd;
  }
  return platform::kNoSocket;
}

}  // namespace testsupport
