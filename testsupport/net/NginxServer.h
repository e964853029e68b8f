// NginxServer: Debian's nginx serving the network tests on 127.0.0.1 at a free port, from a temporary
// folder, with the locations of nginx.conf.in: static files with byte ranges (/files/), the same at
// 32 KB a second (/slow/), basic authentication (/private/, user kHttpUser), uploads by PUT
// (/upload/), redirects (/redirect/<path>, /moved, /loop, /to-raw, /to-ftp, /to-other-host), an
// echo of the request's credentials, Referer, From and Range headers (/echo) and the server's
// connection counts (/status); every finished request is a line of its access log.
#pragma once

#include <cstdint>
#include <string>

#include "testsupport/TestSupport.h"
#include "testsupport/net/PeerProcess.h"

namespace testsupport {

inline constexpr const char kHttpUser[] = "zimbrel";
inline constexpr const char kHttpPassword[] = "s3cret";

class NginxServer {
 public:
  // Starts the server; false (with the reason in Failure()) when nginx is missing or did not come up.
  bool Start();
  void Stop() { m_process.Stop(); }
  const std::string& Failure() const { return m_failure; }

  uint16_t Port() const { return m_port; }
  // http://127.0.0.1:<port>/<path>
  std::string Url(const std::string& path) const;
  // The folder served at /files/ (and /slow/); /private/ and /upload/ lie beside it under WebRoot().
  std::string FilesDir() const { return m_dir.dir + "/www/files"; }
  // The connections the server has accepted so far, this question's own included; -1 when it did not
  // answer.
  int64_t Accepted() const;
  std::string WebRoot() const { return m_dir.dir + "/www"; }
  // The requests the server has finished so far, one line each: "<path> <status> <body bytes sent>".
  std::string AccessLog() const { return ReadFileBytes(m_dir / "access.log"); }

 private:
  ScopedTempDir m_dir;
  PeerProcess m_process;
  uint16_t m_port = 0;
  std::string m_failure;
};

}  // namespace testsupport
