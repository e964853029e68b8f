// What the surface fuzz targets share: the framework's binding (the test program's when the target
// runs inside a suite, else the build's own library configuration, which supplies the toolkit's
// regions) and the reader of the input's bytes (zeros once they run out).
#pragma once

#include <cstddef>
#include <cstdint>

#include "testsupport/FuzzBinding.h"

namespace surfacetest {

inline bool BindForFuzzing() { return testsupport::BindBuildTreeFramework(); }

class FuzzBytes {
 public:
  FuzzBytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool Empty() const { return m_at >= m_size; }
  uint8_t U8() { return m_at < m_size ? m_data[m_at++] : 0; }
  uint32_t U32() { return U8() | U8() << 8 | U8() << 16 | static_cast<uint32_t>(U8()) << 24; }
  int32_t Small() { return static_cast<int8_t>(U8()); }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

}  // namespace surfacetest
