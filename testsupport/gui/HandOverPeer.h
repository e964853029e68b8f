// HandOverPeer: another program of the same user talking to the running player over its hand-over
// socket, as a test's client: one numbered message per connection, written from the wire format
// itself (a 16-byte head "ZB2H", kind 3, payload length 24, 0; then the message number, 4 bytes 0,
// the first parameter as 8 bytes and the second as 8 bytes, all little-endian) and read back from
// the player's 16-byte answer ("ZB2A", status, value). It shares no code with the launcher's client,
// so a fault in the launcher's encoding shows here as a refused or misread request.
//
// Threading: any thread; nothing is kept between calls.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

struct HandOverReply {
  bool answered = false;  // a whole answer in form came back
  int32_t status = -1;    // 0 handled, 1 dropped, 2 closing
  int64_t value = 0;
};

// The running player's hand-over socket in the instance folder under runtimeFolder
// ($XDG_RUNTIME_DIR): the one socket there, empty while there is none.
std::string FindHandOverSocket(const std::string& runtimeFolder);

// Sends the message and waits up to timeoutMs for the answer.
HandOverReply SendHandOverMessage(const std::string& socketPath, uint32_t message, uint64_t first, int64_t second,
                                  uint32_t timeoutMs = 30000);

}  // namespace testsupport
