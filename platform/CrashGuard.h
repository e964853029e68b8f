#pragma once
// CrashGuard: calls into code the system does not trust (visual plug-ins) that survive the
// processor faults that code raises.
//
// A guarded call runs on the calling thread with handlers for SIGSEGV, SIGBUS, SIGFPE and SIGILL in
// place. When the processor raises one of them inside the call (a bad pointer, a division by zero,
// an illegal instruction, a stack overflow: the handlers run on an alternate signal stack), the
// handler jumps back out of the call and RunGuarded answers the fault. A signal of the same number
// that is sent (kill, raise) or raised outside a guarded call goes to whatever handler was installed
// before (the sanitizers' reports, the default action), as if the guard were not there.
//
// What a jump out of the call cannot undo stays as the call left it: memory it allocated, locks it
// held (a fault inside the C library's allocator can leave its lock taken). The guard keeps the
// process running; it does not make the faulting code's state sound, so its caller must not call that
// code again.
//
// Threading: any thread may make guarded calls, and calls may nest; each thread gets its own alternate
// signal stack at its first guarded call (unless it has one already), freed when the thread ends. The
// handlers are installed once per copy of this layer, at the first guarded call of any thread.
//
// The guarded function must not leave C++ frames with destructors between RunGuarded and the code
// that may fault: the jump passes them by. Write it as a plain call of the untrusted code.

namespace platform {

enum class GuardedFault {
  kNone,                // the call returned
  kSegmentation,        // SIGSEGV: an access to memory the process may not touch that way
  kBus,                 // SIGBUS
  kArithmetic,          // SIGFPE: an integer division by zero, an overflowing division
  kIllegalInstruction,  // SIGILL
};

GuardedFault RunGuarded(void (*call)(void* context), void* context);

// Puts back the handlers that were installed before the guard's (when the guard's are still the
// ones installed). The library that holds this copy of the layer calls it before it is unloaded, so
// no handler is left pointing into unmapped code; a later guarded call installs them again.
void ReleaseCrashGuard();

}  // namespace platform
