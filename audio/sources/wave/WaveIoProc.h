// WaveIoProc: the I/O procedure through which the wave decoder's RIFF walker
// reads the upstream stream reader. Reads take the bytes of upstream packets
// (GetPacket on the pin); seeks and the length go to the reader behind the
// pin (its IStreamReader face, asked for each use and not kept). Once the data
// chunk is known (Limit), reads stop at its end and seeks are held to it.
//
// Threading: used under the decoder's module lock only.
//
// Ownership: the pin is not counted; the packet being consumed is.
#pragma once

#include <cstdint>

#include "audio/system/contract/IAudioModule.h"
#include "platform/RiffFile.h"

class WaveIoProc final : public platform::RiffIo {
 public:
  WaveIoProc() = default;
  ~WaveIoProc() { ReleasePacket(); }
  WaveIoProc(const WaveIoProc&) = delete;
  WaveIoProc& operator=(const WaveIoProc&) = delete;

  // The pin the next calls read through.
  void SetPin(IAudioOutputPin* pin) { m_pin = pin; }
  // Reads and seeks end at position + size from now on; Unlimit lifts it.
  void Limit(uint32_t position, uint32_t size);
  void Unlimit() { m_limited = false; }
  // Drops the packet being consumed and the end of the stream seen.
  void ReleasePacket();
  uint32_t StreamId() const { return m_streamId; }
  uint32_t InstanceId() const { return m_instanceId; }

  // platform::RiffIo
  bool Open() override;
  int64_t Read(int64_t position, void* buffer, int64_t count) override;
  int64_t Seek(int64_t position, int64_t offset, platform::RiffOrigin origin) override;
  bool Close() override;

 private:
  IStreamReader* Reader();
  int64_t LimitEnd() const { return int64_t(m_dataPosition) + int64_t(m_dataSize); }

  IAudioOutputPin* m_pin = nullptr;
  AudioPacket* m_packet = nullptr;  // counted
  uint32_t m_offset = 0;
  bool m_endOfStream = false;
  uint32_t m_streamId = 0;
  uint32_t m_instanceId = 0;
  bool m_limited = false;
  uint32_t m_dataPosition = 0;
  uint32_t m_dataSize = 0;
};
