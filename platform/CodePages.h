#pragma once
// CodePages: memory for machine code generated at run time. Pages are mapped read-write for writing
// and made read-only and executable before any of their code runs; no page is ever writable and
// executable at once. To add code to pages that already run, the caller makes them writable again
// only while it knows that no thread is running code from them (see surface's PixelRoutineCache).
//
// Threading: any thread; the functions keep no state.

#include <cstddef>

namespace platform {

// Read-write pages of at least bytes bytes (whole pages), or null.
void* MapCodePages(size_t bytes);
// The pages become read-only and executable (false when the system refuses).
bool SealCodePages(void* base, size_t bytes);
// The pages become read-write and not executable again.
bool UnsealCodePages(void* base, size_t bytes);
void UnmapCodePages(void* base, size_t bytes);

}  // namespace platform
