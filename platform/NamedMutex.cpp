#include "platform/NamedMutex.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/Deadline.h"
#include "platform/File.h"
#include "platform/Process.h"
#include "platform/Thread.h"

namespace platform {

namespace {

bool ValidName(const char* name) {
  if (name == nullptr) return false;
  size_t n = std::strlen(name);
  if (n == 0 || n > 200 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return std::strpbrk(name, "/\\") == nullptr;
}

// Takes the flock within the deadline. A finite wait tries without blocking and sleeps between
// rounds; an infinite one blocks in the kernel, which wakes it when the holder lets go.
bool LockFile(int fd, const Deadline& deadline) {
  if (deadline.IsInfinite()) {
    int r;
    do {
      r = flock(fd, LOCK_EX);
    } while (r != 0 && errno == EINTR);
    return r == 0;
  }
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    uint32_t left = deadline.RemainingMs();
    if (left == 0) return false;
    SleepMs(left < 5 ? left : 5);
  }
}

}  // namespace

std::string NamedMutexDirectory() {
  std::string runtime;
  if (GetEnvironment("XDG_RUNTIME_DIR", &runtime) && !runtime.empty() && runtime[0] == '/') {
    while (runtime.size() > 1 && runtime.back() == '/') runtime.pop_back();
    return runtime;
  }
  return PrivateDirectory("/tmp", "zimbrel2-" + std::to_string(geteuid()));
}

std::string InstanceDirectory() {
  std::string runtime;
  if (GetEnvironment("XDG_RUNTIME_DIR", &runtime) && !runtime.empty() && runtime[0] == '/')
    return PrivateDirectory(runtime, "zimbrel2");
  return PrivateDirectory("/tmp", "zimbrel2-" + std::to_string(geteuid()));
}

NamedMutex::~NamedMutex() { Close(); }

bool NamedMutex::Create(const char* name) { return Create(name, NamedMutexDirectory()); }

bool NamedMutex::Create(const char* name, const std::string& folder) {
  if (!ValidName(name) || folder.empty()) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_fd >= 0) return false;
  std::string path = folder + "/" + name + ".lock";
  int fd;
  do {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  m_fd = fd;
  m_owner = 0;
  m_depth = 0;
  return true;
}

bool NamedMutex::Lock(uint32_t timeoutMs) {
  const uint32_t me = CurrentThreadId();
  Deadline deadline(timeoutMs);
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_fd < 0) return false;
  if (m_owner == me) {
    ++m_depth;
    return true;
  }
  // First the other threads of this process: one flock on one descriptor would let them all in.
  while (m_owner != 0) {
    if (deadline.IsInfinite()) {
      m_released.wait(lock);
    } else {
      uint32_t left = deadline.RemainingMs();
      if (left == 0) return false;
      m_released.wait_for(lock, std::chrono::milliseconds(left));
    }
  }
  if (m_fd < 0) return false;
  // Claim the object before leaving the lock, so that the flock wait below holds no lock that Unlock,
  // Lock of the other threads (which now wait above) or IsCreated would need.
  m_owner = me;
  const int fd = m_fd;
  lock.unlock();
  bool locked = LockFile(fd, deadline);
  lock.lock();
  if (!locked) {
    m_owner = 0;
    m_released.notify_one();
    return false;
  }
  m_depth = 1;
  return true;
}

void NamedMutex::Unlock() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_fd < 0 || m_owner != CurrentThreadId() || m_depth == 0) return;
  if (--m_depth > 0) return;
  flock(m_fd, LOCK_UN);
  m_owner = 0;
  m_released.notify_one();
}

void NamedMutex::Close() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_fd >= 0) close(m_fd);  // also releases the flock
  m_fd = -1;
  m_owner = 0;
  m_depth = 0;
  m_released.notify_all();
}

bool NamedMutex::IsCreated() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_fd >= 0;
}

}  // namespace platform
