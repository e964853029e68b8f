/*
 * Runs the Python FTP script as a child process and learns its port from a file in the temporary
 * folder. Start polls that file, then connects to the port before it reports success. Each failed
 * start leaves its reason in m_failure.
 */
#include "testsupport/net/FtpServer.h"

#include <unistd.h>

#include <filesystem>

#include "platform/Time.h"
#include "zb_test_paths.h"

namespace testsupport {

namespace {

constexpr uint32_t kStartMs = 15000;
// Debian's interpreter: the one that has python3-pyftpdlib, whatever python3 the PATH names first.
constexpr char kPython[] = "/usr/bin/python3";

}  // namespace

std::string FtpServer::Url(const std::string& path) const {
  return "ftp://127.0.0.1:" + std::to_string(m_port) + "/" + path;
}

bool FtpServer::Start() {
  if (access(kPython, X_OK) != 0 || access("/usr/lib/python3/dist-packages/pyftpdlib", R_OK) != 0) {
    m_failure = "python3-pyftpdlib is not installed (scripts/deps.sh installs it)";
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(Root(), ec);
  std::string portFile = m_dir / "port";
  if (!m_process.Start({kPython, std::string(ZB_SOURCE_DIR) + "/testsupport/net/ftp_server.py", Root(), portFile},
                       m_dir / "ftp.log")) {
    m_failure = "the FTP server could not be started";
    return false;
  }
  // A child that exits early ends the wait at once. Otherwise 750 rounds of 20 ms make up the 15
  // seconds.
  for (uint32_t waited = 0; waited < kStartMs && m_process.Running(); waited += 20) {
    std::string port = ReadFileBytes(portFile);
    if (!port.empty()) {
      m_port = static_cast<uint16_t>(std::stoi(port));
      if (WaitForPort(m_port, kStartMs)) return true;
      break;
    }
    platform::SleepMs(20);
  }
  m_process.Stop();
  // Read after Stop, so the message includes what the child logged while ending.
  m_failure = "the FTP server did not start: " + Log();
  return false;
}

}  // namespace testsupport
