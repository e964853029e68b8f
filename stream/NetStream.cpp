#include "stream/NetStream.h"

#include <algorithm>
#include <new>
#include <string>

#include "framework/foundation/BasicErrors.h"
#include "framework/foundation/PathUtils.h"
#include "platform/Process.h"
#include "stream/HttpRequest.h"
#include "stream/StreamErrors.h"

namespace {

constexpr uint16_t kHttpPort = 80;
constexpr uint16_t kXcstPort = 8000;
constexpr uint16_t kFtpPort = 21;
// Redirects followed in one Open; the next one answers "Stream" entry 18.
constexpr int kMaxRedirects = 5;
// Writes go out in pieces of at most this many bytes, and FetchToFile reads that much at a time.
constexpr int kPieceBytes = 1024;
// How long Close of an FTP upload waits for the server to confirm that it has the whole file.
constexpr int32_t kUploadConfirmMs = 10000;
// The host name when the system cannot tell its own.
constexpr char kPlaceholderHostName[] = "localhost";

bool SameHost(const NetUrl& a, uint16_t aPort, const NetUrl& b, uint16_t bPort) {
  return aPort == bPort && CompareText(a.host.Chars(), b.host.Chars(), false) == 0;
}

uint16_t DefaultPort(const NetUrl& url) {
  if (SchemeIs(url, "xcst")) return kXcstPort;
  if (SchemeIs(url, "ftp")) return kFtpPort;
  return kHttpPort;
}

uint16_t PortOf(const NetUrl& url) { return url.port > 0 ? static_cast<uint16_t>(url.port) : DefaultPort(url); }

}  // namespace

NetStream::NetStream() : m_protocolVersion("HTTP/1.1"), m_errors(RegisterStreamErrors()) {}

NetStream::~NetStream() {
  CloseConnection(Ending::Normal);
  if (m_errors) m_errors->Release();
}

const char* NetStream::GetLocalHostName() {
  // Read once per library: the name does not change while the player runs.
  static const std::string name = [] {
    std::string n = platform::HostName();
    return n.empty() ? std::string(kPlaceholderHostName) : n;
  }();
  return name.c_str();
}

const char* NetStream::GetResponseHeader(const char* name) {
  const char* value = m_connection.responseHeaders.Find(name);
  return value ? value : "";
}

void NetStream::SetProxy(const ProxySettings* settings) {
  m_hasProxy = settings != nullptr;
  if (settings) {
    m_proxy.address = settings->address;
    m_proxy.user = settings->user;
    m_proxy.password = settings->password;
  }
}

// Open -----------------------------------------------------------------------

int NetStream::Open(const char* url, uint32_t mode, int64_t start, int64_t length) {
  if (m_flags & kNetFlagOpen) CloseConnection(Ending::Normal);
  m_flags = 0;
  m_connection.responseHeaders.Clear();
  m_connection.contentLength = kNetUnknownLength;
  m_remaining = kNetUnknownLength;
  m_transferred = 0;
  m_url.Release();
  // Bytes a failed Open left behind are no part of the next connection.
  m_connection.received.Reset();
  m_connection.body.Reset(false, 0);
  if (start < 0 || length < kNetUnknownLength) return kErrInvalidParameter;
  // Nothing of a URL that could add lines to a request is sent anywhere.
  if (!IsCleanUrl(url)) return StreamError(kStreamInvalidUrl);

  Hop origin;
  origin.url = ParseUrl(url);
  origin.text = url;
  Hop hop = origin;
  for (int redirects = 0;; ++redirects) {
    uint32_t kind = 0;
    int rc = OpenOnce(hop, mode, start, length, &kind);
    if (rc == 0) {
      m_flags = (mode & (kNetFlagReadable | kNetFlagWritable)) | kind | kNetFlagOpen;
      if (kind == kNetKindRaw) m_flags |= kNetFlagReadable | kNetFlagWritable;
      m_endReached = false;
      m_remaining = m_connection.contentLength;
      m_url = hop.text;
      return 0;
    }
    if (kind != kNetKindHttp || rc != StreamError(kStreamRedirected) || redirects == kMaxRedirects) return rc;
    if (int refused = Redirect(&hop, origin)) return refused;
  }
}

// Replaces the hop by where the response's "location" leads (a relative one resolved against the URL
// of the request): 0 to follow it, else the answer of the Open (entry 18 for a scheme that is not
// followed, 21 for an empty location, 4 for a location that is no clean URL).
int NetStream::Redirect(Hop* hop, const Hop& origin) {
  const char* location = m_connection.responseHeaders.Find("location");
  if (!location || !*location) return StreamError(kStreamHttpError);
  if (!IsCleanUrl(location)) return StreamError(kStreamInvalidUrl);
  Hop next;
  next.text = ResolveReference(hop->url, location);
  next.url = ParseUrl(next.text.Chars());
  // Only web servers are followed: a redirect must not turn a GET into a raw connection or an FTP
  // log-in somewhere else.
  if (!SchemeIs(next.url, "http") && !SchemeIs(next.url, "xcst")) return StreamError(kStreamRedirected);
  if (next.url.port == kBadPort) return StreamError(kStreamInvalidPort);

  next.leftOrigin = hop->leftOrigin || !SameHost(next.url, PortOf(next.url), origin.url, PortOf(origin.url));
  // The credentials of the URL the caller gave go along only while the redirects stay on its host.
  if (!next.leftOrigin && !next.url.hasUser && origin.url.hasUser) {
    next.url.hasUser = true;
    next.url.user = origin.url.user;
    next.url.hasPassword = origin.url.hasPassword;
    next.url.password = origin.url.password;
  }
  m_requestHeaders.Set("Referer", WithoutUserInfo(hop->text.Chars()).Chars());
  Call().Report(kNetStateRedirected);
  m_connection.responseHeaders.Clear();
  *hop = next;
  return 0;
}

int NetStream::OpenOnce(const Hop& hop, uint32_t mode, int64_t start, int64_t length, uint32_t* kind) {
  const NetUrl& url = hop.url;
  if (url.port == kBadPort) return StreamError(kStreamInvalidPort);
  if (SchemeIs(url, "http") || SchemeIs(url, "xcst")) {
    *kind = kNetKindHttp;
    return OpenHttp(hop, "http", PortOf(url), mode, start, length);
  }
  if (SchemeIs(url, "ftp")) {
    if (m_hasProxy) {
      *kind = kNetKindHttp;
      return OpenHttp(hop, "ftp", PortOf(url), mode, start, length);
    }
    *kind = kNetKindFtp;
    return OpenFtp(url, PortOf(url), mode, start, length);
  }
  if (SchemeIs(url, "telnet") || SchemeIs(url, "raw")) {
    *kind = kNetKindRaw;
    return OpenRaw(url, start);
  }
  return StreamError(kStreamUnknownProtocol);
}

int NetStream::OpenHttp(const Hop& hop, const char* scheme, uint16_t port, uint32_t mode, int64_t start,
                        int64_t length) {
  HttpRequestInputs in;
  in.scheme = scheme;
  in.url = &hop.url;
  in.port = port;
  in.mode = mode;
  in.protocolVersion = m_protocolVersion.Chars();
  in.start = start;
  in.length = length;
  in.proxy = m_hasProxy ? &m_proxy : nullptr;
  in.requestHeaders = &m_requestHeaders;
  in.withholdAuthorization = hop.leftOrigin;
  in.lookup = m_lookup;
  return HttpRequest(in, Call(), &m_connection);
}

int NetStream::OpenRaw(const NetUrl& url, int64_t start) {
  if (start != 0) return StreamError(kStreamCannotSeek);
  if (!url.path.IsEmpty()) return StreamError(kStreamRawWithPath);
  if (url.port == kNoPort) return StreamError(kStreamRawWithoutPort);
  ConnectTarget target{url.host.Chars(), static_cast<uint16_t>(url.port), false};
  int rc = ConnectionLoop(target, Call(), &m_connection.socket, &m_connection.localAddress, m_lookup);
  m_connection.contentLength = kNetUnknownLength;
  return rc;
}

int NetStream::OpenFtp(const NetUrl& url, uint16_t port, uint32_t mode, int64_t start, int64_t length) {
  if (url.path.IsEmpty()) return StreamError(kStreamFtpNoSuchFile);
  if (mode != kNetRead && mode != kNetWrite) return StreamError(kStreamUnsupportedOperation);
  FtpTarget target;
  target.user = url.hasUser ? url.user : TString<char>("anonymous");
  target.password = url.hasPassword ? url.password : TString<char>(kAnonymousPassword);
  TString<char> path = UnescapeUrl(url.path.Chars());
  // Every text goes into a command line: one that could end the line early is refused unsent.
  if (!IsCleanCommandText(path.Chars(), path.Length()) ||
      !IsCleanCommandText(target.user.Chars(), target.user.Length()) ||
      !IsCleanCommandText(target.password.Chars(), target.password.Length()))
    return StreamError(kStreamInvalidUrl);
  SplitFtpPath(path.Chars(), &target.directory, &target.fileName);
  target.mode = mode;
  target.start = start;
  target.length = length;

  NetCall call = Call();
  ConnectTarget server{url.host.Chars(), port, false};
  if (int rc = ConnectionLoop(server, call, &m_control, &m_connection.localAddress, m_lookup)) return rc;
  int rc = NegotiateFtp(target, call);
  if (rc != 0) {
    m_ftp.reset();
    platform::SocketClose(m_control);
    m_control = platform::kNoSocket;
    return rc;
  }
  int64_t size = mode == kNetRead ? m_ftp->FileSize() : length;
  if (mode == kNetRead && size >= 0) {
    size = std::max<int64_t>(0, size - start);
    if (length >= 0) size = std::min(size, length);
  }
  m_connection.contentLength = size;
  return 0;
}

// Talks with the server until the data connection stands: 0, or the failure.
int NetStream::NegotiateFtp(const FtpTarget& target, const NetCall& call) {
  m_ftp.reset(new (std::nothrow) FtpSession(m_control, target, &m_connection.responseHeaders));
  if (!m_ftp) return kErrOutOfMemory;
  if (!m_ftp->HasDataSocket()) return StreamError(kStreamSocketError);
  call.Report(kNetStateWaiting);
  NetBudget budget(kNoTimeLimit, call.abort);
  if (int rc = m_ftp->ReadReplies(call, &budget, FtpGoal::kDataConnection)) return rc;
  m_connection.socket = m_ftp->TakeDataSocket();
  return 0;
}

// Reads and writes -----------------------------------------------------------

// Takes the control connection's replies that have arrived, without waiting: 0, or a failing reply's
// answer. When reading, the server's "transfer complete" ends the data: ABOR is said once and the end
// is reached, so that the data connection's close ends the stream normally.
int NetStream::PollControl(Completion completion) {
  if (!m_ftp) return 0;
  NetCall call = Call();
  NetBudget budget(kDontWait, m_abort);
  if (int rc = m_ftp->ReadReplies(call, &budget, FtpGoal::kWhatHasArrived)) return rc;
  if (completion == Completion::EndsTheData && m_ftp->TransferComplete() && !m_endReached) {
    m_ftp->Send(kFtpAbor, call);
    m_endReached = true;
  }
  return 0;
}

int NetStream::Read(void* buffer, int32_t size, NetWait wait) {
  if (!(m_flags & kNetFlagOpen)) return StreamError(kStreamClosed);
  if (!(m_flags & kNetFlagReadable)) return StreamError(kStreamWrongKind);
  if (size == 0) return 0;
  if (size < 0 || size > kNetMaxTransfer || !buffer) return kErrInvalidParameter;
  if (Kind() == kNetKindFtp) {
    if (int rc = PollControl(Completion::EndsTheData)) {
      CloseConnection(Ending::Failed);
      return rc;
    }
  }
  if (m_remaining != 0) {
    NetBudget budget(wait == NetWait::Wait ? kNoTimeLimit : kDontWait, m_abort);
    int n = m_connection.ReadBody(static_cast<char*>(buffer), size, m_remaining, &budget);
    if (m_connection.body.Ended()) m_remaining = 0;
    if (n < 0) {
      CloseConnection(Ending::Failed);
      // A connection that closes where no end was announced is the end of the data; an abort, a
      // time-out and a chunked body cut short are not.
      bool openEnded = m_remaining < 0 && !m_connection.body.Chunked();
      return n == StreamError(kStreamDropped) && (m_endReached || openEnded) ? StreamError(kStreamEnded) : n;
    }
    if (n > 0) {
      // Nothing beyond the announced end is handed out.
      if (m_remaining > 0) n = static_cast<int>(std::min<int64_t>(n, m_remaining));
      m_transferred += n;
      if (m_remaining > 0) m_remaining -= n;
      return n;
    }
    if (m_remaining != 0) return 0;
  }
  m_endReached = true;
  if (!(m_flags & kNetFlagWritable)) CloseConnection(Ending::Normal);
  return StreamError(kStreamEnded);
}

int NetStream::Write(const void* data, int32_t size, NetWait wait) {
  if (!(m_flags & kNetFlagOpen)) return StreamError(kStreamClosed);
  if (!(m_flags & kNetFlagWritable)) return StreamError(kStreamWrongKind);
  if (size == 0) return 0;
  if (size < 0 || size > kNetMaxTransfer || !data) return kErrInvalidParameter;
  if (Kind() == kNetKindFtp) {
    if (int rc = PollControl(Completion::IsOnlyNoted)) {
      CloseConnection(Ending::Failed);
      return rc;
    }
  }
  if (m_remaining == 0) m_endReached = true;
  int want = m_remaining >= 0 && m_remaining < size ? static_cast<int>(m_remaining) : size;
  const char* bytes = static_cast<const char*>(data);
  int total = 0;
  while (total < want) {
    int piece = std::min(kPieceBytes, want - total);
    int n = SocketSend(m_connection.socket, bytes + total, piece, wait == NetWait::Wait ? kNoTimeLimit : kDontWait,
                       m_abort);
    if (n < 0) {
      CloseConnection(Ending::Failed);
      if (n == kErrResourceUnavailable) n = StreamError(kStreamDropped);
      return n == StreamError(kStreamDropped) && m_endReached ? StreamError(kStreamEnded) : n;
    }
    total += n;
    if (n < piece) break;  // only without waiting: the connection takes no more now
  }
  m_transferred += total;
  if (m_remaining > 0) m_remaining = std::max<int64_t>(0, m_remaining - total);
  return total;
}

// Close ----------------------------------------------------------------------

// An upload is the server's once it has seen the data connection end and said so: the data
// connection is closed first, and the confirmation awaited before the session ends (closing the
// control connection earlier may make the server drop what it has not stored yet).
void NetStream::FinishUpload() {
  m_connection.CloseSocket();
  NetBudget budget(kUploadConfirmMs, m_abort);
  m_ftp->ReadReplies(Call(), &budget, FtpGoal::kTransferComplete);
}

void NetStream::CloseConnection(Ending ending) {
  if (m_ftp) {
    bool uploading = (m_flags & kNetFlagOpen) && (m_flags & kNetFlagWritable) && m_ftp->DataReady();
    if (uploading && ending == Ending::Normal) FinishUpload();
    m_ftp->Send(kFtpQuit, Call());
    m_ftp.reset();
  }
  platform::SocketClose(m_control);
  m_control = platform::kNoSocket;
  m_connection.CloseSocket();
  m_connection.received.Reset();
  m_flags &= ~kNetFlagOpen;
}

int NetStream::Close() {
  if (!(m_flags & kNetFlagOpen)) return StreamError(kStreamClosed);
  CloseConnection(Ending::Normal);
  m_connection.responseHeaders.Clear();
  return 0;
}

// FetchToFile ------------------------------------------------------------------

int64_t NetStream::FetchToFile(const char* url, TFile* file, platform::Waitable* abortEvent,
                               INetFetchProgress* progress, const ProxySettings* proxy,
                               INetHeaderList* requestHeaders) {
  if (!file) return kErrInvalidParameter;
  NetStream* fetch = new (std::nothrow) NetStream;
  if (!fetch) return kErrOutOfMemory;
  fetch->AddRef();
  fetch->m_lookup = m_lookup;
  int64_t answer = 0;
  if (requestHeaders) answer = fetch->m_requestHeaders.AppendAll(*requestHeaders);
  if (answer == 0) {
    // Without a proxy of its own the fetch goes the way this stream was told to.
    const ProxySettings* route = proxy ? proxy : m_hasProxy ? &m_proxy : nullptr;
    if (route) fetch->SetProxy(route);
    fetch->SetAbortEvent(abortEvent);
    answer = fetch->Open(url, kNetRead, 0, kNetUnknownLength);
  }
  char piece[kPieceBytes];
  for (int64_t total = 0; answer == 0;) {
    int n = fetch->Read(piece, kPieceBytes, NetWait::Wait);
    if (n < 0) {
      answer = n == StreamError(kStreamEnded) ? total : n;
      break;
    }
    uint64_t written = 0;
    if (!file->Write(piece, static_cast<uint64_t>(n), &written) || written != static_cast<uint64_t>(n)) {
      answer = kErrDiskFull;
      break;
    }
    total += n;
    if (progress) progress->OnBytes(total, fetch->GetContentLength());
  }
  fetch->Release();
  return answer;
}
