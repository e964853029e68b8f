// PacketByteSource and MpegStream: what stands between the decoder module and
// the layer decoders. PacketByteSource turns the upstream module's byte-stream
// packets into a byte stream with look-ahead and reaches the upstream
// reader's position, length and seek (IStreamReader of the upstream pin's
// module). MpegStream finds, checks and accepts frames in that stream, holds
// the current frame's bytes (header first) for the decoder, and keeps the
// timing statistics (MpegTiming) and the Xing header.
//
// Threading: both are made, used and destroyed under the decoder module's
// lock only, so they have no lock of their own. The upstream pin is not
// counted; the IStreamReader face is asked for each use and not kept.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/sources/mp3/MpegFrameHeader.h"
#include "audio/sources/mp3/MpegTiming.h"
#include "audio/sources/mp3/XingHeader.h"
#include "audio/system/contract/IAudioModule.h"

class PacketByteSource {
 public:
  // A position, length or count the upstream reader did not give.
  static constexpr int64_t kUnknown = -1;

  explicit PacketByteSource(IAudioOutputPin* upstream) : m_upstream(upstream) {}
  ~PacketByteSource();
  PacketByteSource(const PacketByteSource&) = delete;
  PacketByteSource& operator=(const PacketByteSource&) = delete;

  bool IsAtEnd() const { return m_end && m_lookAhead.empty(); }
  // The upstream's last packet has been taken (look-ahead may remain).
  bool UpstreamEnded() const { return m_end; }
  // consume: the next n bytes, look-ahead first, then packets. Peek: the next
  // n bytes stay readable (they become the look-ahead). The count delivered.
  size_t Read(uint8_t* buffer, size_t n, bool consume);
  // Upstream position minus what was taken from it but not consumed, or kUnknown.
  int64_t GetPosition();
  // Bytes consumed since the source was made or last moved: a count that
  // places a byte without asking the upstream reader (GetPosition minus the
  // bytes consumed after it is where that byte lies).
  uint64_t Consumed() const { return m_consumed; }
  // The upstream length; 0 when it cannot be asked, kUnknown when the
  // upstream does not know it.
  int64_t GetLength();
  // Moves the upstream reader; drops the packet and the look-ahead. False
  // (nothing changed) when the upstream refuses.
  bool SeekTo(int64_t position);
  // n bytes from offset (from the start) without moving; the count, or
  // kUnknown when the upstream cannot be asked.
  int64_t ReadAt(int64_t offset, uint8_t* buffer, uint32_t n);

  uint32_t StreamId() const { return m_streamId; }
  uint32_t InstanceId() const { return m_instanceId; }

 private:
  IStreamReader* Reader();
  size_t ReadPackets(uint8_t* buffer, size_t n);

  IAudioOutputPin* m_upstream;
  AudioPacket* m_packet = nullptr;  // counted
  size_t m_offset = 0;              // next unread byte of m_packet
  std::vector<uint8_t> m_lookAhead;
  uint64_t m_consumed = 0;
  uint32_t m_streamId = 0;
  uint32_t m_instanceId = 0;
  bool m_end = false;
};

// Answers of MpegStream::ReadHeader and SeekToTime.
enum MpegStreamAnswer : int {
  kStreamOk = 0,
  kStreamNoFrame = -1,     // ReadHeader: the stream ended, or the search limit was passed
  kStreamCannotSeek = -1,  // SeekToTime: no frame read yet, or the upstream refused
};

class MpegStream {
 public:
  // The largest frame: layer II at 384 kbit/s and 32 kHz, 1729 bytes (layer I
  // at 448 kbit/s and 32 kHz: 672); with room to spare.
  static constexpr size_t kMaxFrame = 4096;
  // SeekFrame's answer when the last seek did not move.
  static constexpr int64_t kNoSeekFrame = -1;

  explicit MpegStream(PacketByteSource* source) : m_source(source) {}

  // Finds and accepts the next frame and reads its bytes into the frame
  // buffer. kStreamOk, or kStreamNoFrame when the stream ends or more than
  // `limit` positions (limit > 0) that do not start a valid header were
  // passed. The first frame of the stream, when it carries a Xing or Info
  // tag, is metadata, not audio: it is passed over (and not counted), and
  // the frame after it is the answer.
  int ReadHeader(int64_t limit);
  // The last ReadHeader found no frame because the stream ended right after
  // the frame before (fewer than 4 bytes were left): a complete stream.
  bool EndedCleanly() const { return m_endedCleanly; }
  // The current frame, header first; FrameSize() bytes (short of the frame's
  // length when the stream ended inside it).
  const uint8_t* Frame() const { return m_frame; }
  size_t FrameSize() const { return m_frameSize; }
  const MpegFrameHeader& Header() const { return m_header; }
  bool HasHeader() const { return m_header.layer >= 0; }

  uint32_t AverageKbps() const { return m_timing.AverageKbps(m_xing); }
  bool IsVbr() const { return m_timing.IsVbr(); }
  double DecodeTimeMs() const { return m_timing.DecodeTimeMs(); }
  void SetDecodeTimeMs(double ms) { m_timing.SetDecodeTimeMs(ms); }
  // Whole milliseconds, 0 unknown; recomputed at most every 250 ms.
  uint32_t TotalTimeMs();
  // Moves to about t ms (the frame before it); the decode time becomes t.
  // kStreamOk or kStreamCannotSeek.
  int SeekToTime(double ms);
  // Back to byte 0 and decode time 0, the stream's first frame next (its tag
  // frame passed over again). False when the upstream refuses.
  bool RewindToStart();
  // The frame index SeekToTime(ms) positions at, or kNoSeekFrame.
  int64_t SeekFrame() const { return m_seekFrame; }
  bool ProbeXing();
  bool XingFound() const { return m_xing.found; }
  void ForgetHeaders() { m_previous = m_reference = 0; }
  // Back to one byte after the current frame's header start.
  void RewindAfterHeader();

 private:
  int FindFrame(int64_t limit);
  bool Accept(uint32_t word, bool takeFields);
  bool IsTagFrame() const;

  PacketByteSource* m_source;
  MpegFrameHeader m_header;
  MpegTiming m_timing;
  XingHeader m_xing;
  uint32_t m_previous = 0;
  uint32_t m_reference = 0;
  uint64_t m_frameStart = 0;  // the source's Consumed() count at the current frame's header
  int64_t m_seekFrame = kNoSeekFrame;
  uint32_t m_totalCache = 0;
  uint32_t m_totalTick = 0;
  uint8_t m_frame[kMaxFrame];
  uint8_t m_peek[kMaxFrame + 4];  // a candidate's frame and the header after it
  size_t m_frameSize = 0;
  bool m_atStart = true;  // the next frame accepted is the stream's first
  bool m_endedCleanly = false;
};
