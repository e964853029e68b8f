#include "audio/sources/mp3/MpegStream.h"

#include <cstring>

#include "platform/Time.h"

// PacketByteSource ------------------------------------------------------------

PacketByteSource::~PacketByteSource() {
  if (m_packet) m_packet->Release();
}

IStreamReader* PacketByteSource::Reader() {
  IAudioModule* module = nullptr;
  if (!m_upstream || m_upstream->GetModule(&module) < 0 || !module) return nullptr;
  void* face = nullptr;
  if (module->QueryInterface(IID_StreamReader, &face, false, nullptr) < 0) return nullptr;
  return static_cast<IStreamReader*>(face);
}

// Bytes from packets only; a failing GetPacket ends the read short.
size_t PacketByteSource::ReadPackets(uint8_t* buffer, size_t n) {
  size_t done = 0;
  while (done < n && !m_end) {
    if (!m_packet) {
      if (!m_upstream || m_upstream->GetPacket(&m_packet) < 0 || !m_packet) {
        if (m_packet) m_packet->Release();
        m_packet = nullptr;
        break;
      }
      m_offset = 0;
      m_streamId = m_packet->streamId;
      m_instanceId = m_packet->instanceId;
    }
    size_t left = m_packet->dataSize > m_offset ? m_packet->dataSize - m_offset : 0;
    size_t take = left < n - done ? left : n - done;
    if (take) std::memcpy(buffer + done, m_packet->data + m_offset, take);
    done += take;
    m_offset += take;
    if (m_offset >= m_packet->dataSize) {
      if (m_packet->flags & kPacketLast) m_end = true;
      m_packet->Release();
      m_packet = nullptr;
    }
  }
  return done;
}

size_t PacketByteSource::Read(uint8_t* buffer, size_t n, bool consume) {
  if (!consume && m_lookAhead.size() >= n) {
    std::memcpy(buffer, m_lookAhead.data(), n);
    return n;
  }
  size_t fromLookAhead = m_lookAhead.size() < n ? m_lookAhead.size() : n;
  if (fromLookAhead) std::memcpy(buffer, m_lookAhead.data(), fromLookAhead);
  m_lookAhead.erase(m_lookAhead.begin(), m_lookAhead.begin() + static_cast<long>(fromLookAhead));
  size_t done = fromLookAhead + ReadPackets(buffer + fromLookAhead, n - fromLookAhead);
  if (!consume)
    m_lookAhead.assign(buffer, buffer + done);
  else
    m_consumed += done;
  return done;
}

int64_t PacketByteSource::GetPosition() {
  IStreamReader* reader = Reader();
  int64_t position = kUnknown;
  if (!reader || reader->GetPosition(&position) < 0 || position < 0) return kUnknown;
  int64_t unread = m_packet ? int64_t(m_packet->dataSize) - int64_t(m_offset) : 0;
  return position - unread - int64_t(m_lookAhead.size());
}

int64_t PacketByteSource::GetLength() {
  IStreamReader* reader = Reader();
  int64_t length = 0, second = 0;
  if (!reader || reader->GetLength(&length, &second) < 0) return 0;
  return length;
}

bool PacketByteSource::SeekTo(int64_t position) {
  IStreamReader* reader = Reader();
  if (!reader || position < 0 || reader->SeekTo(position) < 0) return false;
  if (m_packet) m_packet->Release();
  m_packet = nullptr;
  m_offset = 0;
  m_lookAhead.clear();
  m_consumed = 0;
  m_end = position == GetLength();
  return true;
}

int64_t PacketByteSource::ReadAt(int64_t offset, uint8_t* buffer, uint32_t n) {
  IStreamReader* reader = Reader();
  uint32_t read = 0;
  if (!reader || reader->ReadAt(offset, buffer, n, &read) < 0) return kUnknown;
  return read;
}

// MpegStream ------------------------------------------------------------------

// Takes the candidate's fields (a new header) or keeps the current ones (a
// word equal to the previous), then reads the frame's remaining bytes and
// counts it.
bool MpegStream::Accept(uint32_t word, bool takeFields) {
  if (takeFields) {
    MpegFrameHeader h = m_header;
    if (!h.Parse(word)) return false;
    m_header = h;
  }
  m_previous = word;
  if (m_reference == 0) m_reference = word;
  // Where the frame lies is asked of the upstream reader only when a
  // rejected frame must be searched again (RewindAfterHeader).
  m_frameStart = m_source->Consumed() - 4;
  m_frame[0] = uint8_t(word >> 24);
  m_frame[1] = uint8_t(word >> 16);
  m_frame[2] = uint8_t(word >> 8);
  m_frame[3] = uint8_t(word);
  size_t rest = static_cast<size_t>(m_header.FrameLength()) - 4;
  m_frameSize = 4 + m_source->Read(m_frame + 4, rest, true);
  return true;
}

// The tag lies in the frame's first bytes, where a frame shorter than the
// tag's reach reads zeros.
bool MpegStream::IsTagFrame() const {
  uint8_t head[XingHeader::kProbeBytes] = {};
  std::memcpy(head, m_frame, m_frameSize < sizeof(head) ? m_frameSize : sizeof(head));
  XingHeader tag;
  return tag.Parse(head, sizeof(head));
}

int MpegStream::ReadHeader(int64_t limit) {
  for (;;) {
    int rc = FindFrame(limit);
    if (rc != kStreamOk) return rc;
    const bool first = m_atStart;
    m_atStart = false;
    if (first && IsTagFrame()) continue;
    m_timing.AddFrame(m_header);
    return kStreamOk;
  }
}

// Frame search: a word equal to the previous header is taken at once (a
// constant-bit-rate stream is read without look-ahead). Otherwise a word that
// passes the check is a candidate, taken when the 4 bytes after its frame form
// a header that agrees with the reference (with the candidate itself when
// there is none); the last frame of a stream, with nothing after it, is taken
// when its bytes are complete. A failed candidate clears the reference and
// the search moves on by one byte; positions that fail the check count
// against the limit. A candidate whose bytes run to the end of the stream
// is the stream's last frame cut off, taken when it agrees with the
// reference header of the frames before it.
int MpegStream::FindFrame(int64_t limit) {
  uint8_t b[4];
  m_endedCleanly = false;
  if (m_source->Read(b, 4, true) < 4) {
    m_endedCleanly = true;
    return kStreamNoFrame;
  }
  uint32_t word = MpegFrameHeader::WordAt(b);
  if (m_previous != 0 && word == m_previous) return Accept(word, false) ? kStreamOk : kStreamNoFrame;
  int64_t skipped = 0;
  uint8_t* peek = m_peek;
  for (;;) {
    while (!MpegFrameHeader::Check(word, m_reference)) {
      if (limit > 0 && ++skipped > limit) return kStreamNoFrame;
      uint8_t next;
      if (m_source->Read(&next, 1, true) < 1) return kStreamNoFrame;
      word = (word << 8) | next;
    }
    MpegFrameHeader h;
    if (h.Parse(word) && h.IsUsableLength()) {
      size_t want = static_cast<size_t>(h.FrameLength());  // the rest (length - 4) plus 4 bytes
      size_t got = m_source->Read(peek, want, false);
      uint32_t agree = m_reference != 0 ? m_reference : word;
      if (got == want && MpegFrameHeader::Check(MpegFrameHeader::WordAt(peek + want - 4), agree))
        return Accept(word, true) ? kStreamOk : kStreamNoFrame;
      // The peek itself leaves its bytes as look-ahead, so the end is the
      // upstream's: IsAtEnd() would never hold here.
      const bool ended = got < want && m_source->UpstreamEnded();
      if (ended && (got >= want - 4 || m_reference != 0)) return Accept(word, true) ? kStreamOk : kStreamNoFrame;
    }
    m_reference = 0;
    uint8_t next;
    if (m_source->Read(&next, 1, true) < 1) return kStreamNoFrame;
    word = (word << 8) | next;
  }
}

uint32_t MpegStream::TotalTimeMs() {
  uint32_t now = platform::TickCount();
  if (m_totalCache != 0 && now - m_totalTick < 250) return m_totalCache;
  m_totalTick = now;
  m_totalCache = m_timing.TotalTimeMs(m_xing, m_source->GetLength(), m_source->GetPosition());
  return m_totalCache;
}

int MpegStream::SeekToTime(double ms) {
  m_seekFrame = kNoSeekFrame;
  if (!m_timing.HasFrame()) return kStreamCannotSeek;
  int64_t length = m_source->GetLength();
  int64_t position = m_timing.SeekToTime(ms, m_xing, length);
  if (position < 0) return kStreamCannotSeek;
  if (length == 0) return kStreamOk;
  if (!m_source->SeekTo(position)) return kStreamCannotSeek;
  m_atStart = position == 0;
  float duration = m_header.DurationMs();
  int64_t frame = (ms > 0 && duration > 0) ? static_cast<int64_t>(ms / duration) - 1 : 0;
  m_seekFrame = frame < 0 ? 0 : frame;
  return kStreamOk;
}

bool MpegStream::RewindToStart() {
  if (!m_source->SeekTo(0)) return false;
  m_atStart = true;
  m_timing.SetDecodeTimeMs(0);
  return true;
}

bool MpegStream::ProbeXing() {
  uint8_t head[XingHeader::kProbeBytes];
  m_xing = XingHeader();
  if (m_source->ReadAt(0, head, sizeof(head)) < int64_t(sizeof(head))) return false;
  return m_xing.Parse(head, sizeof(head));
}

void MpegStream::RewindAfterHeader() {
  const int64_t position = m_source->GetPosition();
  if (position < 0) return;
  const int64_t frameStart = position - int64_t(m_source->Consumed() - m_frameStart);
  if (frameStart >= 0) m_source->SeekTo(frameStart + 1);
}
