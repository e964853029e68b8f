// IcecastServer: Debian's icecast2 as the streaming server of the network tests, on 127.0.0.1 at a free port, fed
// by Debian's ezstream with an MP3 file played in real time, over and over, on one mount. The station's name,
// genre and web page reach listeners as the server's "icy-name", "icy-genre" and "icy-url" response headers.
//
// A server started by root changes to the user nobody once it has read its configuration (it refuses to run as
// root), and logs to its standard error, so it needs nothing of the test's folder afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "testsupport/TestSupport.h"
#include "testsupport/net/PeerProcess.h"

namespace testsupport {

struct Station {
  std::string name = "Zimbrel Test Radio";
  std::string genre = "Test Tones";
  std::string url = "http://127.0.0.1/station";  // text only: nothing ever connects to it
};

class IcecastServer {
 public:
  // Starts the server and the source, and waits until the mount plays; false (with the reason in Failure()) when
  // either program is missing or the mount did not come up.
  bool Start(const std::string& mp3Path, const Station& station = Station());
  void Stop();
  ~IcecastServer() { Stop(); }
  const std::string& Failure() const { return m_failure; }

  uint16_t Port() const { return m_port; }
  // http://127.0.0.1:<port>/stream.mp3
  std::string StreamUrl() const;
  static constexpr const char* kMount = "/stream.mp3";

 private:
  bool StartServer(const std::string& icecast);
  bool StartSource(const std::string& ezstream, const std::string& mp3Path, const Station& station);
  bool MountPlays(uint32_t timeoutMs);

  ScopedTempDir m_dir;
  PeerProcess m_server;
  PeerProcess m_source;
  uint16_t m_port = 0;
  std::string m_password;
  std::string m_failure;
};

}  // namespace testsupport
