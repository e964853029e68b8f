#include "platform/Wait.h"

#include <errno.h>
#include <poll.h>

#include "platform/Deadline.h"

namespace platform {

namespace {

// Fills fds from the handles; false for a null handle or one without a descriptor.
bool GatherFds(Waitable* const* handles, int count, pollfd* fds) {
  if (handles == nullptr || count <= 0 || count > kMaxWaitHandles) return false;
  for (int i = 0; i < count; ++i) {
    if (handles[i] == nullptr) return false;
    int fd = handles[i]->PollFd();
    if (fd < 0) return false;
    fds[i] = pollfd{fd, POLLIN, 0};
  }
  return true;
}

enum class Round {
  kWoken,  // something became ready, or a signal interrupted the wait
  kTimedOut,
  kFailed,
};

// One blocking round.
Round PollRound(pollfd* fds, int count, const Deadline& deadline) {
  int r = poll(fds, static_cast<nfds_t>(count), deadline.PollTimeoutMs());
  if (r < 0) return errno == EINTR ? Round::kWoken : Round::kFailed;
  for (int i = 0; i < count; ++i) {
    if (fds[i].revents & POLLNVAL) return Round::kFailed;  // a handle's descriptor was closed under us
  }
  return r == 0 ? Round::kTimedOut : Round::kWoken;
}

}  // namespace

int WaitAny(Waitable* const* handles, int count, uint32_t timeoutMs) {
  pollfd fds[kMaxWaitHandles];
  if (!GatherFds(handles, count, fds)) return kWaitFailed;
  Deadline deadline(timeoutMs);
  for (;;) {
    // Scanning in index order makes the lowest signalled index win. poll() only says a handle looked
    // signalled; another waiter may take it first, so the signal is only ours once TryAcquire says so.
    for (int i = 0; i < count; ++i) {
      if (handles[i]->TryAcquire()) return i;
    }
    if (deadline.Expired()) return kWaitTimeout;
    if (PollRound(fds, count, deadline) == Round::kFailed) return kWaitFailed;
  }
}

int WaitAll(Waitable* const* handles, int count, uint32_t timeoutMs) {
  pollfd fds[kMaxWaitHandles];
  if (!GatherFds(handles, count, fds)) return kWaitFailed;
  // The same auto-reset handle twice could never be taken twice at once: the wait would never end.
  for (int i = 0; i < count; ++i) {
    for (int j = i + 1; j < count; ++j) {
      if (handles[i] == handles[j] || fds[i].fd == fds[j].fd) return kWaitFailed;
    }
  }
  Deadline deadline(timeoutMs);
  pollfd waiting[kMaxWaitHandles];
  for (;;) {
    // Which handles are signalled now?
    for (int i = 0; i < count; ++i) fds[i].revents = 0;
    if (poll(fds, static_cast<nfds_t>(count), 0) < 0 && errno != EINTR) return kWaitFailed;
    int notReady = 0;
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents & POLLNVAL) return kWaitFailed;
      if (!(fds[i].revents & POLLIN)) waiting[notReady++] = pollfd{fds[i].fd, POLLIN, 0};
    }
    if (notReady == 0) {
      int taken = 0;
      while (taken < count && handles[taken]->TryAcquire()) ++taken;
      if (taken == count) return 0;
      // Another waiter took handle[taken] between the check and here: give back what this wait took,
      // so that a WaitAll that goes on waiting holds nothing, and look again.
      for (int i = 0; i < taken; ++i) handles[i]->GiveBack();
      if (deadline.Expired()) return kWaitTimeout;
      continue;
    }
    if (deadline.Expired()) return kWaitTimeout;
    // Block on the unsignalled ones only: the signalled ones would make poll() return at once and the
    // loop spin. If one of those is taken meanwhile, the next check sees it.
    if (PollRound(waiting, notReady, deadline) == Round::kFailed) return kWaitFailed;
  }
}

bool WaitOne(Waitable& h, uint32_t timeoutMs) {
  Waitable* handles[1] = {&h};
  return WaitAny(handles, 1, timeoutMs) == 0;
}

int PollWithAbort(int fd, short events, Waitable* abortHandle, uint32_t timeoutMs) {
  if (fd < 0) return kPollError;
  pollfd fds[2] = {{fd, events, 0}, {-1, POLLIN, 0}};  // poll(2) passes over a descriptor of -1
  nfds_t n = 1;
  if (abortHandle != nullptr) {
    fds[1].fd = abortHandle->PollFd();
    if (fds[1].fd < 0) return kPollError;
    n = 2;
  }
  Deadline deadline(timeoutMs);
  for (;;) {
    fds[0].revents = fds[1].revents = 0;
    int r = poll(fds, n, deadline.PollTimeoutMs());
    if (r < 0) {
      if (errno != EINTR) return kPollError;
      if (deadline.Expired()) return kPollTimeout;
      continue;
    }
    if ((fds[0].revents | fds[1].revents) & POLLNVAL) return kPollError;
    if (n == 2 && (fds[1].revents & POLLIN)) return kPollAborted;
    if (fds[0].revents & (events | POLLHUP | POLLERR)) return kPollReady;
    if (r == 0) {
      if (deadline.Expired()) return kPollTimeout;
      // poll() rounds to its own clock; go on for what is left.
    }
  }
}

}  // namespace platform
