// StatusMessages: what a status bar shows of the status hub's records. A record becomes a message:
// a text line (type 1) with its kind as priority, or a named value (type 2, the seek position or
// the volume) as a progress message with its name on the left, its value text on the right and its
// fraction as a bar. A message whose priority is not below the one shown takes its place; a
// message of priority 0 is the idle message, shown whenever no higher message is. A higher message
// falls back to the idle one once more than three seconds have passed since the message that set
// its priority (the status bar's one-second tick asks).
//
// Threading: none of its own; the status bar holds its lock around every call.
#pragma once

#include <cstdint>

#include "framework/foundation/TString.h"
#include "gui/IStatusListener.h"

namespace gui {

struct StatusMessage {
  enum Kind : int32_t { kText = 1, kProgress = 2 };
  int32_t kind = kText;
  int32_t priority = 0;
  TString<unsigned short> text;   // the line, or the progress message's left text
  TString<unsigned short> right;  // the progress message's right text
  double fraction = 0.0;          // the progress message's bar, 0 to 1

  static StatusMessage From(const StatusRecord& record) {
    StatusMessage m;
    m.kind = record.type == kStatusNamedValue ? kProgress : kText;
    m.priority = static_cast<int32_t>(record.kind);
    m.text = record.text;
    if (m.kind == kProgress) {
      m.right = record.valueText;
      m.fraction = record.value < 0 ? 0 : (record.value > 1 ? 1 : record.value);
    }
    return m;
  }
};

class StatusPriority {
 public:
  // How long a message above the idle one stays after the last message that set its priority.
  static constexpr uint32_t kHoldMs = 3000;

  // A message at nowMs: whether what is shown changed.
  bool Offer(const StatusMessage& message, uint32_t nowMs) {
    bool changed = false;
    if (message.priority >= m_priority) {
      m_shown = message;
      m_priority = message.priority;
      m_setAt = nowMs;
      changed = true;
    }
    if (message.priority == 0) {
      m_idle = message;
      changed = changed || m_priority == 0;
    }
    return changed;
  }
  // The tick at nowMs: whether the idle message came back.
  bool Tick(uint32_t nowMs) {
    if (m_priority == 0 || nowMs - m_setAt <= kHoldMs) return false;
    m_priority = 0;
    return true;
  }
  const StatusMessage& Showing() const { return m_priority != 0 ? m_shown : m_idle; }
  int32_t Priority() const { return m_priority; }

 private:
  StatusMessage m_shown;
  StatusMessage m_idle;
  int32_t m_priority = 0;
  uint32_t m_setAt = 0;
};

}  // namespace gui
