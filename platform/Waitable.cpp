#include "platform/Waitable.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

Waitable::Waitable(EventReset reset, EventStart start)
    : m_fd(eventfd(start == EventStart::Set ? 1u : 0u, EFD_NONBLOCK | EFD_CLOEXEC)),
      m_manualReset(reset == EventReset::Manual) {}

Waitable::~Waitable() {
  if (m_fd >= 0) close(m_fd);
}

int Waitable::PollFd() const { return m_fd; }

void Waitable::Signal() {
  // Nothing of this object is touched after the release: a waiter woken by the signal may destroy it.
  const int fd = m_fd;
  if (fd < 0) return;
  PublishSignal();
  // Adding 1 to a non-zero counter keeps it non-zero: a repeated Set is one signal, and reading the
  // counter (which zeroes it) takes all of it at once.
  uint64_t one = 1;
  while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void Waitable::Unsignal() {
  if (m_fd < 0) return;
  uint64_t value;
  while (read(m_fd, &value, sizeof value) < 0 && errno == EINTR) {
  }
}

bool Waitable::IsSignalled() const {
  if (m_fd < 0) return false;
  pollfd p{m_fd, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  if (r != 1 || !(p.revents & POLLIN)) return false;
  SeeSignal();
  return true;
}

bool Waitable::TryAcquire() {
  if (m_manualReset) return IsSignalled();
  if (m_fd < 0) return false;
  // The descriptor is non-blocking: a read that finds the counter at 0 fails with EAGAIN, so only one
  // of several racing readers gets the signal.
  uint64_t value;
  ssize_t r;
  do {
    r = read(m_fd, &value, sizeof value);
  } while (r < 0 && errno == EINTR);
  if (r != static_cast<ssize_t>(sizeof value)) return false;
  SeeSignal();
  return true;
}

void Waitable::GiveBack() {
  if (!m_manualReset) Signal();
}

}  // namespace platform
