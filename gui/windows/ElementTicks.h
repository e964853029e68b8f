// ElementTicks: the two small rules the player elements keep between ticks and seeks, apart from
// the elements so that they can be checked on a clock of the caller's.
//
// TickAccumulator: an element that refreshes at an interval while its player plays is ticked on
// every pass of its window, whatever the interval. Each tick adds the milliseconds since the tick
// before; once they reach the interval an update is due, the interval is taken off and what stays
// is capped at one interval, so a late tick (a busy window, 1700 ms after the last with an interval
// of 500) gives one update and carries 500, never a burst of catch-up updates. An interval of 0 (or
// below) updates on every tick. Times are 32-bit millisecond counts compared by difference, so the
// count may wrap.
//
// SeekGate: a seek bar turns every pixel of a drag into a position; the player gets at most one
// seek at a time. A position asked for while a seek is in flight waits as the one pending position
// (a newer one replaces it); when the seek in flight completes the pending one, if any, goes next.
// The last position of a drag is therefore always sought, and a fast drag costs as many seeks as
// the player can complete, not one per pixel. A seek that never reports back is taken as done after
// a time-out, so the bar cannot stall.
//
// Threading: neither locks; the owner serialises calls.
#pragma once

#include <cstdint>

namespace gui {

class TickAccumulator {
 public:
  explicit TickAccumulator(uint32_t nowMs = 0) : m_last(nowMs) {}

  void SetInterval(int32_t ms) { m_interval = ms > 0 ? uint32_t(ms) : 0; }
  int32_t Interval() const { return int32_t(m_interval); }
  // Starts counting afresh from now (nothing carried).
  void Restart(uint32_t nowMs) {
    m_last = nowMs;
    m_carried = 0;
  }
  // A tick at nowMs: whether an update is due.
  bool Tick(uint32_t nowMs) {
    m_carried += nowMs - m_last;
    m_last = nowMs;
    if (m_carried < m_interval) return false;
    m_carried -= m_interval;
    if (m_carried > m_interval) m_carried = m_interval;
    return true;
  }
  uint32_t Carried() const { return m_carried; }

 private:
  uint32_t m_interval = 0;
  uint32_t m_last;
  uint32_t m_carried = 0;
};

class SeekGate {
 public:
  // How long a seek may stay unanswered before the gate takes it as done.
  static constexpr uint32_t kTimeoutMs = 1000;

  // A position asked for at nowMs: true when it is to be sought now (it is then in flight), false
  // when it waits as the pending position.
  bool Ask(double position, uint32_t nowMs) {
    if (m_inFlight && nowMs - m_sentAt < kTimeoutMs) {
      m_pending = position;
      m_hasPending = true;
      return false;
    }
    m_hasPending = false;  // this newer position replaces one left by a timed-out seek
    Send(nowMs);
    return true;
  }
  // The seek in flight completed (or failed): true with the position to seek next in *next (it is
  // then in flight) when one was pending.
  bool Completed(uint32_t nowMs, double* next) {
    m_inFlight = false;
    if (!m_hasPending) return false;
    *next = m_pending;
    m_hasPending = false;
    Send(nowMs);
    return true;
  }
  // The time-out: a seek unanswered for kTimeoutMs counts as completed (Completed's answer);
  // false while it may still report.
  bool Poll(uint32_t nowMs, double* next) {
    if (!m_inFlight || nowMs - m_sentAt < kTimeoutMs) return false;
    return Completed(nowMs, next);
  }
  // Whether a seek is in flight that has not timed out at nowMs.
  bool Busy(uint32_t nowMs) const { return m_inFlight && nowMs - m_sentAt < kTimeoutMs; }
  // Forgets the seek in flight and the pending position (the player went away or stopped).
  void Reset() {
    m_inFlight = false;
    m_hasPending = false;
  }

 private:
  void Send(uint32_t nowMs) {
    m_inFlight = true;
    m_sentAt = nowMs;
  }

  bool m_inFlight = false;
  uint32_t m_sentAt = 0;
  bool m_hasPending = false;
  double m_pending = 0.0;
};

}  // namespace gui
