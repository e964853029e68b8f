// InstanceCounter: the process-wide source of increasing numbers
// (IInstanceCounter.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "core/services/IInstanceCounter.h"
#include "framework/foundation/QorObject.h"

class InstanceCounter final : public QorObject<InstanceCounter, IInstanceCounter> {
 public:
  // Refuses every interface, its own too: it is reached only by kind.
  static constexpr Face kFaces[] = {Face::None()};

  // One atomic step: every answer is unique and the first is 1.
  uint32_t Next() override { return m_counter.fetch_add(1, std::memory_order_relaxed) + 1; }

 private:
  std::atomic<uint32_t> m_counter{0};
};
