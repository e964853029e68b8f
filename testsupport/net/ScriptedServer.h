// ScriptedServer: a TCP server inside the test program that answers with exactly the bytes a test
// scripts: fixed responses, chunked bodies, status lines of streaming servers, dropped connections,
// stalls, floods, and whole FTP dialogues (with their own data connections).
//
// Threading: the server accepts on a thread of its own and runs the script for each connection there,
// one connection after another. The test thread reads what each connection received (Received) once
// the client is done with it. Destroying the server ends a script that waits: every read and stall
// also watches the server's stop event.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/Socket.h"
#include "platform/Thread.h"

namespace testsupport {

// One accepted connection, as a script sees it.
class ScriptedConnection {
 public:
  ScriptedConnection(platform::SocketFd fd, platform::Event* stop, std::string* received, std::mutex* lock);
  ~ScriptedConnection();

  // Reads until the bytes received end with terminator ("\r\n\r\n": a request's header block; "\n": a
  // command line) and answers what came since the last read; "" when the peer closed, the server
  // stops or timeoutMs passed first.
  std::string ReadUntil(const std::string& terminator, uint32_t timeoutMs = 5000);
  // Reads whatever comes until the peer closes (or timeoutMs).
  std::string ReadToEnd(uint32_t timeoutMs = 5000);
  bool Send(const std::string& bytes);
  // Waits until the peer closes the connection, the server stops or ms pass, sending nothing.
  void Stall(uint32_t ms);
  // Sends unit over and over, as fast as the peer takes it, until the peer closes the connection, the
  // server stops or ms pass (a hostile server: endless continuation lines, empty chunk lines). The
  // bytes sent.
  uint64_t Flood(const std::string& unit, uint32_t ms = 10000);
  // Ends the connection now (the peer sees the end of data).
  void Close();
  platform::SocketFd Fd() const { return m_fd; }
  platform::Ipv4Endpoint Peer() const;
  platform::Ipv4Endpoint Local() const;

 private:
  bool ReceiveSome(uint32_t timeoutMs);

  platform::SocketFd m_fd;
  platform::Event* m_stop;
  std::string* m_received;  // everything received on this connection (the server's record)
  std::mutex* m_lock;
  size_t m_taken = 0;  // how much of *m_received the script has been given
};

class ScriptedServer {
 public:
  using Script = std::function<void(ScriptedConnection&, int index)>;

  // Listens on address (127.0.0.1 unless told) at a port the kernel picks and runs script for each
  // connection, index counting from 0.
  explicit ScriptedServer(Script script, uint32_t address = platform::LoopbackAddress());
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  uint16_t Port() const { return m_at.port; }
  // <scheme>://127.0.0.1:<port>/<path>
  std::string Url(const std::string& scheme, const std::string& path) const;
  int Connections() const { return m_accepted.load(); }
  // What connection index received (the requests of an HTTP test, the commands of an FTP one).
  std::string Received(int index) const;

  // The ends of data connections an FTP script makes: a listener at a kernel-chosen port of address,
  // and an outgoing connection from a chosen local address (a foreign one, say 127.0.0.2).
  static platform::SocketFd Listen(uint32_t address, platform::Ipv4Endpoint* at);
  static platform::SocketFd ConnectFrom(uint32_t from, const platform::Ipv4Endpoint& to);
  // The next connection to listener within timeoutMs; kNoSocket when none came.
  static platform::SocketFd AcceptOne(platform::SocketFd listener, uint32_t timeoutMs);
  platform::Event* StopEvent() { return &m_stop; }

 private:
  static unsigned Main(void* self);
  void Run();

  Script m_script;
  platform::SocketFd m_listener;
  platform::Ipv4Endpoint m_at;
  platform::Event m_stop{platform::EventReset::Manual};
  std::atomic<int> m_accepted{0};
  mutable std::mutex m_lock;
  std::vector<std::unique_ptr<std::string>> m_received;
  std::unique_ptr<platform::Thread> m_thread;
};

}  // namespace testsupport
