#include "platform/Cpu.h"

#include <cpuid.h>

#include <cstdint>

namespace platform {

namespace {

// CPUID leaf 1, ECX: FMA (bit 12), OSXSAVE (27), AVX (28). Leaf 7 subleaf 0, EBX: AVX2 (bit 5).
constexpr uint32_t kFma = 1u << 12;
constexpr uint32_t kOsXsave = 1u << 27;
constexpr uint32_t kAvx = 1u << 28;
constexpr uint32_t kAvx2 = 1u << 5;
// XCR0: the SSE (bit 1) and AVX (bit 2) register state saved by the OS.
constexpr uint64_t kXmmYmmState = 0x6;

uint64_t ReadXcr0() {
  uint32_t lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (uint64_t(hi) << 32) | lo;
}

bool DetectAvx2() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const uint32_t needed = kFma | kOsXsave | kAvx;
  if ((ecx & needed) != needed) return false;
  if ((ReadXcr0() & kXmmYmmState) != kXmmYmmState) return false;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  return (ebx & kAvx2) != 0;
}

}  // namespace

bool CpuHasAvx2() {
  static const bool has = DetectAvx2();
  return has;
}

}  // namespace platform
