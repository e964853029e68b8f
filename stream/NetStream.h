// NetStream: the network stream object of the class "tcp/ip streamer" (see INetStream.h).
#pragma once

#include <cstdint>
#include <memory>

#include "framework/IErrorStrings.h"
#include "framework/foundation/QorObject.h"
#include "stream/FtpSession.h"
#include "stream/INetStream.h"
#include "stream/NetConnection.h"
#include "stream/NetUrl.h"
#include "stream/SocketOps.h"

class NetStream final : public QorObject<NetStream, INetStream> {
 public:
  // A stream is reached only as it was created: QueryInterface answers no interface.
  static constexpr Face kFaces[] = {Face::None()};

  NetStream();

  const char* GetLocalHostName() override;
  int Close() override;
  int Read(void* buffer, int32_t size, NetWait wait) override;
  int Write(const void* data, int32_t size, NetWait wait) override;
  void SetAbortEvent(platform::Waitable* abortEvent) override { m_abort = abortEvent; }
  const char* GetResponseHeader(const char* name) override;
  uint32_t GetFlags() override { return m_flags; }
  int64_t GetTransferred() override { return m_transferred; }
  int64_t GetRemaining() override { return m_remaining; }
  int64_t GetContentLength() override { return m_connection.contentLength; }
  INetHeaderList* GetResponseHeaders() override { return &m_connection.responseHeaders; }
  void SetProtocolVersion(const char* text) override { m_protocolVersion = text ? text : ""; }
  void SetProxy(const ProxySettings* settings) override;
  void SetProgressCallback(INetStreamProgress* callback) override { m_progress = callback; }
  int Open(const char* url, uint32_t mode, int64_t start, int64_t length) override;
  uint32_t GetLocalAddress() override { return m_connection.localAddress; }
  uint32_t GetPeerAddress() override { return 0; }
  const char* GetRecordedText20() override { return nullptr; }
  const char* GetRecordedText21() override { return nullptr; }
  const char* GetRecordedText22() override { return nullptr; }
  INetHeaderList* GetRequestHeaders() override { return &m_requestHeaders; }
  const char* GetUrl() override { return m_url.Chars(); }
  int GetSocket() override { return m_connection.socket; }
  int64_t FetchToFile(const char* url, TFile* file, platform::Waitable* abortEvent, INetFetchProgress* progress,
                      const ProxySettings* proxy, INetHeaderList* requestHeaders) override;
  int32_t GetUserValue() override { return m_userValue; }
  void SetUserValue(int32_t value) override { m_userValue = value; }

  // Where the connection loops find a host's addresses (tests give a host several).
  void SetHostLookup(HostLookup lookup) { m_lookup = lookup; }

 private:
  friend QorObject;
  ~NetStream();

  // Where a redirect leads and what goes with it.
  struct Hop {
    NetUrl url;
    TString<char> text;
    bool leftOrigin = false;  // some redirect went to another host: its credentials stay home
  };

  NetCall Call() { return NetCall{m_abort, m_progress, this}; }
  uint32_t Kind() const { return m_flags & kNetKindMask; }
  int OpenOnce(const Hop& hop, uint32_t mode, int64_t start, int64_t length, uint32_t* kind);
  int OpenHttp(const Hop& hop, const char* scheme, uint16_t port, uint32_t mode, int64_t start, int64_t length);
  int OpenFtp(const NetUrl& url, uint16_t port, uint32_t mode, int64_t start, int64_t length);
  int NegotiateFtp(const FtpTarget& target, const NetCall& call);
  int OpenRaw(const NetUrl& url, int64_t start);
  int Redirect(Hop* hop, const Hop& origin);
  // What the server's "transfer complete" does when a read or a write hears it.
  enum class Completion { EndsTheData, IsOnlyNoted };
  int PollControl(Completion completion);
  void FinishUpload();
  // How a connection ends: a normal end lets an FTP upload be confirmed first; after a failure
  // nothing more is awaited.
  enum class Ending { Normal, Failed };
  void CloseConnection(Ending ending);

  TString<char> m_protocolVersion;
  TString<char> m_url;
  uint32_t m_flags = 0;
  NetConnection m_connection;
  platform::Waitable* m_abort = nullptr;
  int64_t m_remaining = kNetUnknownLength;
  int64_t m_transferred = 0;
  bool m_endReached = false;
  bool m_hasProxy = false;
  ProxySettings m_proxy;
  INetStreamProgress* m_progress = nullptr;
  NetHeaderList m_requestHeaders;
  int32_t m_userValue = 0;
  platform::SocketFd m_control = platform::kNoSocket;
  std::unique_ptr<FtpSession> m_ftp;
  IErrorStrings* m_errors;
  HostLookup m_lookup = &LookUpHost;
};
