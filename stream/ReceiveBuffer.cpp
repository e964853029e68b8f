#include "stream/ReceiveBuffer.h"

#include <cstring>

void ReceiveBuffer::Reset() {
  m_bytes.SetSize(0);
  m_length = m_read = 0;
}

bool ReceiveBuffer::MakeRoom(int step, int cap) {
  if (m_read > 0) {
    std::memmove(m_bytes.Bytes(), m_bytes.Bytes() + m_read, static_cast<size_t>(m_length - m_read));
    m_length -= m_read;
    m_read = 0;
  }
  if (FreeCount() >= step) return true;
  int size = m_bytes.Count() + step;
  if (size > cap) return false;
  return m_bytes.SetSize(size);
}

void ReceiveBuffer::Consume(int count) {
  m_read += count;
  if (m_read >= m_length) m_length = m_read = 0;
}
