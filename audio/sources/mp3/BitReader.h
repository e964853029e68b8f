// BitReader: reads bits most significant first from a byte buffer it does
// not own. Every read is bounded by the buffer: bits at or past its end read
// as zero, so a corrupt length can never make a reader leave the buffer.
// Positions may run past the end (the caller compares them with its limits).
// Not thread-safe; one reader per decoding call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class BitReader {
 public:
  BitReader() = default;
  BitReader(const uint8_t* data, size_t sizeBytes) : m_data(data), m_size(sizeBytes) {}

  // The next n bits (0 <= n <= 32) without advancing.
  uint32_t Peek(unsigned n) const {
    if (n == 0) return 0;
    uint64_t word = Load64(m_pos >> 3) << (m_pos & 7);
    return static_cast<uint32_t>(word >> (64 - n));
  }
  void Skip(size_t n) { m_pos += n; }
  uint32_t Read(unsigned n) {
    uint32_t v = Peek(n);
    m_pos += n;
    return v;
  }
  bool ReadBit() { return Read(1) != 0; }

  // 64 bits from bit position `bits`, most significant first: at least
  // 57 of them (64 - bits % 8) are the stream's, the rest zero.
  uint64_t WindowAt(size_t bits) const { return Load64(bits >> 3) << (bits & 7); }

  size_t Position() const { return m_pos; }
  void SetPosition(size_t bits) { m_pos = bits; }
  size_t SizeBits() const { return m_size * 8; }

 private:
  // Eight bytes big-endian from byteIndex; bytes past the end are zero.
  uint64_t Load64(size_t byteIndex) const {
    if (byteIndex < m_size && m_size - byteIndex >= 8) {
      uint64_t w;
      std::memcpy(&w, m_data + byteIndex, 8);
      return __builtin_bswap64(w);
    }
    uint64_t w = 0;
    for (size_t i = 0; i < 8; ++i) {
      w <<= 8;
      if (byteIndex < m_size && i < m_size - byteIndex) w |= m_data[byteIndex + i];
    }
    return w;
  }

  const uint8_t* m_data = nullptr;
  size_t m_size = 0;
  size_t m_pos = 0;
};

// BitWindow: a BitReader's bits through a cached 64-bit word, for decoding
// loops that read many short fields: the next bits of the stream sit in the
// top of the word, refilled (bounded by the reader) when a read needs more
// than it holds, or ahead of a run of reads with Ensure. Reading through the
// window does not move the reader; Position() says where the window is.
class BitWindow {
 public:
  explicit BitWindow(const BitReader& r) : m_reader(r), m_pos(r.Position()) { Refill(); }
  // At least `bits` (at most 56) readable without another refill.
  void Ensure(int bits) {
    if (m_valid < bits) Refill();
  }
  // The next n bits (1 <= n <= 32) without advancing; Ensure(n) first.
  uint32_t Peek(unsigned n) const { return static_cast<uint32_t>(m_word >> (64 - n)); }
  void Skip(unsigned n) {
    m_word <<= n;
    m_valid -= static_cast<int>(n);
    m_pos += n;
  }
  // The next n bits (0 <= n <= 32).
  uint32_t Read(unsigned n) {
    if (n == 0) return 0;
    Ensure(static_cast<int>(n));
    uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  size_t Position() const { return m_pos; }

 private:
  void Refill() {
    m_word = m_reader.WindowAt(m_pos);
    m_valid = 64 - static_cast<int>(m_pos & 7);
  }
  const BitReader& m_reader;
  size_t m_pos;
  uint64_t m_word = 0;
  int m_valid = 0;
};
