// INetStream: a network stream opened by URL (http, xcst, ftp, telnet, raw), read or written from a
// start offset, with a proxy, request headers, progress states, time-outs and an abort event.
//
// There is no Seek: a client that wants other bytes opens again with another start offset. Open parses
// the URL, picks the protocol by scheme, connects and leaves the stream ready to Read or Write; Close
// (or the last Release) ends the connection. FetchToFile copies a whole URL into a file on a stream of
// its own.
//
// Threading: a stream belongs to one thread at a time and has no lock; every operation runs on its
// caller's thread and the library starts no thread. Another thread stops a blocked operation only by
// setting the abort event given to SetAbortEvent: every wait watches it, and the operation then
// answers "Stream" entry 0 at once. Progress callbacks run on the thread inside Open.
//
// Ownership: the stream is counted (atomic); the last Release closes an open connection and destroys
// it. The abort event, the progress callback and the header lists handed out are not counted: the
// caller keeps the event and the callback alive while they are set, and borrows the lists for as long
// as the stream lives. Texts handed out stay valid until the next Open or Close.
//
// Answers: 0 (or a count) for success, else a code of the "Stream" set (entry i is the set's code of
// position i: clients test codes by set name and position with ErrorCodeIs, positions below) or of
// "Basic Errors": kErrOutOfMemory (-3), kErrInvalidParameter (-9, a size above 65535), kErrDiskFull
// (-10, FetchToFile could not write its file) and kErrResourceUnavailable (-17, a send failure of no
// other kind). Entry 2 ("end of stream reached") is the normal end of data and entry 28 ("connection
// is already closed") a stream that is not open.
//
// Lengths, offsets and byte counters are 64-bit.
#pragma once

#include <cstdint>

#include "framework/IQorObject.h"
#include "framework/foundation/TFile.h"
#include "framework/foundation/TString.h"
#include "platform/Waitable.h"
#include "stream/INetFetchProgress.h"
#include "stream/INetHeaderList.h"
#include "stream/INetStreamProgress.h"

// {4767B689-3EC8-43D4-A1F8-F66618D1FF11} the class "tcp/ip streamer"
inline constexpr Guid CLSID_TcpIpStreamer = {
    0x4767B689, 0x3EC8, 0x43D4, {0xA1, 0xF8, 0xF6, 0x66, 0x18, 0xD1, 0xFF, 0x11}};
// {9BD9CE83-1A26-4C55-89C4-5EF514511890}
inline constexpr Guid IID_NetStream = {0x9BD9CE83, 0x1A26, 0x4C55, {0x89, 0xC4, 0x5E, 0xF5, 0x14, 0x51, 0x18, 0x90}};

// The "Stream" error set: X(position name, text), in position order from 0. Positions 4, 13, 20, 22
// and 29 to 33 are registered for clients; the stream itself answers 4 only for a URL it refuses.
#define ZB_STREAM_ERRORS(X)                                                                   \
  X(kStreamAborted, "action was aborted by another thread")                                   \
  X(kStreamTimedOut, "action reached its timeout limit")                                      \
  X(kStreamEnded, "end of stream reached")                                                    \
  X(kStreamSocketError, "Socket (internet/network) error")                                    \
  X(kStreamInvalidUrl, "invalid URL")                                                         \
  X(kStreamUnknownProtocol, "unknown protocol specified")                                     \
  X(kStreamUnsupportedOperation, "protocol used does not support this kind of operation")     \
  X(kStreamWrongKind, "the current connection is the wrong kind for the operation attempted") \
  X(kStreamCannotSeek, "host does not support seeking")                                       \
  X(kStreamRawWithPath, "raw/telnet protocol does not support a sub-path on the server")      \
  X(kStreamRawWithoutPort, "raw/telnet protocol requires a port to be explicitly specified")  \
  X(kStreamUnknownHost, "unable to resolve host name")                                        \
  X(kStreamUnknownProxy, "unable to resolve proxy host name")                                 \
  X(kStreamInvalidPort, "the port specified is invalid")                                      \
  X(kStreamNoAddress, "no address available for the specified host")                          \
  X(kStreamConnectFailed, "unable to open a connection with the host")                        \
  X(kStreamDropped, "connection was unexpectedly closed")                                     \
  X(kStreamProxyConnectFailed, "unable to open a connection with the proxy")                  \
  X(kStreamRedirected, "redirected to a different URL")                                       \
  X(kStreamHttpNoSuchFile, "HTTP host reported no such file")                                 \
  X(kStreamHttpDenied, "HTTP host denied access")                                             \
  X(kStreamHttpError, "HTTP host returned an error")                                          \
  X(kStreamHttpBusy, "HTTP host has reached its connection limit")                            \
  X(kStreamFtpNegotiation, "FTP host negotiation failed")                                     \
  X(kStreamFtpNoDataConnection, "FTP data connection could not be established")               \
  X(kStreamFtpAnonymousDenied, "FTP anonymous access denied by host")                         \
  X(kStreamFtpNoSuchFile, "FTP host reported no such file")                                   \
  X(kStreamFtpStorageFull, "FTP host is out of storage space/quota limit reached")            \
  X(kStreamClosed, "connection is already closed")                                            \
  X(kStreamNotListening, "not currently listening")                                           \
  X(kStreamPortTaken, "port is already bound by another process")                             \
  X(kStreamServerError, "the server application has decided to return an error")              \
  X(kStreamServerClosing, "the server is being closed down")                                  \
  X(kStreamLibraryMissing, "unable to load the Stream Library DLL file")

inline constexpr const char kStreamErrorSetName[] = "Stream";

// Positions in the "Stream" set.
enum StreamErrorIndex : int {
#define ZB_STREAM_ERROR_POSITION(name, text) name,
  ZB_STREAM_ERRORS(ZB_STREAM_ERROR_POSITION)
#undef ZB_STREAM_ERROR_POSITION
      kStreamErrorCount
};
static_assert(kStreamEnded == 2 && kStreamRedirected == 18 && kStreamClosed == 28 && kStreamErrorCount == 34,
              "the positions are the set's");

// Open modes (one of the two; raw and telnet streams are always both).
enum NetOpenMode : uint32_t {
  kNetRead = 0x20,
  kNetWrite = 0x40,
};

// The flags word (GetFlags): the kind in bits 0-1, then open, readable and writable.
enum NetStreamFlags : uint32_t {
  kNetKindMask = 0x03,
  kNetKindHttp = 0x01,  // http or xcst (and ftp through a proxy)
  kNetKindFtp = 0x02,
  kNetKindRaw = 0x03,  // raw or telnet
  kNetFlagOpen = 0x04,
  kNetFlagReadable = kNetRead,
  kNetFlagWritable = kNetWrite,
};

// Whether Read and Write may wait for the network.
enum class NetWait : uint32_t {
  DontWait,  // take or give only what the connection holds now (0 when nothing)
  Wait,      // wait, without a time limit, until something moves (the abort event still ends it)
};

// Open's length for "to the end"; GetContentLength's and GetRemaining's "unknown".
constexpr int64_t kNetUnknownLength = -1;
// The largest size one Read or Write takes.
constexpr int32_t kNetMaxTransfer = 65535;

// A proxy: the address is a host name, optionally followed by ':' and a decimal port (8080 when
// absent; blanks around the host are dropped); an empty user name sends no credentials.
struct ProxySettings {
  TString<char> address;
  TString<char> user;
  TString<char> password;
};

// QueryInterface answers kErrUnknownType for every interface: a stream is reached only as created.
class INetStream : public IQorObject {
 public:
  // 3: this computer's host name, read once when the library attaches.
  virtual const char* GetLocalHostName() = 0;
  // 4: 0; entry 28 when not open. FTP says QUIT on its control connection first.
  virtual int Close() = 0;
  // 5: bytes read (at least 1); 0 only with DontWait and no data there now (a read that may not wait
  // goes to the connection once, so a peer that sends without end cannot hold it); 0 for size 0; -9
  // above 65535; entry 28 not open, 7 not readable, 2 at the end of the data (the stream is then
  // closed unless it is also writable), 16 a connection lost before its announced end, 0 aborted
  // (looked at before every pass over the connection, also while data keeps coming), 21 a malformed
  // chunked coding, a protocol's entry for a failing FTP reply. Every answer of the connection or the
  // server (0, 16 and 21 too, and an FTP reply's entry) closes the stream. The bytes before the start
  // asked for are never handed out: a server that answers a range with the whole resource has them
  // passed over.
  virtual int Read(void* buffer, int32_t size, NetWait wait) = 0;
  // 6: bytes written; 0 only with DontWait when the connection takes nothing now; as Read for 28, 7,
  // -9 and 0; entry 16 (or 2 past the announced end) when the connection is lost.
  virtual int Write(const void* data, int32_t size, NetWait wait) = 0;
  // 7: the event every wait also watches (null: none).
  virtual void SetAbortEvent(platform::Waitable* abortEvent) = 0;
  // 8: the value of the first response header of that name (without case); "" when absent.
  virtual const char* GetResponseHeader(const char* name) = 0;
  virtual uint32_t GetFlags() = 0;                        // 9: NetStreamFlags
  virtual int64_t GetTransferred() = 0;                   // 10: bytes read or written since Open
  virtual int64_t GetRemaining() = 0;                     // 11: bytes still expected; kNetUnknownLength
  virtual int64_t GetContentLength() = 0;                 // 12: kNetUnknownLength when unknown
  virtual INetHeaderList* GetResponseHeaders() = 0;       // 13: filled by Open
  virtual void SetProtocolVersion(const char* text) = 0;  // 14: default "HTTP/1.1"
  // 15: copies the three texts and uses the proxy from the next Open on; null: no proxy.
  virtual void SetProxy(const ProxySettings* settings) = 0;
  virtual void SetProgressCallback(INetStreamProgress* callback) = 0;  // 16: null: none
  // 17: mode kNetRead or kNetWrite; start: the first byte wanted (0 from the beginning); length: the
  // bytes wanted or kNetUnknownLength. 0, or entry 4 (a URL with blanks or control characters), 5
  // (unknown scheme), 6 (bad mode), 8 (an FTP host refused the start offset; a raw or telnet start),
  // 9/10 (raw or telnet with a path or without a port), 11/12/14/15/17 (the connection), 13 (a port
  // outside 1..65535), 16, 18 (more than five redirects, or a redirect to a scheme other than http or
  // xcst; a relative location is resolved against the URL of the request), 19 (HTTP status), 21 (any
  // other HTTP status, a response whose framing cannot be trusted, a part that does not begin at the
  // start), 23 to 27 (FTP), 0 (aborted), -3. An open stream is closed first.
  virtual int Open(const char* url, uint32_t mode, int64_t start, int64_t length) = 0;
  // 18: the IPv4 address (network order) of the local end of the data-carrying connection.
  virtual uint32_t GetLocalAddress() = 0;
  virtual uint32_t GetPeerAddress() = 0;  // 19: 0 (no peer address is recorded)
  // 20, 21, 22: null: these texts are not recorded (kept for their slot numbers).
  virtual const char* GetRecordedText20() = 0;
  virtual const char* GetRecordedText21() = 0;
  virtual const char* GetRecordedText22() = 0;
  // 23: the headers every HTTP request carries (the caller adds or changes entries before Open).
  virtual INetHeaderList* GetRequestHeaders() = 0;
  virtual const char* GetUrl() = 0;  // 24: the URL of the open connection, after redirects
  virtual int GetSocket() = 0;       // 25: the data-carrying connection's socket; -1 when none
  // 26: opens url on a new stream (with the request headers when given, the proxy given or else this
  // stream's own, and the abort event) and copies everything it reads into file: the byte count, or Open's or Read's error,
  // kErrDiskFull when the file takes less than it was given. progress (may be null) hears each piece.
  virtual int64_t FetchToFile(const char* url, TFile* file, platform::Waitable* abortEvent, INetFetchProgress* progress,
                              const ProxySettings* proxy, INetHeaderList* requestHeaders) = 0;
  virtual int32_t GetUserValue() = 0;            // 27: a value kept for the caller
  virtual void SetUserValue(int32_t value) = 0;  // 28

 protected:
  ~INetStream() = default;
};
