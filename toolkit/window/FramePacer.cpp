#include "toolkit/window/FramePacer.h"

#include <algorithm>

namespace {

// Sleeping for less than this is not worth it: the pass goes on at once.
constexpr int32_t kLeastSleep = 2;

}  // namespace

void FramePacer::Reset(uint32_t now) {
  m_carry = 0;
  m_frameStart = now;
  m_passFrame = now;
}

int32_t FramePacer::Budget(int32_t rate) {
  if (rate <= 0) rate = 1;
  // The carry is not spent here: the frame it lengthens comes back off it when the frame is over.
  m_budget = std::max(0, 1000 / rate + static_cast<int32_t>(m_carry));
  return m_budget;
}

uint32_t FramePacer::PassEnded(uint32_t end) {
  const int32_t left = m_budget - static_cast<int32_t>(end - m_frameStart);
  if (left <= kLeastSleep) {
    m_carry = 0;
    m_frameStart = end + static_cast<uint32_t>(std::max(left, 0));
    return 0;
  }
  return static_cast<uint32_t>(left);
}

void FramePacer::Slept(uint32_t now, int32_t rate) {
  if (rate <= 0) rate = 1;
  m_frameStart = now;
  m_carry += 1000.0 / rate - static_cast<int32_t>(now - m_passFrame);
}
