// FtpServer: an FTP server for the network tests: pyftpdlib run by Debian's /usr/bin/python3
// (ftp_server.py) on 127.0.0.1 at a port the kernel picks, serving a temporary folder to the
// anonymous user, to kFtpUser and to kFtpActiveUser, with passive and active data connections (an active connection
// goes only to the address of the control connection's client).
#pragma once

#include <cstdint>
#include <string>

#include "testsupport/TestSupport.h"
#include "testsupport/net/PeerProcess.h"

namespace testsupport {

inline constexpr const char kFtpUser[] = "zimbrel";
// A user the server refuses passive mode (it answers PASV with 202): its transfers use PORT.
inline constexpr const char kFtpActiveUser[] = "activeonly";
inline constexpr const char kFtpPassword[] = "s3cret";

class FtpServer {
 public:
  bool Start();
  void Stop() { m_process.Stop(); }
  const std::string& Failure() const { return m_failure; }
  uint16_t Port() const { return m_port; }
  // ftp://127.0.0.1:<port>/<path>
  std::string Url(const std::string& path) const;
  // The folder the server serves.
  std::string Root() const { return m_dir / "root"; }
  // What the server logged so far (one line per command and reply).
  std::string Log() const { return ReadFileBytes(m_dir / "ftp.log"); }

 private:
  ScopedTempDir m_dir;
  PeerProcess m_process;
  uint16_t m_port = 0;
  std::string m_failure;
};

}  // namespace testsupport
