// StreamHistory: the last 8192 bytes a network reader has received, so that a
// short seek backwards is served again from memory instead of a new
// connection (decoders probe a stream and rewind it).
//
// Appending keeps the newest bytes: once 8192 are held, the oldest drop out.
// Reading back at a rewind r < 0 copies forward from the byte |r| places
// behind the newest one. Invariant kept by the reader: the history holds the
// bytes immediately before the newest stream offset received, also after a
// forward skip (skipped bytes are appended too); a reconnect elsewhere empties
// it.
//
// Threading: none of its own; the reader uses it under its pin lock.
#pragma once

#include <cstdint>

class StreamHistory {
 public:
  static constexpr int32_t kSize = 8192;

  void Append(const uint8_t* bytes, int32_t count);
  // Copies count bytes starting |rewind| bytes behind the newest into dest;
  // the caller keeps count <= -rewind <= Count().
  void CopyBack(int32_t rewind, uint8_t* dest, int32_t count) const;
  int32_t Count() const { return m_count; }
  void Clear() { m_oldest = m_count = 0; }

 private:
  uint8_t m_storage[kSize] = {};
  int32_t m_oldest = 0;  // storage index of the oldest byte held
  int32_t m_count = 0;
};
