#pragma once
// MilliClock: the millisecond clock of the system's expiries (a module cache's unused instances, a
// playlist holding that was not refreshed, a font cache's sweep): the performance counter in
// milliseconds, kept as its low 32 bits, as TickCount reads it.
//
// Threading: any thread may read the clock and any thread may replace its source; the source is
// swapped atomically, so a reader sees either the old or the new one.
//
// The value wraps every 49.7 days: compare two readings by unsigned difference,
// `static_cast<uint32_t>(now - then) > limit`, never by order.
//
// Tests replace the source to step time by hand. Every library links its own copy of this layer, so a
// replaced source is seen only by the code linked into the program that replaced it.

#include <cstdint>

namespace platform {

using MilliClockSource = uint32_t (*)();

// Milliseconds from the installed source (the performance counter unless replaced).
uint32_t MilliClockNow();

// Installs source (null puts the performance counter back) and answers the source it replaces (null
// when that was the performance counter).
MilliClockSource SetMilliClockSource(MilliClockSource source);

}  // namespace platform
