// HandOverServer: the running player's end of the hand-over: the socket a second start connects to,
// and a thread per connection that reads its one request, hands it to the handler and writes the
// answer back (HandOverProtocol.h).
//
// Who may talk to it: only processes of the user the player runs as. The socket lies in the
// owner-only instance folder, and each connection's peer is checked besides (the user the kernel
// recorded when it connected): a connection of another user is closed unread.
//
// Bounds: at most kMaxConnections connections are served at once (further ones are closed at
// once, and the second start tries again); a request must arrive whole within kRequestTimeoutMs and
// within the protocol's size bounds, or its connection is closed unanswered.
//
// Threading: Listen and Stop on one thread (the launcher's main thread). The handler is called on
// the connections' threads, several at once.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "platform/Event.h"
#include "platform/Socket.h"
#include "platform/Thread.h"
#include "zb2_stub_exe/HandOverProtocol.h"

constexpr int kMaxConnections = 8;
constexpr uint32_t kRequestTimeoutMs = 5000;

class HandOverHandler {
 public:
  // The answer to one request; may wait until the player has handled it.
  virtual HandOverAnswer Handle(const HandOverRequest& request) = 0;

 protected:
  ~HandOverHandler() = default;
};

class HandOverServer {
 public:
  explicit HandOverServer(HandOverHandler& handler);
  ~HandOverServer();
  HandOverServer(const HandOverServer&) = delete;
  HandOverServer& operator=(const HandOverServer&) = delete;

  // Listens at path (a socket a process left there when it ended is replaced) and starts serving;
  // false when the socket or the thread cannot be had. The caller must own the path (hold the
  // instance lock).
  bool Listen(const std::string& path);
  // Takes no further connection, removes the socket, drops the connections still reading and
  // waits for those whose request the handler holds: the handler must answer them.
  void Stop();

 private:
  struct Connection;
  static unsigned ListenerMain(void* self);
  static unsigned ConnectionMain(void* connection);
  void AcceptWaiting();
  void Serve(platform::SocketFd fd);
  // Joins the connections that have ended; the number still running.
  int Reap();
  bool ReadRequest(platform::SocketFd fd, HandOverRequest* request);
  void WriteAnswer(platform::SocketFd fd, const HandOverAnswer& answer);

  HandOverHandler& m_handler;
  std::string m_path;
  platform::SocketFd m_listener = platform::kNoSocket;
  platform::Event m_stop{platform::EventReset::Manual};
  std::unique_ptr<platform::Thread> m_thread;
  std::list<std::unique_ptr<Connection>> m_connections;  // the listener thread's, then Stop's
};
