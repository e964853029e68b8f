/*
 * Connects to the player's socket, sends the encoded request, then reads an answer of fixed size
 * and decodes it. Both transfer loops carry on over partial results and wait for the socket only
 * when it would block. Once connected, a Connection owns the descriptor, so each return after that
 * closes it.
 */
#include "zb2_stub_exe/HandOverClient.h"

#include "platform/LocalSocket.h"
#include "platform/Time.h"

namespace {

class Connection {
 public:
  explicit Connection(platform::SocketFd fd) : m_fd(fd) {}
  ~Connection() { platform::SocketClose(m_fd); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool SendAll(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      size_t sent = 0;
      platform::SocketStatus s = platform::SocketSend(m_fd, bytes.data() + done, bytes.size() - done, &sent);
      if (s == platform::SocketStatus::Done)
        done += sent;
      else if (s != platform::SocketStatus::WouldBlock || !Wait(platform::SocketWaitFor::Writable))
        return false;
    }
    return true;
  }

  bool ReceiveAll(std::string* bytes, size_t count) {
    bytes->clear();
    while (bytes->size() < count) {
      // The buffer holds one answer, so count must not exceed kHandOverAnswerBytes: what is still
      // missing is the length passed to the receive.
      char buffer[kHandOverAnswerBytes];
      size_t got = 0;
      platform::SocketStatus s = platform::SocketReceive(m_fd, buffer, count - bytes->size(), &got);
      if (s == platform::SocketStatus::Done)
        bytes->append(buffer, got);
      else if (s != platform::SocketStatus::WouldBlock || !Wait(platform::SocketWaitFor::Readable))
        return false;
    }
    return true;
  }

 private:
  bool Wait(platform::SocketWaitFor what) {
    return platform::WaitSocket(m_fd, what, nullptr, platform::kInfinite) == platform::SocketWait::Ready;
  }
  platform::SocketFd m_fd;
};

}  // namespace

HandOverAttempt TryHandOver(const std::string& socketPath, const std::string& request, HandOverAnswer* answer) {
  platform::SocketFd fd;
  if (platform::LocalConnect(socketPath, &fd) != platform::SocketStatus::Done) return HandOverAttempt::NotListening;
  Connection connection(fd);
  if (request.empty()) return HandOverAttempt::Connected;
  std::string bytes;
  // The answer is read only after the request went out whole, and *answer is written only when the
  // 16 bytes parse.
  if (!connection.SendAll(request) || !connection.ReceiveAll(&bytes, kHandOverAnswerBytes) ||
      !ParseAnswer(bytes, answer))
    return HandOverAttempt::NoAnswer;
  return HandOverAttempt::Answered;
}
