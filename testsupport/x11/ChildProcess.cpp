/*
 * Runs a program over fork and exec with pipes for its standard streams. Start launches it, feeds
 * it the input and keeps the read ends of the captured streams; Wait polls for the exit while
 * ReadOutput empties those pipes, so that a program with much output is not stuck on a full one.
 * Stop ends what still runs and closes what is still open. A positive m_pid means a process not
 * yet reaped, and a descriptor of -1 a stream that is closed or not captured.
 */
#include "testsupport/x11/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace testsupport {

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& input, bool captureOutput,
                         ChildErrors errors) {
  const bool captureErrors = errors == ChildErrors::Capture;
  int in[2], out[2] = {-1, -1}, err[2] = {-1, -1};
  // The close-on-exec flag removes the pipe ends from the child at execvp, while the dup2 copies
  // on 0, 1 and 2 stay open. A child still holding in[1] would never see the end of its own input.
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (captureOutput && pipe2(out, O_CLOEXEC) != 0) return false;
  if (captureErrors && pipe2(err, O_CLOEXEC) != 0) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(in[0], 0);
    dup2(captureOutput ? out[1] : null, 1);
    dup2(captureErrors ? err[1] : null, 2);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, and Wait reports 127.
    _exit(127);
  }
  close(in[0]);
  if (captureOutput) close(out[1]);
  if (captureErrors) close(err[1]);
  if (pid < 0) {
    close(in[1]);
    if (captureOutput) close(out[0]);
    if (captureErrors) close(err[0]);
    return false;
  }
  m_pid = pid;
  m_out = captureOutput ? out[0] : -1;
  m_err = captureErrors ? err[0] : -1;
  // Small inputs fit the pipe; the child reads them at its pace.
  size_t done = 0;
  while (done < input.size()) {
    ssize_t n = write(in[1], input.data() + done, input.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(in[1]);
  return true;
}

void ChildProcess::ReadOutput(int timeoutMs) {
  pollfd p[2];
  int* fds[2];
  std::string* texts[2];
  nfds_t n = 0;
  if (m_out >= 0) {
    p[n] = pollfd{m_out, POLLIN, 0};
    fds[n] = &m_out;
    texts[n++] = &m_output;
  }
  if (m_err >= 0) {
    p[n] = pollfd{m_err, POLLIN, 0};
    fds[n] = &m_err;
    texts[n++] = &m_errors;
  }
  if (n == 0 || poll(p, n, timeoutMs) <= 0) return;
  for (nfds_t i = 0; i < n; ++i) {
    // A hang-up also sets revents, though only POLLIN was asked for; the read then returns 0 and
    // the stream is closed.
    if (!p[i].revents) continue;
    char buffer[4096];
    ssize_t got = read(*fds[i], buffer, sizeof buffer);
    if (got > 0) {
      texts[i]->append(buffer, static_cast<size_t>(got));
    } else {
      close(*fds[i]);
      *fds[i] = -1;
    }
  }
}

int ChildProcess::Wait(uint32_t timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (m_pid > 0) {
    int status = 0;
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
      while (m_out >= 0 || m_err >= 0) ReadOutput(100);
      m_pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // On time-out m_pid is kept, so a later Wait or Stop still reaches the process.
    if (std::chrono::steady_clock::now() >= end) return -1;
    if (m_out >= 0 || m_err >= 0)
      ReadOutput(10);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

void ChildProcess::Stop() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    // 200 rounds of 10 ms give the program about two seconds to obey SIGTERM before SIGKILL.
    for (int i = 0; i < 200; ++i) {
      if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        m_pid = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
      m_pid = -1;
    }
  }
  if (m_out >= 0) close(m_out);
  if (m_err >= 0) close(m_err);
  m_out = m_err = -1;
}

}  // namespace testsupport
