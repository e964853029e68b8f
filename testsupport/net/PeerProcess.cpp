/*
 * Starts, watches and stops child programs, and holds the port and template helpers their fixtures
 * use. The child's pid lives in m_pid, where -1 means there is nothing to stop. Running and Stop
 * reset it once waitpid has reaped the child, because the kernel may then give that pid to another
 * process.
 */
#include "testsupport/net/PeerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/Socket.h"
#include "platform/Time.h"

namespace testsupport {

uint16_t FreePort() {
  platform::SocketFd fd = platform::SocketOpenTcp();
  platform::Ipv4Endpoint at{platform::LoopbackAddress(), 0};
  uint16_t port = 0;
  // Binding to port 0 lets the kernel choose, and SocketLocalEndpoint reads the choice back into
  // at. The result is 0 if either call fails.
  if (platform::SocketBind(fd, at) && platform::SocketLocalEndpoint(fd, &at)) port = at.port;
  platform::SocketClose(fd);
  return port;
}

bool WaitForPort(uint16_t port, uint32_t timeoutMs) {
  // At least one attempt is made, even with a timeout of 0; a timeout of 40 allows attempts at 0,
  // 20 and 40.
  for (uint32_t waited = 0;; waited += 20) {
    platform::SocketFd fd = platform::SocketOpenTcp();
    platform::SocketStatus s = platform::SocketConnect(fd, platform::Ipv4Endpoint{platform::LoopbackAddress(), port});
    if (s == platform::SocketStatus::WouldBlock &&
        platform::WaitSocket(fd, platform::SocketWaitFor::Writable, nullptr, 500) == platform::SocketWait::Ready)
      s = platform::SocketConnectResult(fd);
    platform::SocketClose(fd);
    if (s == platform::SocketStatus::Done) return true;
    if (waited >= timeoutMs) return false;
    platform::SleepMs(20);
  }
}

std::string FindProgram(const char* name) {
  for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/", "/usr/local/bin/", "/usr/local/sbin/"}) {
    std::string path = std::string(dir) + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return std::string();
}

std::string FillTemplate(const std::string& templatePath,
                         const std::vector<std::pair<std::string, std::string>>& values) {
  std::ifstream in(templatePath, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const auto& kv : values) {
    const std::string key = "@" + kv.first + "@";
    // The search resumes behind the inserted value, so a value that contains its own key cannot
    // loop forever.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + kv.second.size()))
      text.replace(at, key.size(), kv.second);
  }
  return text;
}

bool PeerProcess::Start(const std::vector<std::string>& argv, const std::string& logPath) {
  // An earlier child must end first, or its pid would be overwritten and lost.
  Stop();
  if (argv.empty()) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The peer ends with the test program, even when that one is killed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no signal would come; a changed parent pid
    // reveals that.
    if (getppid() != parent) _exit(127);
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (log >= 0) {
      // The copies made by dup2 stay open across execv, while the close-on-exec originals do not.
      dup2(log, 1);
      dup2(log, 2);
    }
    if (none >= 0) dup2(none, 0);
    execv(args[0], args.data());
    // Reached only when execv fails. Start has already returned true in the parent, so the failure
    // shows as exit status 127.
    _exit(127);
  }
  m_pid = pid;
  return true;
}

int RunProgram(const std::vector<std::string>& argv, const std::string& logPath) {
  PeerProcess process;
  if (!process.Start(argv, logPath)) return -1;
  int status = 0;
  pid_t pid = process.Pid();
  if (waitpid(pid, &status, 0) != pid) return -1;
  // The child is already reaped, so the destructor must not signal its pid.
  process.Forget();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool PeerProcess::Running() {
  if (m_pid <= 0) return false;
  int status;
  if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
    m_pid = -1;
    return false;
  }
  return true;
}

void PeerProcess::Stop() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  int status;
  for (int waited = 0; waited < 3000; waited += 10) {
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      return;
    }
    platform::SleepMs(10);
  }
  kill(m_pid, SIGKILL);
  waitpid(m_pid, &status, 0);
  m_pid = -1;
}

}  // namespace testsupport
