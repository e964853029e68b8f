// The paced file sink: a device without hardware that plays in real time into a raw PCM file.
//
// It behaves like a sound card with a 50 ms buffer. Written bytes go into that buffer; a clock on
// CLOCK_MONOTONIC "plays" them at the format's byte rate, and only played bytes go to the file, so
// the file holds exactly what a listener would have heard (a Drop discards the unplayed rest, as a
// card would). The clock runs only while there is something to play and the sink is not paused:
//   played(now) = min(written, playedAtStart + (now - clockStart) × bytesPerSecond / 1e9)
// in whole frames; when it catches up with written the sink has run dry, and the clock is restarted
// from that point by the next write, as a card restarts after an underrun.

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/AudioOutBackend.h"
#include "platform/File.h"
#include "platform/Time.h"

namespace platform {
namespace audio_out {

namespace {

class FileSink : public Backend {
 public:
  FileSink(NativeFile file, const PcmFormat& format)
      : m_file(std::move(file)), m_frame(format.FrameBytes()), m_bytesPerSecond(format.BytesPerSecond()) {
    // 50 ms of audio in whole frames, at least one frame.
    uint64_t frames = std::max<uint64_t>(1, format.sampleRate / 20);
    m_ring.resize(frames * m_frame);
    Restart();
  }

  // Takes what fits once a quarter of the buffer (or all that is offered, when less) has room, as
  // a card's period does: a writer kept waiting for every single frame would wake a thousand times
  // a second to hand over a few bytes each time. After waitMs it takes whatever fits.
  int64_t Write(const uint8_t* data, size_t bytes, uint32_t waitMs) override {
    int64_t startNs = PerformanceCounter();
    const uint64_t whole = bytes / m_frame * m_frame;
    const uint64_t want = std::max<uint64_t>(m_frame, std::min<uint64_t>(whole, m_ring.size() / 4 / m_frame * m_frame));
    for (;;) {
      if (!Advance()) return kBackendFailed;
      uint64_t room = m_ring.size() - (m_written - m_played);
      uint64_t waitedMs = static_cast<uint64_t>(PerformanceCounter() - startNs) / 1000000;
      size_t n = static_cast<size_t>(std::min<uint64_t>(room, whole) / m_frame * m_frame);
      if (n > 0 && (room >= want || waitedMs >= waitMs)) {
        if (m_written == m_played) Restart();  // ran dry (or never started): play from now
        for (size_t i = 0; i < n; ++i) m_ring[(m_written + i) % m_ring.size()] = data[i];
        m_written += n;
        return static_cast<int64_t>(n);
      }
      // Full (or paused): sleep until the wanted room will have played, within what is left of
      // waitMs.
      if (m_paused || waitedMs >= waitMs) {
        if (waitedMs < waitMs) SleepMs(static_cast<uint32_t>(waitMs - waitedMs));
        return 0;
      }
      uint64_t untilMs = (want - std::min(room, want)) * 1000 / m_bytesPerSecond + 1;
      SleepMs(static_cast<uint32_t>(std::min<uint64_t>(untilMs, waitMs - waitedMs)));
    }
  }

  bool Drain() override {
    Advance();
    return m_played < m_written;
  }

  bool Pause() override {
    if (!Advance()) return false;
    m_paused = true;
    return true;
  }

  bool Resume() override {
    m_paused = false;
    Restart();
    return true;
  }

  bool Drop() override {
    m_written = m_played = 0;
    Restart();
    return true;
  }

  uint64_t PlayedBytes() override {
    Advance();
    return m_played;
  }

 private:
  void Restart() {
    m_playedAtStart = m_played;
    m_clockStartNs = PerformanceCounter();
  }

  // Moves the clock on and writes what it passed to the file; false when the file refused the bytes.
  bool Advance() {
    if (m_paused || m_played == m_written) return m_ok;
    uint64_t elapsedNs = static_cast<uint64_t>(PerformanceCounter() - m_clockStartNs);
    // elapsed × rate / 1e9 without overflow for any realistic run: split into seconds and rest.
    uint64_t due =
        (elapsedNs / 1000000000) * m_bytesPerSecond + (elapsedNs % 1000000000) * m_bytesPerSecond / 1000000000;
    uint64_t target = std::min(m_written, m_playedAtStart + due / m_frame * m_frame);
    while (m_played < target && m_ok) {
      size_t at = static_cast<size_t>(m_played % m_ring.size());
      size_t n = static_cast<size_t>(std::min<uint64_t>(target - m_played, m_ring.size() - at));
      size_t put = 0;
      m_ok = m_file.Write(m_ring.data() + at, n, &put) && put == n;
      m_played += n;
    }
    return m_ok;
  }

  NativeFile m_file;
  uint64_t m_frame;
  uint64_t m_bytesPerSecond;
  std::vector<uint8_t> m_ring;  // byte k of the stream since Drop lives at k % size
  uint64_t m_written = 0;
  uint64_t m_played = 0;
  uint64_t m_playedAtStart = 0;
  int64_t m_clockStartNs = 0;
  bool m_paused = false;
  bool m_ok = true;
};

}  // namespace

AudioOpenResult OpenFileSink(const std::string& path, const PcmFormat& format, std::unique_ptr<Backend>* out) {
  NativeFile file;
  if (!file.Open(path.c_str(), kFileWrite, FileCreate::OpenAlways, FileHint::Sequential) ||
      file.Seek(0, kSeekFromEnd) == kFileError) {
    return AudioOpenResult::Failed;
  }
  // Every write lands at the end, so several devices open at once (two chains
  // cross-fading) add their played bytes in turn instead of writing over each other.
  const int flags = fcntl(file.Fd(), F_GETFL);
  if (flags < 0 || fcntl(file.Fd(), F_SETFL, flags | O_APPEND) < 0) return AudioOpenResult::Failed;
  *out = std::make_unique<FileSink>(std::move(file), format);
  return AudioOpenResult::Ok;
}

}  // namespace audio_out
}  // namespace platform
