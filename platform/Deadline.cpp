#include "platform/Deadline.h"

namespace platform {

Deadline::Deadline(uint32_t timeoutMs)
    : m_infinite(timeoutMs == kInfinite),
      m_endNs(m_infinite ? 0 : PerformanceCounter() + static_cast<int64_t>(timeoutMs) * 1000000LL) {}

bool Deadline::Expired() const { return !m_infinite && PerformanceCounter() >= m_endNs; }

uint32_t Deadline::RemainingMs() const {
  if (m_infinite) return kInfinite;
  int64_t left = m_endNs - PerformanceCounter();
  if (left <= 0) return 0;
  // Round up: a round of (left / 1e6) ms would end just short of the deadline and cost one more round.
  return static_cast<uint32_t>((left + 999999) / 1000000);
}

int Deadline::PollTimeoutMs() const {
  if (m_infinite) return kPollForever;
  uint32_t ms = RemainingMs();
  return ms > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(ms);
}

}  // namespace platform
