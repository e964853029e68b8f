// MpegTiming: the running statistics of a stream's accepted frames (kilobit
// sum, frame count, VBR flag, decode time) and the arithmetic built on them:
// average bit rate, estimated total time, and the byte position of a seek by
// time. The reader that owns the byte stream feeds it one header per
// accepted frame and supplies stream length and position.
//
// Not thread-safe: used under its owner's lock. The 250 ms cache of the total
// time belongs to the owner (it needs a clock); TotalTimeMs is pure.
#pragma once

#include <cstdint>

#include "audio/sources/mp3/MpegFrameHeader.h"
#include "audio/sources/mp3/XingHeader.h"

class MpegTiming {
 public:
  // SeekToTime's answer before the first frame.
  static constexpr int64_t kNoPosition = -1;

  void AddFrame(const MpegFrameHeader& header);
  void Reset() { *this = MpegTiming(); }
  // After a seek: the start time of the frame the stream now stands at.
  void SetDecodeTimeMs(double ms) { m_decodeTimeMs = ms; }

  const MpegFrameHeader& Current() const { return m_current; }
  bool HasFrame() const { return m_frames != 0; }
  bool IsVbr() const { return m_vbr; }
  double DecodeTimeMs() const { return m_decodeTimeMs; }
  uint32_t FrameCount() const { return m_frames; }

  // kbit/s, truncated: the Xing average when the stream has one, else the
  // kilobit sum over the frame count; 0 before the first frame.
  uint32_t AverageKbps(const XingHeader& xing) const;
  // Whole milliseconds, 0 when unknown: with a Xing frame count, frames times
  // the current frame's duration; else the remaining bytes over the average
  // frame length, in frames, times the duration, plus the decode time.
  uint32_t TotalTimeMs(const XingHeader& xing, int64_t streamLength, int64_t position) const;
  // The byte position at which to resume for a seek to t ms (frame
  // t / duration - 1, clamped to frame 0); the decode time becomes t.
  // kNoPosition before the first frame; 0 without moving when the length is
  // 0 (unknown).
  int64_t SeekToTime(double ms, const XingHeader& xing, int64_t streamLength);

 private:
  int64_t AverageFrameLength(uint32_t kbps) const;

  MpegFrameHeader m_current;
  uint32_t m_kilobitSum = 0;
  uint32_t m_frames = 0;
  double m_decodeTimeMs = 0.0;
  int m_lastBitrateIndex = -1;
  bool m_vbr = false;
};
