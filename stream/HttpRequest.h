// The HTTP request of an Open: http and xcst URLs, and ftp URLs through a proxy. It connects (directly
// or to the proxy), writes one request with the range and the credentials, and for reading takes the
// response header block, classifies the status and leaves the connection at the first body byte. For
// writing the connection is left ready for the body: the server answers only once it has it.
//
// Threading: on the thread inside Open.
#pragma once

#include <cstdint>

#include "stream/INetStream.h"
#include "stream/NetConnection.h"
#include "stream/NetUrl.h"
#include "stream/SocketOps.h"

struct HttpRequestInputs {
  const char* scheme = "http";  // the scheme the request names: "http" (also for xcst) or "ftp"
  const NetUrl* url = nullptr;  // host, path, user and password
  uint16_t port = 80;           // the URL's port or the scheme's default
  uint32_t mode = kNetRead;
  const char* protocolVersion = "HTTP/1.1";
  int64_t start = 0;
  int64_t length = kNetUnknownLength;
  const ProxySettings* proxy = nullptr;  // null: straight to the host
  INetHeaderList* requestHeaders = nullptr;
  // After a redirect to another host the caller's own "Authorization" header is not sent there.
  bool withholdAuthorization = false;
  HostLookup lookup = &LookUpHost;
};

// 0, or a "Stream" entry: 6 (bad mode), 13 (a proxy port that is no port), 16 (the connection dropped
// while sending), 18 (a redirect: the "location" header names where), 19 (400 or 404), 21 (any other
// status; a block without a status, beyond its cap or with a bare CR; Content-Length headers that
// disagree; a 206 whose Content-Range does not begin at the start asked for), the connection loop's
// entries, and kErrOutOfMemory. After a failure the socket is closed.
//
// A 200 to a request for a later start is the whole resource: the connection's body decoder passes
// over the bytes before the start, and the content length is what is left after them. The length of a
// 206 is its Content-Range's where it has one, and a chunked body's is unknown unless so given.
int HttpRequest(const HttpRequestInputs& in, const NetCall& call, NetConnection* connection);

// The header reader: receives into the connection's buffer until the block has ended, and leaves the
// read position at the body's first byte: 0, or the receive's failure, the budget's entry 0 or 1 (a
// kDontWait budget that ends before the block counts as spent: entry 1), or entry 21 for a block
// beyond its cap or with a bare CR.
int ReadHeaderBlock(NetConnection* connection, http::ResponseHeaderParser* parser, NetBudget* budget);

// The request text HttpRequest sends (without connecting): 0 or kErrOutOfMemory.
int BuildHttpRequest(const HttpRequestInputs& in, TString<char>* out);
