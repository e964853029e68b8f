/*
 * Turns timed press and release points into a yes or no for a double click, and maps resize hit
 * codes to cursors. Press and Release move one phase along and share a single time, overwritten at
 * each accepted step, and a single point, which stays that of the first press. Calls must come in
 * the order the input arrived.
 */
#include "toolkit/element/ClickSynthesis.h"

#include <cmath>

#include "toolkit/element/Events.h"

namespace {

// Elapsed milliseconds exceed the limit; a negative limit is exceeded by every wait.
bool Exceeds(uint32_t now, uint32_t then, int32_t limitMs) {
  // The unsigned difference survives a clock wrap: from 0xFFFFFFF0 to 0x10 it is 32 ms.
  return static_cast<int64_t>(static_cast<uint32_t>(now - then)) > static_cast<int64_t>(limitMs);
}

bool Within(const TPoint& a, const TPoint& b, int32_t distance) {
  // Subtracting as doubles keeps far apart coordinates from overflowing an integer.
  double dx = static_cast<double>(a.x) - b.x;
  double dy = static_cast<double>(a.y) - b.y;
  return std::sqrt(dx * dx + dy * dy) <= static_cast<double>(distance);
}

}  // namespace

void ClickState::FirstPress(uint32_t now, const TPoint& at) {
  m_phase = kClickFirstHeld;
  m_time = now;
  m_point = at;
}

void ClickState::Press(uint32_t now, const TPoint& at, const ClickSettings& settings) {
  if (m_phase == kClickIdle) {
    FirstPress(now, at);
  } else if (m_phase == kClickFirstDone) {
    if (!Exceeds(now, m_time, settings.maxDoubleClickMs) && Within(m_point, at, settings.maxClickDistance)) {
      m_phase = kClickSecondHeld;
      // Only the time is renewed, so the last release is still measured against the first press's
      // point.
      m_time = now;
    } else {
      FirstPress(now, at);
    }
  }
}

bool ClickState::Release(uint32_t now, const TPoint& at, const ClickSettings& settings) {
  if (m_phase == kClickFirstHeld) {
    if (Exceeds(now, m_time, settings.maxClickMs)) {
      m_phase = kClickIdle;
    } else {
      m_phase = kClickFirstDone;
      m_time = now;
    }
    return false;
  }
  if (m_phase != kClickSecondHeld) return false;
  m_phase = kClickIdle;
  return !Exceeds(now, m_time, settings.maxClickMs) && Within(m_point, at, settings.maxClickDistance);
}

int32_t CursorForHitCode(uint32_t hitCode) {
  switch (hitCode & kModeDragCodes) {
    case kModeLeft:
    case kModeRight:
      return kCursorSizeWe;
    case kModeTopLeft:
    case kModeBottomRight:
      return kCursorSizeNwse;
    case kModeTop:
    case kModeBottom:
      return kCursorSizeNs;
    case kModeTopRight:
    case kModeBottomLeft:
      return kCursorSizeNesw;
    default:
      return kCursorNone;
  }
}
