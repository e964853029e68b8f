#include "audio/sources/io/StreamHistory.h"

#include <algorithm>
#include <cstring>

void StreamHistory::Append(const uint8_t* bytes, int32_t count) {
  if (count <= 0) return;
  // Of a piece longer than the history only its tail can stay.
  if (count >= kSize) {
    std::memcpy(m_storage, bytes + (count - kSize), kSize);
    m_oldest = 0;
    m_count = kSize;
    return;
  }
  // The newest byte goes to (oldest + count) mod size; what overflows pushes
  // the oldest forward.
  int32_t at = (m_oldest + m_count) % kSize;
  int32_t first = std::min(count, kSize - at);
  std::memcpy(m_storage + at, bytes, size_t(first));
  std::memcpy(m_storage, bytes + first, size_t(count - first));
  int32_t held = m_count + count;
  if (held > kSize) {
    m_oldest = (m_oldest + (held - kSize)) % kSize;
    held = kSize;
  }
  m_count = held;
}

void StreamHistory::CopyBack(int32_t rewind, uint8_t* dest, int32_t count) const {
  // The byte |rewind| behind the newest sits at (oldest + count - |rewind|).
  int32_t from = (m_oldest + m_count + rewind) % kSize;
  if (from < 0) from += kSize;
  int32_t first = std::min(count, kSize - from);
  std::memcpy(dest, m_storage + from, size_t(first));
  std::memcpy(dest + first, m_storage, size_t(count - first));
}
