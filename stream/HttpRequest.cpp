#include "stream/HttpRequest.h"

#include <algorithm>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/PathUtils.h"
#include "stream/NetText.h"
#include "stream/StreamErrors.h"

namespace {

// Room the header block grows by while it is read.
constexpr int kBlockStep = 512;

enum HttpStatus : int {
  kStatusOk = 200,
  kStatusPartialContent = 206,
  kStatusMovedPermanently = 301,
  kStatusFound = 302,
  kStatusBadRequest = 400,
  kStatusNotFound = 404,
};

bool AppendLine(TString<char>* out, const char* name, const TString<char>& value) {
  return out->AppendFormat("%s: %s\r\n", name, value.Chars()) >= 0;
}

bool AppendRequestLine(const HttpRequestInputs& in, const TString<char>& host, TString<char>* out) {
  const NetUrl& url = *in.url;
  const char* method = in.mode == kNetWrite ? "PUT" : "GET";
  if (!in.proxy)
    return out->AppendFormat("%s /%s %s\r\nHost: %s\r\n", method, url.path.Chars(), in.protocolVersion, host.Chars()) >=
           0;
  bool ftp = CompareText(in.scheme, "ftp", false) == 0;
  if (ftp && (url.hasUser || url.hasPassword))
    return out->AppendFormat("%s %s://%s%s%s@%s:%d/%s %s\r\nHost: %s\r\n", method, in.scheme, url.user.Chars(),
                             url.hasPassword ? ":" : "", url.hasPassword ? url.password.Chars() : "", host.Chars(),
                             static_cast<int>(in.port), url.path.Chars(), in.protocolVersion, host.Chars()) >= 0;
  return out->AppendFormat("%s %s://%s:%d/%s %s\r\nHost: %s\r\n", method, in.scheme, host.Chars(),
                           static_cast<int>(in.port), url.path.Chars(), in.protocolVersion, host.Chars()) >= 0;
}

// The caller's headers, one line each, in order.
bool AppendRequestHeaders(const HttpRequestInputs& in, TString<char>* out) {
  if (!in.requestHeaders) return true;
  for (int i = 0; i < in.requestHeaders->Count(); ++i) {
    const char* name = in.requestHeaders->Name(i);
    if (in.withholdAuthorization && CompareText(name, "Authorization", false) == 0) continue;
    if (out->AppendFormat("%s: %s\r\n", name, in.requestHeaders->Value(i)) < 0) return false;
  }
  return true;
}

// The byte range: offsets of the first and last byte wanted.
bool AppendRange(const HttpRequestInputs& in, TString<char>* out) {
  bool toTheEnd = in.length < 0;
  TString<char> range;
  if (in.start > 0 || (!toTheEnd && in.mode == kNetRead)) {
    range = "bytes=";
    range += nettext::DecimalText(in.start);
    range += "-";
    if (!toTheEnd) range += nettext::DecimalText(in.start + in.length - 1);
  }
  if (!range.IsEmpty()) {
    if (!AppendLine(out, "Range", range)) return false;
    if (in.mode == kNetRead && !AppendLine(out, "Requested-range", range)) return false;
  }
  // A body of unknown length has no length to announce.
  if (in.mode == kNetWrite && !toTheEnd && !AppendLine(out, "Content-length", nettext::DecimalText(in.length)))
    return false;
  return true;
}

// "<name>: Basic <base64 of user, or of user:password>": false when memory ran out.
bool AppendBasic(TString<char>* out, const char* name, const TString<char>& user, const TString<char>& password) {
  TString<char> plain(user);
  if (!password.IsEmpty()) {
    plain += ":";
    plain += password;
  }
  TString<char> encoded = http::Base64Encode(plain.Chars(), plain.Length());
  return !encoded.IsEmpty() && out->AppendFormat("%s: Basic %s\r\n", name, encoded.Chars()) >= 0;
}

// The credentials of the URL (not sent for ftp: those go into the request line), then the proxy's.
int AppendCredentials(const HttpRequestInputs& in, TString<char>* out) {
  const NetUrl& url = *in.url;
  if (url.hasUser && !url.user.IsEmpty() && CompareText(in.scheme, "ftp", false) != 0 &&
      !AppendBasic(out, "Authorization", url.user, url.password))
    return kErrOutOfMemory;
  if (in.proxy && !in.proxy->user.IsEmpty() &&
      !AppendBasic(out, "Proxy-Authorization", in.proxy->user, in.proxy->password))
    return kErrOutOfMemory;
  return 0;
}

int Classify(int status) {
  switch (status) {
    case kStatusOk:
    case kStatusPartialContent:
      return 0;
    case kStatusMovedPermanently:
    case kStatusFound:
      return StreamError(kStreamRedirected);
    case kStatusBadRequest:
    case kStatusNotFound:
      return StreamError(kStreamHttpNoSuchFile);
    default:
      return StreamError(kStreamHttpError);
  }
}

// Where the body the server sent begins and how long it is: 0 with the connection's content length and
// body decoder set, or entry 21 for framing that cannot be trusted.
//  - Chunked coding frames the body itself: a Content-Length beside it is ignored.
//  - Two Content-Length headers that disagree: the body's end cannot be told.
//  - 206: the part must begin where it was asked to; its Content-Range, when it has one, gives its
//    length.
//  - 200 to a request that asked for a later start: the whole resource, from its first byte; the
//    bytes before the start are passed over as they are read, and the length is what is left after
//    them.
int TakeFraming(const HttpRequestInputs& in, int status, NetConnection* c) {
  const char* coding = c->responseHeaders.Find("Transfer-encoding");
  const bool chunked = coding && CompareText(coding, "chunked", false) == 0;
  int64_t length = kNetUnknownLength;
  if (!chunked && !http::ContentLengthOf(c->responseHeaders, &length)) return StreamError(kStreamHttpError);
  int64_t skip = 0;
  if (status == kStatusPartialContent) {
    const char* range = c->responseHeaders.Find("content-range");
    int64_t first = 0;
    if (range && !http::ParseContentRange(range, &first, &length)) return StreamError(kStreamHttpError);
    if (range && first != in.start) return StreamError(kStreamHttpError);
  } else if (in.start > 0) {
    skip = in.start;
    if (length >= 0) length = std::max<int64_t>(0, length - in.start);
  }
  c->contentLength = length;
  c->body.Reset(chunked, skip);
  return 0;
}

int Fail(NetConnection* c, int code) {
  c->CloseSocket();
  return code;
}

}  // namespace

int ReadHeaderBlock(NetConnection* c, http::ResponseHeaderParser* parser, NetBudget* budget) {
  while (!parser->Ended()) {
    if (int rc = budget->Pass()) return rc == NetBudget::kSpent ? StreamError(kStreamTimedOut) : rc;
    if (!c->received.MakeRoom(kBlockStep, http::kMaxHeaderBlock)) return StreamError(kStreamHttpError);
    int n = SocketReceive(c->socket, c->received.FreeSpace(), c->received.FreeCount(), budget->ForSocket(),
                          budget->Abort());
    if (n < 0) return n;
    if (n == 0) return StreamError(kStreamTimedOut);
    c->received.Commit(n);
    parser->Feed(c->received.Data(), c->received.Available(), &c->responseHeaders);
    if (parser->Refused()) return StreamError(kStreamHttpError);
  }
  c->received.Consume(parser->BlockLength());
  return 0;
}

int BuildHttpRequest(const HttpRequestInputs& in, TString<char>* out) {
  out->Release();
  const NetUrl& url = *in.url;
  if (!AppendRequestLine(in, url.host, out)) return kErrOutOfMemory;
  if (out->AppendFormat("Location: %s://%s:%d/%s\r\n", in.scheme, url.host.Chars(), static_cast<int>(in.port),
                        url.path.Chars()) < 0)
    return kErrOutOfMemory;
  if (!AppendRequestHeaders(in, out) || !AppendRange(in, out)) return kErrOutOfMemory;
  if (int rc = AppendCredentials(in, out)) return rc;
  // No "From:" line: it would tell every server this computer's name.
  *out += "\r\n";
  return 0;
}

int HttpRequest(const HttpRequestInputs& in, const NetCall& call, NetConnection* c) {
  if (in.mode != kNetRead && in.mode != kNetWrite) return StreamError(kStreamUnsupportedOperation);
  c->received.Reset();
  c->body.Reset(false, 0);

  ConnectTarget target{in.url->host.Chars(), in.port, false};
  TString<char> proxyHost;
  if (in.proxy) {
    int32_t proxyPort;
    http::ParseProxyAddress(in.proxy->address.Chars(), &proxyHost, &proxyPort);
    if (proxyPort == kBadPort) return StreamError(kStreamInvalidPort);
    target = ConnectTarget{proxyHost.Chars(), static_cast<uint16_t>(proxyPort), true};
  }
  if (int rc = ConnectionLoop(target, call, &c->socket, &c->localAddress, in.lookup)) return rc;
  // The request is built only now: a client that hears this state may still
  // add headers that depend on the connection (its local port).
  call.Report(kNetStateConnected);
  TString<char> request;
  if (int rc = BuildHttpRequest(in, &request)) return Fail(c, rc);

  call.Report(kNetStateSending);
  int sent = SocketSend(c->socket, request.Chars(), request.Length(), kNoTimeLimit, call.abort);
  if (sent < 0) return Fail(c, sent == kErrResourceUnavailable ? StreamError(kStreamDropped) : sent);

  if (in.mode == kNetWrite) {
    c->contentLength = in.length;
    call.Report(kNetStateSendingFile);
    return 0;
  }

  call.Report(kNetStateWaiting);
  http::ResponseHeaderParser parser;
  NetBudget budget(kNoTimeLimit, call.abort);
  if (int rc = ReadHeaderBlock(c, &parser, &budget)) return Fail(c, rc);
  if (parser.Status() == http::ResponseHeaderParser::kNoStatus) return Fail(c, StreamError(kStreamHttpError));
  if (int rc = Classify(parser.Status())) return Fail(c, rc);
  if (int rc = TakeFraming(in, parser.Status(), c)) return Fail(c, rc);
  call.Report(kNetStateRetrieving);
  return 0;
}
