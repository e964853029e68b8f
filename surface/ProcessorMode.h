// ProcessorMode: the IProcessorMode object, one per loaded library (see surface/IProcessorMode.h).
// It lives as long as the library and is handed to every caller, so its Release counts but never
// deletes (LibraryObject).
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/foundation/LibraryObject.h"
#include "surface/IProcessorMode.h"

// ZB2_PIXEL_MODE=0 in the environment: every drawing runs the portable kernels, whatever mode is
// set (read once; the mode then starts at 0).
bool PortableKernelsForced();

class ProcessorMode final : public LibraryObject<IProcessorMode> {
 public:
  static ProcessorMode& Instance();

  uint64_t GetProcessorMode() override;
  bool SetProcessorMode(uint32_t low, uint32_t high) override;

 private:
  ProcessorMode();
  std::atomic<uint32_t> m_low{0};
  std::atomic<uint32_t> m_high{0};
};
