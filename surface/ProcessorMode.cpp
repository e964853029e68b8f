/*
 * Holds the library's pixel-routine choice in two atomic words, seeded on first use from the
 * environment or the processor, then replaced only by checked values.
 */
#include "surface/ProcessorMode.h"

#include <string>

#include "framework/foundation/BasicErrors.h"
#include "platform/Process.h"
#include "surface/kernels/LookupTables.h"

ProcessorMode& ProcessorMode::Instance() {
  static ProcessorMode mode;
  return mode;
}

bool PortableKernelsForced() {
  static const bool forced = [] {
    std::string value;
    // Only the exact text "0" forces them; an unset variable or "00" does not.
    return platform::GetEnvironment("ZB2_PIXEL_MODE", &value) && value == "0";
  }();
  return forced;
}

// The library starts with the processor's own mode: the generated routines where they exist.
ProcessorMode::ProcessorMode() : m_high(PortableKernelsForced() ? 0 : DefaultProcessorModeHigh()) {}

uint64_t ProcessorMode::GetProcessorMode() {
  // Widened before the shift, because shifting a 32-bit value by 32 is undefined.
  return (static_cast<uint64_t>(m_high.load(std::memory_order_relaxed)) << 32) | m_low.load(std::memory_order_relaxed);
}

bool ProcessorMode::SetProcessorMode(uint32_t low, uint32_t high) {
  // Tested before either store, so a refused pair such as (0, 0x10000000) leaves the old mode
  // whole.
  if (low != 0 || (high & ~kModeBits) != 0) return false;
  m_low.store(low, std::memory_order_relaxed);
  m_high.store(high, std::memory_order_relaxed);
  return true;
}
