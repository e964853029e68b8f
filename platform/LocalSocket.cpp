/*
 * Makes, connects and accepts Unix-domain stream sockets, and turns errno into the SocketStatus a
 * caller acts on. Listening and connecting both build the address first, so an unusable path fails
 * before a descriptor exists. When a later step fails the descriptor is closed here; otherwise it
 * is handed to the caller.
 */
#include "platform/LocalSocket.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace platform {

namespace {

bool MakeAddress(const std::string& path, sockaddr_un* a) {
  // 107 bytes leave one of sun_path's 108 for the zero that memset puts there. An embedded zero
  // would make the kernel see a shorter name.
  if (path.empty() || path.size() > kMaxLocalSocketPath || path.find('\0') != std::string::npos) return false;
  std::memset(a, 0, sizeof *a);
  a->sun_family = AF_UNIX;
  std::memcpy(a->sun_path, path.data(), path.size());
  return true;
}

SocketFd OpenLocal() {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  return fd < 0 ? kNoSocket : fd;
}

bool IsSocket(const std::string& path) {
  struct stat st;
  // lstat does not follow a link, so a link to a socket answers false and is never unlinked.
  return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

SocketFd LocalListen(const std::string& path, int backlog) {
  sockaddr_un a;
  if (!MakeAddress(path, &a)) return kNoSocket;
  // Whoever owns the path may take it over: a socket still there was left by a process that ended.
  if (IsSocket(path)) unlink(path.c_str());
  SocketFd fd = OpenLocal();
  if (fd == kNoSocket) return kNoSocket;
  // Whatever else is still at path makes bind fail with EADDRINUSE.
  if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0) {
    close(fd);
    return kNoSocket;
  }
  return fd;
}

bool LocalRemove(const std::string& path) { return IsSocket(path) && unlink(path.c_str()) == 0; }

SocketStatus LocalConnect(const std::string& path, SocketFd* out) {
  *out = kNoSocket;
  sockaddr_un a;
  if (!MakeAddress(path, &a)) return SocketStatus::Failed;
  SocketFd fd = OpenLocal();
  if (fd == kNoSocket) return SocketStatus::Failed;
  int r;
  do {
    r = connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  } while (r != 0 && errno == EINTR);
  if (r == 0) {
    *out = fd;
    return SocketStatus::Done;
  }
  // Saved first, since close may change errno.
  int error = errno;
  close(fd);
  if (error == EAGAIN) return SocketStatus::WouldBlock;
  if (error == ECONNREFUSED || error == ENOENT) return SocketStatus::Refused;
  return SocketStatus::Failed;
}

SocketStatus LocalAccept(SocketFd listener, SocketFd* accepted) {
  *accepted = kNoSocket;
  int fd;
  do {
    // On Linux an accepted socket does not inherit these flags from the listener, so they are
    // asked for again.
    fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    *accepted = fd;
    return SocketStatus::Done;
  }
  // A connection that was reset while it waited is gone: nothing to take now.
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) return SocketStatus::WouldBlock;
  return SocketStatus::Failed;
}

bool LocalPeerUser(SocketFd fd, uint32_t* uid) {
  ucred credentials;
  socklen_t length = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
    return false;
  *uid = credentials.uid;
  return true;
}

bool LocalPeerIsThisUser(SocketFd fd) {
  uint32_t uid;
  return LocalPeerUser(fd, &uid) && uid == static_cast<uint32_t>(geteuid());
}

}  // namespace platform
