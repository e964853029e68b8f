// Real peers for the network tests: programs (nginx, tinyproxy, an FTP server) started by a test on
// 127.0.0.1 and stopped by their PID, and the free ports they listen on.
//
// A peer runs only for the object that started it: it is stopped when the object goes, and dies with
// the test program if that ends first (the kernel sends it SIGTERM), so no peer outlives its test.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A port on 127.0.0.1 that nothing listens on now (chosen by the kernel and released at once).
uint16_t FreePort();
// True once a connection to 127.0.0.1:port succeeds, within timeoutMs.
bool WaitForPort(uint16_t port, uint32_t timeoutMs);
// The path of an installed program (looked up in the usual system folders); "" when missing.
std::string FindProgram(const char* name);
// The text of a template file with every "@KEY@" replaced by its value.
std::string FillTemplate(const std::string& templatePath,
                         const std::vector<std::pair<std::string, std::string>>& values);

// Runs a program to its end (standard output and error to logPath): its exit status, or -1 when it
// could not be run or did not end normally.
int RunProgram(const std::vector<std::string>& argv, const std::string& logPath);

class PeerProcess {
 public:
  PeerProcess() = default;
  ~PeerProcess() { Stop(); }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // Starts argv[0] with its arguments; standard output and error go to logPath. False when it could
  // not be started.
  bool Start(const std::vector<std::string>& argv, const std::string& logPath);
  // SIGTERM, then SIGKILL when it has not ended after a few seconds; waits for it. Nothing when not
  // running.
  void Stop();
  // False once the program has ended (by itself or stopped).
  bool Running();
  pid_t Pid() const { return m_pid; }
  // The program was waited for elsewhere: nothing is left to stop.
  void Forget() { m_pid = -1; }

 private:
  pid_t m_pid = -1;
};

}  // namespace testsupport
