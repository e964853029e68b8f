#include "testsupport/net/IcecastServer.h"

#include <unistd.h>

#include <random>

#include "platform/File.h"
#include "platform/Time.h"
#include "testsupport/net/HttpProbe.h"
#include "zb_test_paths.h"

namespace testsupport {

namespace {

constexpr uint32_t kStartMs = 10000;
constexpr int kAttempts = 3;  // another program may take a free port before the server does

}  // namespace

std::string IcecastServer::StreamUrl() const { return "http://127.0.0.1:" + std::to_string(m_port) + kMount; }

void IcecastServer::Stop() {
  m_source.Stop();
  m_server.Stop();
}

bool IcecastServer::Start(const std::string& mp3Path, const Station& station) {
  std::string icecast = FindProgram("icecast2");
  std::string ezstream = FindProgram("ezstream");
  if (icecast.empty() || ezstream.empty()) {
    m_failure = "icecast2 or ezstream is not installed (scripts/deps.sh installs them)";
    return false;
  }
  // A source password of this run only.
  std::random_device random;
  m_password = "source" + std::to_string(random());
  // Another program may take the free port before the server does, and answer in its place until
  // it goes: the pair is started again when the source finds no server to feed.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (!StartServer(icecast)) return false;
    if (StartSource(ezstream, mp3Path, station)) return true;
    Stop();
  }
  return false;
}

bool IcecastServer::StartServer(const std::string& icecast) {
  const std::string changeOwner =
      geteuid() == 0 ? "<changeowner><user>nobody</user><group>nogroup</group></changeowner>" : "";
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    m_port = FreePort();
    std::string conf = FillTemplate(
        std::string(ZB_SOURCE_DIR) + "/testsupport/net/icecast.xml.in",
        {{"PORT", std::to_string(m_port)}, {"SOURCE_PASSWORD", m_password}, {"CHANGEOWNER", changeOwner}});
    WriteFileBytes(m_dir / "icecast.xml", conf);
    if (!m_server.Start({icecast, "-c", m_dir / "icecast.xml"}, m_dir / "icecast.out")) continue;
    // The listener on the port must be this server: its answers name it.
    if (WaitForPort(m_port, kStartMs) && m_server.Running() &&
        HttpGet(m_port, "", 4096, 2000).find("Icecast") != std::string::npos)
      return true;
    m_server.Stop();
  }
  m_failure = "icecast2 did not start: " + ReadFileBytes(m_dir / "icecast.out");
  return false;
}

bool IcecastServer::StartSource(const std::string& ezstream, const std::string& mp3Path, const Station& station) {
  WriteFileBytes(m_dir / "playlist.txt", mp3Path + "\n");
  std::string conf = FillTemplate(std::string(ZB_SOURCE_DIR) + "/testsupport/net/ezstream.xml.in",
                                  {{"PORT", std::to_string(m_port)},
                                   {"SOURCE_PASSWORD", m_password},
                                   {"MOUNT", kMount},
                                   {"NAME", station.name},
                                   {"GENRE", station.genre},
                                   {"STATION_URL", station.url},
                                   {"PLAYLIST", m_dir / "playlist.txt"}});
  WriteFileBytes(m_dir / "ezstream.xml", conf);
  // The source refuses a configuration (it holds the password) that others may read.
  platform::SetFilePermissions((m_dir / "ezstream.xml").c_str(), 0600);
  if (!m_source.Start({ezstream, "-c", m_dir / "ezstream.xml"}, m_dir / "ezstream.out")) {
    m_failure = "ezstream could not be started";
    return false;
  }
  if (MountPlays(kStartMs)) return true;
  m_failure = "the mount did not come up: " + ReadFileBytes(m_dir / "ezstream.out") +
              ReadFileBytes(m_dir / "icecast.out");
  return false;
}

// The server answers 404 for the mount until the source is connected.
bool IcecastServer::MountPlays(uint32_t timeoutMs) {
  for (uint32_t waited = 0; waited < timeoutMs; waited += 50) {
    if (HttpGet(m_port, kMount + 1, 64, 1000).rfind("HTTP/1.0 200", 0) == 0) return true;
    if (!m_source.Running()) return false;
    platform::SleepMs(50);
  }
  return false;
}

}  // namespace testsupport
