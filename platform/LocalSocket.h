#pragma once
// LocalSocket: stream sockets named by a path in the file system (Unix-domain sockets), for talking to
// another process of this machine, and the user that process runs as.
//
// Threading: as for Socket.h: a socket belongs to one thread at a time; the functions keep no state.
// Every socket made here is non-blocking and close-on-exec; it is sent to, received from, waited for
// and closed with Socket.h's functions (SocketSend, SocketReceive, WaitSocket, SocketClose), which
// never raise SIGPIPE.
//
// Access: the kernel lets a process connect only when it may search every folder of the path and
// write the socket; the peer's user (LocalPeerUser) is what the kernel recorded when it connected, so
// a listener can refuse another user even where the folders let it in.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Socket.h"

namespace platform {

// The longest path a socket can be named by (the kernel's limit); longer ones are refused.
constexpr size_t kMaxLocalSocketPath = 107;

// A socket listening at path. A socket left there by a process that ended without removing it is
// removed first; anything else at path (a file, a folder, a link) is left alone and the listen fails.
// Only the one owner of the path may call this (whoever holds the lock that makes it the owner): a
// socket that another process still listens at would be taken from it. kNoSocket on failure.
SocketFd LocalListen(const std::string& path, int backlog);
// Removes the socket at path, nothing else; for the owner when it stops listening.
bool LocalRemove(const std::string& path);
// Connects to the socket at path: Done with *out, WouldBlock when the listener's queue is full,
// Refused when nobody listens there (no socket, or one left by a process that ended), Failed
// otherwise (the path too long, access refused by the folders).
SocketStatus LocalConnect(const std::string& path, SocketFd* out);
// Takes a pending connection: Done with *accepted, WouldBlock when none waits, Failed otherwise.
SocketStatus LocalAccept(SocketFd listener, SocketFd* accepted);
// The user id (effective) the peer process had when it connected; false when it cannot be had.
bool LocalPeerUser(SocketFd fd, uint32_t* uid);
// Whether the peer ran as the user this process runs as (its effective user) when it connected.
bool LocalPeerIsThisUser(SocketFd fd);

}  // namespace platform
