// HttpProbe: one plain HTTP GET to a peer on 127.0.0.1, for fixtures that ask a server how it is (nginx's
// connection counts, whether a streaming server's mount is live). It goes through the platform's sockets only,
// never through the code under test.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

// "GET /<path> HTTP/1.0" to 127.0.0.1:port: the response as received (status line, headers and body) until the
// server closes, maxBytes have come or timeoutMs have passed; "" when no connection could be made.
std::string HttpGet(uint16_t port, const std::string& path, size_t maxBytes = 65536, uint32_t timeoutMs = 5000);

}  // namespace testsupport
