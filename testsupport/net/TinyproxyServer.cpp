/*
 * Runs tinyproxy as a child process with a configuration written into a temporary directory,
 * trying again on another port until it accepts connections or the attempts run out.
 */
#include "testsupport/net/TinyproxyServer.h"

#include "zb_test_paths.h"

namespace testsupport {

namespace {

constexpr uint32_t kStartMs = 10000;
constexpr int kAttempts = 3;

}  // namespace

bool TinyproxyServer::Start(const std::string& user, const std::string& password) {
  std::string tinyproxy = FindProgram("tinyproxy");
  if (tinyproxy.empty()) {
    m_failure = "tinyproxy is not installed (scripts/deps.sh installs it)";
    return false;
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // A port found free can be taken before tinyproxy binds it, so each attempt picks a new one
    // and rewrites the configuration.
    m_port = FreePort();
    std::string conf = FillTemplate(std::string(ZB_SOURCE_DIR) + "/testsupport/net/tinyproxy.conf.in",
                                    {{"PORT", std::to_string(m_port)},
                                     {"DIR", m_dir.dir},
                                     {"AUTH_LINE", user.empty() ? "" : "BasicAuth " + user + " " + password}});
    WriteFileBytes(m_dir / "tinyproxy.conf", conf);
    if (!m_process.Start({tinyproxy, "-d", "-c", m_dir / "tinyproxy.conf"}, m_dir / "tinyproxy.out")) continue;
    // An answering port is not enough: another process could hold it while tinyproxy has already
    // exited.
    if (WaitForPort(m_port, kStartMs) && m_process.Running()) return true;
    m_process.Stop();
  }
  m_failure = "tinyproxy did not start: " + Log() + ReadFileBytes(m_dir / "tinyproxy.out");
  return false;
}

}  // namespace testsupport
