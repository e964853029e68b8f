/*
 * Events add no state of their own: calls forward to the Waitable base, waits to WaitOne.
 */
#include "platform/Event.h"

#include "platform/Wait.h"

namespace platform {

Event::Event(EventReset reset, EventStart start) : Waitable(reset, start) {}

void Event::Set() { Signal(); }

void Event::Reset() { Unsignal(); }

bool Event::Wait(uint32_t timeoutMs) { return WaitOne(*this, timeoutMs); }

bool Event::IsSet() const { return IsSignalled(); }

// The qualifier matters: a plain PollFd() would call this override again without end.
int Event::PollFd() const { return Waitable::PollFd(); }

}  // namespace platform
