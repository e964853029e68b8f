#include "audio/sources/mp3/MpegTiming.h"

#include <cmath>
#include <cstdint>

namespace {

// A time or rate computed in doubles, as the 32-bit value it is answered as:
// saturated at both ends (a Xing count of 0xFFFFFFFF frames of 26 ms is far
// beyond 2^32 ms), 0 for what is not a number.
uint32_t SaturateToU32(double value) {
  if (!(value > 0.0)) return 0;
  if (value >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(value);
}

}  // namespace

void MpegTiming::AddFrame(const MpegFrameHeader& header) {
  if (m_lastBitrateIndex >= 0 && header.bitrateIndex != m_lastBitrateIndex) m_vbr = true;
  m_lastBitrateIndex = header.bitrateIndex;
  m_current = header;
  m_kilobitSum += static_cast<uint32_t>(header.Bitrate() / 1000);
  m_frames += 1;
  m_decodeTimeMs += header.DurationMs();
}

uint32_t MpegTiming::AverageKbps(const XingHeader& xing) const {
  if (xing.found && xing.averageBitrate != 0) return xing.averageBitrate / 1000;
  return m_frames == 0 ? 0 : m_kilobitSum / m_frames;
}

// Average frame length without padding, as FrameLength: layer I
// kbps * 12000 / rate * 4; layers II and III kbps * 144000 / rate, 72000 for
// layer III of MPEG-2/2.5.
int64_t MpegTiming::AverageFrameLength(uint32_t kbps) const {
  int rate = m_current.SampleRate();
  if (rate == 0 || kbps == 0) return 0;
  if (m_current.layer == 0) return int64_t(kbps) * 12000 / rate * 4;
  int64_t factor = (m_current.layer == 2 && m_current.version != 0) ? 72000 : 144000;
  return int64_t(kbps) * factor / rate;
}

uint32_t MpegTiming::TotalTimeMs(const XingHeader& xing, int64_t streamLength, int64_t position) const {
  if (xing.found && xing.frames != 0 && m_frames != 0) return SaturateToU32(double(xing.frames) * m_current.DurationMs());
  if (streamLength <= 0 || m_frames == 0) return 0;
  int64_t average = AverageFrameLength(AverageKbps(xing));
  if (average <= 0) return 0;
  int64_t remaining = (streamLength - position) / average;
  if (remaining < 0) remaining = 0;
  // Whole milliseconds of the remaining frames, then the time decoded so far.
  double ms = std::floor(double(remaining) * m_current.DurationMs());
  return SaturateToU32(ms + m_decodeTimeMs);
}

int64_t MpegTiming::SeekToTime(double ms, const XingHeader& xing, int64_t streamLength) {
  if (m_frames == 0) return kNoPosition;
  int64_t frame = 0;
  float duration = m_current.DurationMs();
  // A target past any real stream (more frames than an int64 counts) is
  // pulled to the last representable frame before the conversion.
  if (ms > 0 && duration > 0) {
    const double frames = ms / duration;
    frame = frames < 9.0e18 ? static_cast<int64_t>(frames) - 1 : INT64_C(9000000000000000000);
  }
  // A target inside the first frame gives frame -1: start at the beginning.
  if (frame < 0) frame = 0;
  m_decodeTimeMs = ms > 0 ? ms : 0.0;
  if (streamLength == 0) return 0;
  // The byte position in 64 bits; a product no stream can reach (an extreme
  // target or average) stops at the largest position.
  const int64_t average = AverageFrameLength(AverageKbps(xing));
  if (average > 0 && frame > INT64_MAX / average) return INT64_MAX;
  return frame * average;
}
