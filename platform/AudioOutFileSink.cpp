// The paced file sink: a device without hardware that plays in real time into a raw PCM file.
//
// It behaves like a sound card with a 50 ms buffer. Written bytes go into that buffer; a clock on
// CLOCK_MONOTONIC "plays" them at the format's byte rate, and only played bytes go to the file, so
// the file holds exactly what a listener would have heard (a Drop discards the unplayed rest, as a
// card would). The clock runs only while there is something to play and the sink is not paused:
//   played(now) = min(written, playedAtStart + (now - clockStart) × bytesPerSecond / 1e9)
// in whole frames; when it catches up with written the sink has run dry, and the clock is restarted
// from that point by the next write, as a card restarts after an underrun.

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
      : file_(std::move(file)), frame_(format.FrameBytes()), bytesPerSecond_(format.BytesPerSecond()) {
    // 50 ms of audio in whole frames, at least one frame.
    uint64_t frames = std::max<uint64_t>(1, format.sampleRate / 20);
    ring_.resize(frames * frame_);
    Restart();
  }

  int64_t Write(const uint8_t* data, size_t bytes, uint32_t waitMs) override {
    int64_t startNs = PerformanceCounter();
    for (;;) {
      if (!Advance()) return kBackendFailed;
      uint64_t room = ring_.size() - (written_ - played_);
      size_t n = static_cast<size_t>(std::min<uint64_t>(room, bytes) / frame_ * frame_);
      if (n > 0) {
        if (written_ == played_) Restart();  // ran dry (or never started): play from now
        for (size_t i = 0; i < n; ++i) ring_[(written_ + i) % ring_.size()] = data[i];
        written_ += n;
        return static_cast<int64_t>(n);
      }
      // Full (or paused): sleep until a frame will have played, within what is left of waitMs.
      uint64_t waitedMs = static_cast<uint64_t>(PerformanceCounter() - startNs) / 1000000;
      if (paused_ || waitedMs >= waitMs) {
        if (waitedMs < waitMs) SleepMs(static_cast<uint32_t>(waitMs - waitedMs));
        return 0;
      }
      uint64_t frameMs = frame_ * 1000 / bytesPerSecond_ + 1;
      SleepMs(static_cast<uint32_t>(std::min<uint64_t>(frameMs, waitMs - waitedMs)));
    }
  }

  bool Drain() override {
    Advance();
    return played_ < written_;
  }

  bool Pause() override {
    if (!Advance()) return false;
    paused_ = true;
    return true;
  }

  bool Resume() override {
    paused_ = false;
    Restart();
    return true;
  }

  bool Drop() override {
    written_ = played_ = 0;
    Restart();
    return true;
  }

  uint64_t PlayedBytes() override {
    Advance();
    return played_;
  }

 private:
  void Restart() {
    playedAtStart_ = played_;
    clockStartNs_ = PerformanceCounter();
  }

  // Moves the clock on and writes what it passed to the file; false when the file refused the bytes.
  bool Advance() {
    if (paused_ || played_ == written_) return ok_;
    uint64_t elapsedNs = static_cast<uint64_t>(PerformanceCounter() - clockStartNs_);
    // elapsed × rate / 1e9 without overflow for any realistic run: split into seconds and rest.
    uint64_t due = (elapsedNs / 1000000000) * bytesPerSecond_ + (elapsedNs % 1000000000) * bytesPerSecond_ / 1000000000;
    uint64_t target = std::min(written_, playedAtStart_ + due / frame_ * frame_);
    while (played_ < target && ok_) {
      size_t at = static_cast<size_t>(played_ % ring_.size());
      size_t n = static_cast<size_t>(std::min<uint64_t>(target - played_, ring_.size() - at));
      size_t put = 0;
      ok_ = file_.Write(ring_.data() + at, n, &put) && put == n;
      played_ += n;
    }
    return ok_;
  }

  NativeFile file_;
  uint64_t frame_;
  uint64_t bytesPerSecond_;
  std::vector<uint8_t> ring_;  // byte k of the stream since Drop lives at k % size
  uint64_t written_ = 0;
  uint64_t played_ = 0;
  uint64_t playedAtStart_ = 0;
  int64_t clockStartNs_ = 0;
  bool paused_ = false;
  bool ok_ = true;
};

}  // namespace

AudioOpenResult OpenFileSink(const std::string& path, const PcmFormat& format, std::unique_ptr<Backend>* out) {
  NativeFile file;
  if (!file.Open(path.c_str(), kFileWrite, FileCreate::OpenAlways, FileHint::Sequential) ||
      file.Seek(0, kSeekFromEnd) == kFileError) {
    return AudioOpenResult::Failed;
  }
  *out = std::make_unique<FileSink>(std::move(file), format);
  return AudioOpenResult::Ok;
}

}  // namespace audio_out
}  // namespace platform
