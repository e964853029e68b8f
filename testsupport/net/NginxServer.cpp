#include "testsupport/net/NginxServer.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "testsupport/net/HttpProbe.h"
#include "zb_test_paths.h"

namespace testsupport {

namespace {

constexpr uint32_t kStartMs = 10000;
constexpr int kAttempts = 3;  // another program may take a free port before the server does

}  // namespace

std::string NginxServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + "/" + path;
}

int64_t NginxServer::Accepted() const {
  // "Active connections: 1 \nserver accepts handled requests\n 7 7 9 \n..."
  std::string status = HttpGet(m_port, "status");
  size_t at = status.find("requests\n");
  if (at == std::string::npos) return -1;
  return std::strtoll(status.c_str() + at + 9, nullptr, 10);
}

bool NginxServer::Start() {
  std::string nginx = FindProgram("nginx");
  if (nginx.empty()) {
    m_failure = "nginx is not installed (scripts/deps.sh installs it)";
    return false;
  }
  std::error_code ec;
  for (const char* sub : {"www/files", "www/private", "www/upload", "tmp"})
    std::filesystem::create_directories(m_dir / sub, ec);
  // nginx reads a password that begins with {PLAIN} as it stands.
  WriteFileBytes(m_dir / "htpasswd", std::string(kHttpUser) + ":{PLAIN}" + kHttpPassword + "\n");
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    m_port = FreePort();
    // Workers of a server started by root drop to an unprivileged user unless told otherwise, and
    // could then not read the test's own folder.
    std::string conf = FillTemplate(
        std::string(ZB_SOURCE_DIR) + "/testsupport/net/nginx.conf.in",
        {{"PORT", std::to_string(m_port)}, {"DIR", m_dir.dir}, {"USER_LINE", geteuid() == 0 ? "user root;" : ""}});
    WriteFileBytes(m_dir / "nginx.conf", conf);
    if (!m_process.Start({nginx, "-p", m_dir.dir, "-c", m_dir / "nginx.conf", "-e", m_dir / "error.log"},
                         m_dir / "nginx.out"))
      continue;
    if (WaitForPort(m_port, kStartMs) && m_process.Running()) return true;
    m_process.Stop();
  }
  m_failure = "nginx did not start: " + ReadFileBytes(m_dir / "error.log") + ReadFileBytes(m_dir / "nginx.out");
  return false;
}

}  // namespace testsupport
