/*
 * Wraps the C library's process calls so that callers get strings and bools instead of buffers and
 * errno. Paths given by callers pass through NativePath before they reach the OS, and calls of
 * unknown result length retry with a larger buffer up to a limit. StartProcess and OpenWithDesktop
 * share Spawn; the first returns once the program runs, the second also waits for its exit status.
 */
#include "platform/Process.h"

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <link.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/NativePath.h"

namespace platform {

namespace {

// A function-local static is built on first use, so the lock also works when another file's static
// initialiser reads the environment.
std::mutex& EnvironmentLock() {
  static std::mutex lock;
  return lock;
}

bool ValidEnvironmentName(const char* name) {
  // The environment stores "name=value" strings, so a name holding "=" could not be told from its
  // value.
  return name != nullptr && *name != '\0' && std::strchr(name, '=') == nullptr;
}

// readlink(2) for a link whose length is not known in advance.
std::string ReadLink(const char* path) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = readlink(path, buffer.data(), buffer.size());
    if (n < 0) return std::string();
    // readlink cuts a long target without an error and adds no terminator, so only a result
    // shorter than the buffer is known to be whole. A target of exactly 256 bytes fills the first
    // buffer and is read again with 512.
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    if (buffer.size() >= (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

bool GetEnvironment(const char* name, std::string* value) {
  if (!ValidEnvironmentName(name)) return false;
  std::lock_guard<std::mutex> lock(EnvironmentLock());
  const char* found = getenv(name);
  if (found == nullptr) return false;
  // Copied while the lock is held, because getenv points into the environment and a later
  // SetEnvironment may invalidate that text. A null value makes the call a plain test for
  // presence; a variable set to nothing still answers true.
  if (value != nullptr) *value = found;
  return true;
}

bool SetEnvironment(const char* name, const char* value) {
  if (!ValidEnvironmentName(name)) return false;
  std::lock_guard<std::mutex> lock(EnvironmentLock());
  return (value == nullptr ? unsetenv(name) : setenv(name, value, 1)) == 0;
}

bool GetCurrentDir(std::string* out) {
  if (out == nullptr) return false;
  std::vector<char> buffer(PATH_MAX);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // ERANGE means the buffer was too small; it doubles until it has reached 1 MiB. Other errors,
    // such as a deleted directory, fail at once and leave *out as it was.
    if (errno != ERANGE || buffer.size() >= (1u << 20)) return false;
    buffer.resize(buffer.size() * 2);
  }
  *out = buffer.data();
  return true;
}

bool SetCurrentDir(const char* path) {
  std::string native = NativePath(path);
  return !native.empty() && chdir(native.c_str()) == 0;
}

std::string ExecutablePath() { return ReadLink("/proc/self/exe"); }

std::string ModulePathOf(const void* addressInModule) {
  if (addressInModule == nullptr) return std::string();
  Dl_info info;
  link_map* map = nullptr;
  // dladdr1 is used for the loader's own entry, whose l_name is then checked and resolved.
  if (dladdr1(addressInModule, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) {
    return std::string();
  }
  // The program itself has an empty name in the loader's list.
  if (map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0') return ExecutablePath();
  // The loader keeps the name the library was opened by, which may be relative or a link.
  return RealPath(map->l_name);
}

std::string HostName() {
  char name[HOST_NAME_MAX + 1];
  if (gethostname(name, sizeof name) != 0) return std::string();
  // gethostname need not terminate a name it had to cut.
  name[HOST_NAME_MAX] = '\0';
  return name;
}

OsVersion GetOsVersion() { return OsVersion{2, 5, 1, 2600}; }

std::string RealPath(const char* path) {
  std::string native = NativePath(path);
  if (native.empty()) return std::string();
  // With a null buffer realpath allocates the result with malloc, hence the free below.
  char* resolved = realpath(native.c_str(), nullptr);
  if (resolved == nullptr) return std::string();
  std::string result(resolved);
  free(resolved);
  return result;
}

void WriteStandardError(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // write may take only part of the text; done moves on by what was taken, and the next round
    // sends the rest.
    ssize_t n = write(2, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// The real user id, which differs from the effective one in a set-user-ID program.
uint32_t CurrentUserId() { return static_cast<uint32_t>(getuid()); }

namespace {

// Starts program with argv (null-terminated) as a program started from a shell would: nothing
// blocked, nothing ignored that this process happens to block or ignore. search: the program is
// looked for along PATH.
bool Spawn(const char* program, char* const* argv, bool search, pid_t* child, std::string* error) {
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) {
    if (error) *error = std::strerror(ENOMEM);
    return false;
  }
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // Without these flags posix_spawn ignores the signal mask and the default set stored above.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // The C library reports a program that cannot be run (missing, not executable, no interpreter) as
  // the answer here, from the new process, before it returns.
  const int rc = search ? posix_spawnp(child, program, nullptr, &attributes, argv, environ)
                        : posix_spawn(child, program, nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    // posix_spawn returns the error number itself, so the text comes from rc and not from errno.
    if (error) *error = std::strerror(rc);
    return false;
  }
  return true;
}

}  // namespace

bool StartProcess(const std::vector<std::string>& arguments, int* pid, std::string* error) {
  if (arguments.empty() || arguments[0].empty()) {
    if (error) *error = "no program to start";
    return false;
  }
  std::string program = NativePath(arguments[0].c_str());
  std::vector<char*> argv;
  // The vector borrows the strings' own buffers, so arguments must stay unchanged until Spawn
  // returns. argv[0] keeps the caller's spelling; only the path to run is converted.
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  if (!Spawn(program.c_str(), argv.data(), false, &child, error)) return false;
  if (pid) *pid = static_cast<int>(child);
  return true;
}

bool OpenWithDesktop(const std::string& target) {
  if (target.empty()) return false;
  // One argument, never through a shell: the target cannot become a command or an option.
  char program[] = "xdg-open";
  std::vector<char*> argv{program, const_cast<char*>(target.c_str()), nullptr};
  pid_t child = 0;
  if (!Spawn(program, argv.data(), true, &child, nullptr)) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return false;
  // A handler ended by a signal has no exit code, so it counts as a failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace platform
