// ReceiveBuffer: the stream's growable buffer of received bytes with a read position: a response's
// header block and the body bytes that came with it, or the FTP control connection's reply text.
//
// It grows by a step whenever fewer than that many bytes are free, up to a cap, so a peer can never
// make it hold more than the cap.
//
// Threading: belongs to its stream.
#pragma once

#include <cstdint>

#include "framework/foundation/TArray.h"

class ReceiveBuffer {
 public:
  // Empty, storage freed.
  void Reset();
  // At least step bytes free after the data (moving unread bytes to the front first); false when the
  // buffer would grow beyond cap bytes or memory ran out.
  bool MakeRoom(int step, int cap);
  char* FreeSpace() { return reinterpret_cast<char*>(m_bytes.Bytes()) + m_length; }
  int FreeCount() const { return m_bytes.Count() - m_length; }
  void Commit(int count) { m_length += count; }

  // The unread bytes.
  const char* Data() const { return reinterpret_cast<const char*>(m_bytes.Bytes()) + m_read; }
  char* Data() { return reinterpret_cast<char*>(m_bytes.Bytes()) + m_read; }
  int Available() const { return m_length - m_read; }
  void Consume(int count);

 private:
  TByteArray m_bytes;
  int m_length = 0;  // bytes held
  int m_read = 0;    // bytes already taken
};
