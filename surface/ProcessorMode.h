// ProcessorMode: the IProcessorMode object, one per loaded library (see surface/IProcessorMode.h).
// It lives as long as the library and is handed to every caller, so its Release counts but never
// deletes.
#pragma once

#include <atomic>
#include <cstdint>

#include "surface/IProcessorMode.h"

class ProcessorMode final : public IProcessorMode {
 public:
  static ProcessorMode& Instance();

  int QueryInterface(const Guid&, void** out, bool, void*) override;
  int AddRef() override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
  int Release() override { return m_refs.fetch_sub(1, std::memory_order_relaxed) - 1; }
  uint64_t GetProcessorMode() override;
  bool SetProcessorMode(uint32_t low, uint32_t high) override;

 private:
  ProcessorMode();
  std::atomic<uint32_t> m_low{0};
  std::atomic<uint32_t> m_high{0};
  std::atomic<int32_t> m_refs{0};
};
