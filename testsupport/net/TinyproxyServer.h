// TinyproxyServer: Debian's tinyproxy as the HTTP proxy of the network tests, on 127.0.0.1 at a free
// port, optionally asking for basic credentials (Proxy-Authorization).
#pragma once

#include <cstdint>
#include <string>

#include "testsupport/TestSupport.h"
#include "testsupport/net/PeerProcess.h"

namespace testsupport {

class TinyproxyServer {
 public:
  // Empty user: no credentials asked. False (with Failure()) when tinyproxy is missing or did not come
  // up.
  bool Start(const std::string& user = std::string(), const std::string& password = std::string());
  void Stop() { m_process.Stop(); }
  const std::string& Failure() const { return m_failure; }
  uint16_t Port() const { return m_port; }
  // "127.0.0.1:<port>", as a proxy setting names it.
  std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
  // What the proxy logged so far.
  std::string Log() const { return ReadFileBytes(m_dir / "tinyproxy.log"); }

 private:
  ScopedTempDir m_dir;
  PeerProcess m_process;
  uint16_t m_port = 0;
  std::string m_failure;
};

}  // namespace testsupport
