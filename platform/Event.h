#pragma once
// Event: an auto-reset or manual-reset event.
//
// Threading: Set, Reset, Wait and IsSet may be called from any thread at once; the state is the
// kernel's (see Waitable.h), so no lock is held while waiting. The creator owns the event and must
// outlive every waiter.
//
// An auto-reset event released by Set lets exactly one waiter return, and that waiter's return takes
// the signal: the event is unsignalled again. Setting an event that is already signalled changes
// nothing, even when several waiters are blocked at that moment (one signal, one waiter); a producer
// that must wake n consumers sets n times with a wake in between, or uses a manual-reset event.
// A manual-reset event stays signalled until Reset and releases every waiter meanwhile.

#include <cstdint>

#include "platform/Waitable.h"

namespace platform {

class Event : public Waitable {
 public:
  explicit Event(EventReset reset, EventStart start = EventStart::Unset);

  void Set();
  void Reset();
  // True when the event was signalled within timeoutMs (kInfinite: no limit; 0: a test that does not
  // block); an auto-reset event is then taken.
  bool Wait(uint32_t timeoutMs);
  // Whether the event is signalled now, without taking it.
  bool IsSet() const;
  int PollFd() const override;
};

}  // namespace platform
