// ProcessorMode: the IProcessorMode object, one per loaded library (see surface/IProcessorMode.h).
// It lives as long as the library and is handed to every caller, so its Release counts but never
// deletes (LibraryObject).
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/foundation/LibraryObject.h"
#include "surface/IProcessorMode.h"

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
