// The bit writer of the tests' small encoders: bits most significant first,
// a new byte begun as needed.
#pragma once

#include <cstdint>
#include <vector>

class Mp3BitWriter {
 public:
  // `bits` may exceed 32 for a run of zeros.
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (m_bits % 8 == 0) m_bytes.push_back(0);
      if (i < 32 && ((value >> i) & 1)) m_bytes.back() |= static_cast<uint8_t>(0x80 >> (m_bits % 8));
      ++m_bits;
    }
  }
  size_t BitCount() const { return m_bits; }
  std::vector<uint8_t>& Bytes() { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
  size_t m_bits = 0;
};
