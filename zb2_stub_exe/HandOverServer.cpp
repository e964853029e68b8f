/*
 * Runs one listener thread that waits for connections and starts a further thread for each one it
 * takes on. That thread reads a request, blocks in the handler until there is an answer, writes it
 * and closes the socket. The listener thread alone changes m_connections until Stop has joined it,
 * so the list has no lock. The manual-reset m_stop wakes the listener and the threads still
 * reading.
 */
#include "zb2_stub_exe/HandOverServer.h"

#include <algorithm>

#include "platform/Deadline.h"
#include "platform/LocalSocket.h"

namespace {

constexpr int kBacklog = 16;
constexpr size_t kReadChunk = 64 * 1024;

}  // namespace

// The server's list owns it and the thread uses it through a bare pointer, so it may be destroyed
// only after the thread was joined.
struct HandOverServer::Connection {
  HandOverServer* server;
  platform::SocketFd fd;
  std::unique_ptr<platform::Thread> thread;
};

HandOverServer::HandOverServer(HandOverHandler& handler) : m_handler(handler) {}

HandOverServer::~HandOverServer() { Stop(); }

bool HandOverServer::Listen(const std::string& path) {
  if (m_listener != platform::kNoSocket) return false;
  m_listener = platform::LocalListen(path, kBacklog);
  if (m_listener == platform::kNoSocket) return false;
  m_path = path;
  // Stop leaves the event set, and a listener started with it still set could end at once.
  m_stop.Reset();
  m_thread = platform::Thread::Start(&ListenerMain, this);
  if (!m_thread) {
    Stop();
    return false;
  }
  return true;
}

void HandOverServer::Stop() {
  m_stop.Set();
  // The listener goes first: once it is joined nothing adds to m_connections, and the loop below
  // meets them all.
  if (m_thread) m_thread->Join();
  m_thread.reset();
  for (auto& c : m_connections) c->thread->Join();
  m_connections.clear();
  // Only a socket that was opened here is removed, so a second Stop leaves the path alone.
  if (m_listener != platform::kNoSocket) {
    platform::SocketClose(m_listener);
    platform::LocalRemove(m_path);
  }
  m_listener = platform::kNoSocket;
}

unsigned HandOverServer::ListenerMain(void* self) {
  auto* server = static_cast<HandOverServer*>(self);
  for (;;) {
    platform::SocketWait w =
        platform::WaitSocket(server->m_listener, platform::SocketWaitFor::Readable, &server->m_stop, platform::kInfinite);
    if (w != platform::SocketWait::Ready) return 0;
    server->AcceptWaiting();
  }
}

void HandOverServer::AcceptWaiting() {
  platform::SocketFd fd;
  while (platform::LocalAccept(m_listener, &fd) == platform::SocketStatus::Done) {
    // Another user's connection is closed unread: the hand-over is the user's own.
    if (!platform::LocalPeerIsThisUser(fd) || Reap() >= kMaxConnections) {
      platform::SocketClose(fd);
      continue;
    }
    Serve(fd);
  }
}

void HandOverServer::Serve(platform::SocketFd fd) {
  auto connection = std::make_unique<Connection>();
  connection->server = this;
  connection->fd = fd;
  // The thread may run before the push_back below; its pointer stays good because moving the
  // unique_ptr does not move the Connection.
  connection->thread = platform::Thread::Start(&ConnectionMain, connection.get());
  if (!connection->thread) {
    platform::SocketClose(fd);
    return;
  }
  m_connections.push_back(std::move(connection));
}

int HandOverServer::Reap() {
  for (auto c = m_connections.begin(); c != m_connections.end();) {
    if ((*c)->thread->Join(0))
      c = m_connections.erase(c);
    else
      ++c;
  }
  return static_cast<int>(m_connections.size());
}

unsigned HandOverServer::ConnectionMain(void* connection) {
  auto* c = static_cast<Connection*>(connection);
  HandOverRequest request;
  if (c->server->ReadRequest(c->fd, &request)) c->server->WriteAnswer(c->fd, c->server->m_handler.Handle(request));
  platform::SocketClose(c->fd);
  return 0;
}

bool HandOverServer::ReadRequest(platform::SocketFd fd, HandOverRequest* request) {
  // One deadline covers the whole request, so bytes that trickle in do not extend it.
  platform::Deadline deadline(kRequestTimeoutMs);
  std::string bytes;
  size_t need = kHandOverHeadBytes;
  for (;;) {
    while (bytes.size() < need) {
      size_t want = std::min(need - bytes.size(), kReadChunk), got = 0;
      size_t at = bytes.size();
      bytes.resize(at + want);
      platform::SocketStatus s = platform::SocketReceive(fd, &bytes[at], want, &got);
      bytes.resize(at + got);
      if (s == platform::SocketStatus::Done) continue;
      if (s != platform::SocketStatus::WouldBlock || deadline.Expired()) return false;
      if (platform::WaitSocket(fd, platform::SocketWaitFor::Readable, &m_stop, deadline.RemainingMs()) !=
          platform::SocketWait::Ready)
        return false;
    }
    // After the head of a request with 24 payload bytes, need grows from 16 to 40 and the outer
    // loop reads the remaining 24. The break for Incomplete leaves only the switch.
    switch (ParseRequest(bytes, &need, request)) {
      case ParseState::Done:
        return true;
      case ParseState::Refused:
        return false;
      case ParseState::Incomplete:
        break;
    }
  }
}

void HandOverServer::WriteAnswer(platform::SocketFd fd, const HandOverAnswer& answer) {
  const std::string bytes = EncodeAnswer(answer);
  platform::Deadline deadline(kRequestTimeoutMs);
  size_t done = 0;
  while (done < bytes.size()) {
    size_t sent = 0;
    platform::SocketStatus s = platform::SocketSend(fd, bytes.data() + done, bytes.size() - done, &sent);
    if (s == platform::SocketStatus::Done) {
      done += sent;
      continue;
    }
    // This wait ignores m_stop, so an answer the handler gave can still go out during Stop, within
    // the deadline.
    if (s != platform::SocketStatus::WouldBlock || deadline.Expired() ||
        platform::WaitSocket(fd, platform::SocketWaitFor::Writable, nullptr, deadline.RemainingMs()) !=
            platform::SocketWait::Ready)
      return;
  }
}
