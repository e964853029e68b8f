#pragma once
// Cpu: what the processor offers beyond the x86-64 baseline (which includes SSE and SSE2), for code
// that chooses a fast path once at start-up.
//
// Threading: any thread may call any function; the answers are read from the processor once and do
// not change.

namespace platform {

// True when the processor has AVX2 and FMA and the operating system saves the wide registers on a
// thread switch (XSAVE enabled for the SSE and AVX state), so 256-bit code may run.
bool CpuHasAvx2();

}  // namespace platform
