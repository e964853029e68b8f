// ChildProcess: a program the test starts itself (an X server, a clipboard tool), with its standard
// input and output as pipes when asked, stopped by its PID.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// What becomes of the program's standard error.
enum class ChildErrors { Discard, Capture };

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (searched in PATH) with the given input on its standard input (closed after it)
  // and, with captureOutput, its standard output kept for Output(); without, it goes to /dev/null.
  // Standard error goes to /dev/null too, or is kept for ErrorOutput().
  bool Start(const std::vector<std::string>& argv, const std::string& input = std::string(),
             bool captureOutput = false, ChildErrors errors = ChildErrors::Discard);
  // Waits up to timeoutMs for the end, reading its output meanwhile; the exit code, or -1 on time-out
  // or when it did not exit normally.
  int Wait(uint32_t timeoutMs);
  // Ends the program by its PID (SIGTERM, then SIGKILL) and reaps it.
  void Stop();
  const std::string& Output() const { return m_output; }
  const std::string& ErrorOutput() const { return m_errors; }
  pid_t Pid() const { return m_pid; }

 private:
  void ReadOutput(int timeoutMs);
  pid_t m_pid = -1;
  int m_out = -1;
  int m_err = -1;
  std::string m_output;
  std::string m_errors;
};

}  // namespace testsupport
