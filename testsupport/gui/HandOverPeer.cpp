/*
 * Finds the player's socket in a folder and carries out one request and answer over a fresh
 * connection. The request is built as a byte string, sent and answered through Exchange, and the
 * answer is decoded only once it is whole and carries the right tag. Any failure on the way gives
 * the reply's defaults, with answered false.
 */
#include "testsupport/gui/HandOverPeer.h"

#include <filesystem>

#include "platform/LocalSocket.h"

namespace testsupport {

namespace {

// Lowest byte first whatever the machine's own order: 24 in 4 bytes goes out as 18 00 00 00 in
// hex.
void PutLittle(std::string* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Starts at the highest byte and shifts down to the lowest. The unsigned cast stops bytes from
// 0x80 up being sign-extended into the value. The caller makes sure that at + bytes lies within
// the string.
uint64_t GetLittle(const std::string& in, size_t at, int bytes) {
  uint64_t value = 0;
  for (int i = bytes; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(in[at + i]);
  return value;
}

// Sends every byte, then reads until the answer's 16 bytes are in or the peer ends.
bool Exchange(platform::SocketFd fd, const std::string& request, std::string* answer, uint32_t timeoutMs) {
  // A send may take only part of the request, so the loop goes on from what was taken. The
  // time-out applies to each wait, not to the whole exchange.
  size_t sent = 0;
  while (sent < request.size()) {
    size_t n = 0;
    const platform::SocketStatus s = platform::SocketSend(fd, request.data() + sent, request.size() - sent, &n);
    if (s == platform::SocketStatus::Done)
      sent += n;
    else if (s != platform::SocketStatus::WouldBlock ||
             platform::WaitSocket(fd, platform::SocketWaitFor::Writable, nullptr, timeoutMs) !=
                 platform::SocketWait::Ready)
      return false;
  }
  // Asks only for the bytes still missing, so neither the buffer nor the answer can grow past 16.
  while (answer->size() < 16) {
    char buffer[16];
    size_t n = 0;
    const platform::SocketStatus s = platform::SocketReceive(fd, buffer, 16 - answer->size(), &n);
    if (s == platform::SocketStatus::Done)
      answer->append(buffer, n);
    else if (s != platform::SocketStatus::WouldBlock ||
             platform::WaitSocket(fd, platform::SocketWaitFor::Readable, nullptr, timeoutMs) !=
                 platform::SocketWait::Ready)
      return false;
  }
  return true;
}

}  // namespace

std::string FindHandOverSocket(const std::string& runtimeFolder) {
  // With the error code passed, a folder that does not exist gives an empty listing instead of an
  // exception, and so an empty path.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(runtimeFolder + "/zimbrel2", error))
    if (entry.path().extension() == ".socket" && entry.is_socket(error)) return entry.path().string();
  return std::string();
}

HandOverReply SendHandOverMessage(const std::string& socketPath, uint32_t message, uint64_t first, int64_t second,
                                  uint32_t timeoutMs) {
  HandOverReply reply;
  // The head takes 16 bytes and the payload 4 + 4 + 8 + 8 = 24, the length written in the head; a
  // change to the payload must change that number too.
  std::string request = "ZB2H";
  PutLittle(&request, 3, 4);
  PutLittle(&request, 24, 4);
  PutLittle(&request, 0, 4);
  PutLittle(&request, message, 4);
  PutLittle(&request, 0, 4);
  PutLittle(&request, first, 8);
  PutLittle(&request, static_cast<uint64_t>(second), 8);
  platform::SocketFd fd;
  if (platform::LocalConnect(socketPath, &fd) != platform::SocketStatus::Done) return reply;
  std::string answer;
  const bool whole = Exchange(fd, request, &answer, timeoutMs);
  // Closed before the answer is judged, so both returns below leave no descriptor open.
  platform::SocketClose(fd);
  if (!whole || answer.compare(0, 4, "ZB2A") != 0) return reply;
  reply.answered = true;
  // The casts bring back the sign: four FF bytes read as 4294967295 and become -1.
  reply.status = static_cast<int32_t>(GetLittle(answer, 4, 4));
  reply.value = static_cast<int64_t>(GetLittle(answer, 8, 8));
  return reply;
}

}  // namespace testsupport
