// NetConnection: what an open stream keeps of its connection, filled by the HTTP request and the FTP
// open and read by the stream's Read and Write.
//
// Threading: belongs to its stream.
#pragma once

#include <cstdint>

#include "platform/Socket.h"
#include "stream/HttpProtocol.h"
#include "stream/INetStream.h"
#include "stream/NetHeaderList.h"
#include "stream/ReceiveBuffer.h"

struct NetConnection {
  // The connection that carries the data (FTP: the data connection).
  platform::SocketFd socket = platform::kNoSocket;
  // Response header bytes and body bytes that came with them (HTTP), or the FTP control replies.
  ReceiveBuffer received;
  NetHeaderList responseHeaders;
  int64_t contentLength = kNetUnknownLength;
  bool chunked = false;
  http::ChunkedDecoder chunks;
  // Local end of the connection the connection loop made (network order).
  uint32_t localAddress = 0;

  // Closes the socket; the rest stays for the caller to see.
  void CloseSocket() {
    platform::SocketClose(socket);
    socket = platform::kNoSocket;
  }
};
