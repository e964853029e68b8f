#include "platform/NamedMutex.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/Deadline.h"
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
  uid_t uid = geteuid();
  std::string dir = "/tmp/zimbrel2-" + std::to_string(uid);
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  // /tmp is shared: the name may have been taken by someone else first, as a folder or as a link to
  // one. lstat does not follow a link, so a link is refused here; and since /tmp is sticky, nobody else
  // can replace our own folder after this check.
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid) return std::string();
  if ((st.st_mode & 0777) != 0700 && chmod(dir.c_str(), 0700) != 0) return std::string();
  return dir;
}

NamedMutex::~NamedMutex() { Close(); }

bool NamedMutex::Create(const char* name) {
  if (!ValidName(name)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ >= 0) return false;
  std::string dir = NamedMutexDirectory();
  if (dir.empty()) return false;
  std::string path = dir + "/" + name + ".lock";
  int fd;
  do {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  fd_ = fd;
  owner_ = 0;
  depth_ = 0;
  return true;
}

bool NamedMutex::Lock(uint32_t timeoutMs) {
  const uint32_t me = CurrentThreadId();
  Deadline deadline(timeoutMs);
  std::unique_lock<std::mutex> lock(mutex_);
  if (fd_ < 0) return false;
  if (owner_ == me) {
    ++depth_;
    return true;
  }
  // First the other threads of this process: one flock on one descriptor would let them all in.
  while (owner_ != 0) {
    if (deadline.IsInfinite()) {
      released_.wait(lock);
    } else {
      uint32_t left = deadline.RemainingMs();
      if (left == 0) return false;
      released_.wait_for(lock, std::chrono::milliseconds(left));
    }
  }
  if (fd_ < 0) return false;
  // Claim the object before leaving the lock, so that the flock wait below holds no lock that Unlock,
  // Lock of the other threads (which now wait above) or IsCreated would need.
  owner_ = me;
  const int fd = fd_;
  lock.unlock();
  bool locked = LockFile(fd, deadline);
  lock.lock();
  if (!locked) {
    owner_ = 0;
    released_.notify_one();
    return false;
  }
  depth_ = 1;
  return true;
}

void NamedMutex::Unlock() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ < 0 || owner_ != CurrentThreadId() || depth_ == 0) return;
  if (--depth_ > 0) return;
  flock(fd_, LOCK_UN);
  owner_ = 0;
  released_.notify_one();
}

void NamedMutex::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ >= 0) close(fd_);  // also releases the flock
  fd_ = -1;
  owner_ = 0;
  depth_ = 0;
  released_.notify_all();
}

bool NamedMutex::IsCreated() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fd_ >= 0;
}

}  // namespace platform
