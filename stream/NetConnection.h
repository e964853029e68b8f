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
#include "stream/SocketOps.h"

struct NetConnection {
  // The connection that carries the data (FTP: the data connection).
  platform::SocketFd socket = platform::kNoSocket;
  // Response header bytes and the body bytes that came with them (HTTP); empty for other kinds.
  ReceiveBuffer received;
  NetHeaderList responseHeaders;
  int64_t contentLength = kNetUnknownLength;
  // The chunked coding and the bytes before the start that was asked for, taken off the body.
  http::BodyDecoder body;
  // Local end of the connection the connection loop made (network order).
  uint32_t localAddress = 0;

  // Closes the socket; the rest stays for the caller to see.
  void CloseSocket() {
    platform::SocketClose(socket);
    socket = platform::kNoSocket;
  }

  // The chunked reader: one read of up to size data bytes of the body, limit data bytes (or
  // kNetUnknownLength) still expected. Each pass takes the bytes that came with the header block, or
  // else one receive, and decodes them; passes that give no data (empty chunk lines, bytes before the
  // asked start) go on as the budget allows. The data bytes (at least 1); 0 when nothing came within a
  // kDontWait budget, or the body's last chunk has come (body.Ended()); else the receive's failure,
  // the budget's entry 0 or 1, or entry 21 for a malformed chunked coding.
  int ReadBody(char* buffer, int size, int64_t limit, NetBudget* budget);
};
