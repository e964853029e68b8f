#pragma once
// Wait: waiting for one or several handles, and for a descriptor with an abort handle.
//
// Threading: any thread may wait for any handles, and several threads may wait for the same handle at
// once. No lock is held while blocked. The caller keeps every handle alive for the length of the wait.
//
// Answers: an index >= 0 for success, kWaitTimeout when the time-out passed, kWaitFailed for bad
// arguments (null array or handle, count outside 1..kMaxWaitHandles, a handle without a descriptor,
// the same handle twice in WaitAll) or when the OS refused the wait.

#include <cstdint>

#include "platform/Time.h"
#include "platform/Waitable.h"

namespace platform {

constexpr int kWaitTimeout = -1;
constexpr int kWaitFailed = -2;
constexpr int kMaxWaitHandles = 64;

// The index of a signalled handle, the lowest when several are signalled; an auto-reset handle is
// taken, the others are left as they are.
int WaitAny(Waitable* const* handles, int count, uint32_t timeoutMs);

// 0 once every handle has been seen signalled at the same time; the auto-reset ones are then taken
// together. When another thread takes one of them first, the ones already taken are given back and the
// wait goes on, so a WaitAll that does not return 0 has taken nothing. (The check that all are
// signalled and the taking are two steps: a manual-reset handle reset between them is not noticed.)
int WaitAll(Waitable* const* handles, int count, uint32_t timeoutMs);

// True when h was signalled within timeoutMs (and taken when auto-reset).
bool WaitOne(Waitable& h, uint32_t timeoutMs);

// PollWithAbort's answers.
constexpr int kPollReady = 1;
constexpr int kPollTimeout = 0;
constexpr int kPollAborted = -1;
constexpr int kPollError = -2;  // a bad descriptor, or the OS refused the wait

// Waits until fd shows one of events (poll(2) bits; POLLHUP and POLLERR count as ready) or abortHandle
// (may be null) is signalled. Answers kPollReady, kPollTimeout, kPollAborted or kPollError.
// When both happen at once the abort wins, so a cancelled transfer stops. The abort handle is only
// looked at, never taken: an auto-reset abort event stays set for the caller to see.
int PollWithAbort(int fd, short events, Waitable* abortHandle, uint32_t timeoutMs);

}  // namespace platform
