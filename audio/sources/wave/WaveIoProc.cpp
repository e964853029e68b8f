#include "audio/sources/wave/WaveIoProc.h"

#include <cstring>

#include "audio/system/modulebase/AudioModule.h"

void WaveIoProc::Limit(uint32_t position, uint32_t size) {
  m_limited = true;
  m_dataPosition = position;
  m_dataSize = size;
}

void WaveIoProc::ReleasePacket() {
  StorePacket(&m_packet, nullptr);
  m_offset = 0;
  m_endOfStream = false;
}

IStreamReader* WaveIoProc::Reader() {
  IAudioModule* module = nullptr;
  if (!m_pin || m_pin->GetModule(&module) < 0) return nullptr;
  return ModuleFace<IStreamReader>(module, IID_StreamReader);
}

// The reader is not moved: the walker starts where the stream stands.
bool WaveIoProc::Open() {
  ReleasePacket();
  return true;
}

int64_t WaveIoProc::Read(int64_t position, void* buffer, int64_t count) {
  if (m_endOfStream || count <= 0) return 0;
  if (m_limited) {
    const int64_t left = LimitEnd() - position;
    if (left <= 0) return 0;
    if (count > left) count = left;
  }
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count && !m_endOfStream) {
    if (!m_packet) {
      // The upstream's end of packets is the end of the stream. Any other
      // failure fails the read, bytes copied or not: the decoder takes a
      // short read for the end of the data, which a broken stream is not.
      const int rc = m_pin ? m_pin->GetPacket(&m_packet) : kErrNotInitialized;
      if (rc < 0 || !m_packet) {
        StorePacket(&m_packet, nullptr);
        if (rc != MediaSystemError(kMsNoMorePackets)) return platform::kRiffIoFailed;
        m_endOfStream = true;
        break;
      }
      m_offset = 0;
    }
    const uint32_t left = m_packet->dataSize > m_offset ? m_packet->dataSize - m_offset : 0;
    const int64_t take = left < count - done ? int64_t(left) : count - done;
    if (take > 0) std::memcpy(out + done, m_packet->data + m_offset, size_t(take));
    done += take;
    m_offset += uint32_t(take);
    m_streamId = m_packet->streamId;
    m_instanceId = m_packet->instanceId;
    if (m_offset >= m_packet->dataSize) {
      const bool last = (m_packet->flags & kPacketLast) != 0;
      StorePacket(&m_packet, nullptr);
      m_offset = 0;
      m_endOfStream = last;
    }
  }
  return done;
}

int64_t WaveIoProc::Seek(int64_t, int64_t offset, platform::RiffOrigin origin) {
  IStreamReader* reader = Reader();
  if (!reader || !reader->IsSeekable()) return platform::kRiffIoFailed;
  int64_t base = 0;
  if (origin == platform::RiffOrigin::kCurrent) {
    if (reader->GetPosition(&base) < 0) return platform::kRiffIoFailed;
  } else if (origin == platform::RiffOrigin::kEnd) {
    int64_t second = 0;
    if (reader->GetLength(&base, &second) < 0) return platform::kRiffIoFailed;
  }
  int64_t target = base + offset;
  if (target < 0) return platform::kRiffIoFailed;
  if (m_limited && target > LimitEnd()) target = LimitEnd();
  if (reader->SeekTo(target) < 0) return platform::kRiffIoFailed;
  ReleasePacket();
  return target;
}

// Closing always puts the reader back at the start of the stream.
bool WaveIoProc::Close() {
  IStreamReader* reader = Reader();
  return reader && reader->SeekTo(0) >= 0;
}
