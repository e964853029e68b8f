// The ALSA backend of the block-queue device.
//
// The PCM is opened non-blocking, so a write never holds the device's thread longer than its own wait
// (snd_pcm_wait with the round's time-out). The hardware buffer is about 100 ms in periods of about
// 25 ms; playing starts once a period is buffered, and Drain starts a shorter tail by hand.
// Position = frames written since the last Drop − the device's delay, never going backwards.

#include <alsa/asoundlib.h>
#include <errno.h>

#include <algorithm>
#include <cstdlib>

#include "platform/AudioOutBackend.h"
#include "platform/Time.h"

namespace platform {
namespace audio_out {

std::vector<AlsaDevice> AlsaDevices() {
  std::vector<AlsaDevice> devices;
  devices.push_back({"default", "default"});
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) < 0) return devices;
  for (void** h = hints; *h != nullptr; ++h) {
    char* name = snd_device_name_get_hint(*h, "NAME");
    char* desc = snd_device_name_get_hint(*h, "DESC");
    char* ioid = snd_device_name_get_hint(*h, "IOID");  // null: both directions
    bool output = ioid == nullptr || std::string(ioid) == "Output";
    if (name != nullptr && output && std::string(name) != "default") {
      std::string shown = desc != nullptr ? std::string(desc) : std::string(name);
      shown = shown.substr(0, shown.find('\n'));
      devices.push_back({name, shown});
    }
    std::free(name);
    std::free(desc);
    std::free(ioid);
  }
  snd_device_name_free_hint(hints);
  return devices;
}

namespace {

bool AlsaFormat(const PcmFormat& f, snd_pcm_format_t* out) {
  if (f.isFloat) {
    *out = SND_PCM_FORMAT_FLOAT_LE;
    return f.bitsPerSample == 32;
  }
  switch (f.bitsPerSample) {
    case 8:
      *out = f.isSigned ? SND_PCM_FORMAT_S8 : SND_PCM_FORMAT_U8;
      return true;
    case 16:
      *out = SND_PCM_FORMAT_S16_LE;
      return true;
    case 24:
      *out = f.FrameBytes() == 4u * f.channels ? SND_PCM_FORMAT_S24_LE : SND_PCM_FORMAT_S24_3LE;
      return true;
    case 32:
      *out = SND_PCM_FORMAT_S32_LE;
      return true;
    default:
      return false;
  }
}

class AlsaPcm : public Backend {
 public:
  AlsaPcm(snd_pcm_t* pcm, uint32_t frameBytes, snd_pcm_uframes_t bufferFrames, bool canPause)
      : m_pcm(pcm), m_frame(frameBytes), m_bufferFrames(bufferFrames), m_canPause(canPause) {}
  ~AlsaPcm() override { snd_pcm_close(m_pcm); }

  int64_t Write(const uint8_t* data, size_t bytes, uint32_t waitMs) override {
    snd_pcm_uframes_t frames = bytes / m_frame;
    for (int attempt = 0; attempt < 2; ++attempt) {
      snd_pcm_sframes_t r = snd_pcm_writei(m_pcm, data, frames);
      if (r >= 0) {
        m_written += static_cast<uint64_t>(r);
        return static_cast<int64_t>(r) * m_frame;
      }
      if (r != -EAGAIN) return Recover(static_cast<int>(r)) ? 0 : kBackendFailed;
      if (attempt == 0) {
        int w = snd_pcm_wait(m_pcm, static_cast<int>(waitMs));
        if (w < 0) return Recover(w) ? 0 : kBackendFailed;
        if (w == 0) return 0;  // no room within the round
      }
    }
    return 0;
  }

  bool Drain() override {
    snd_pcm_state_t state = snd_pcm_state(m_pcm);
    if (state == SND_PCM_STATE_XRUN) {  // the tail has played out; ready for the next block
      snd_pcm_prepare(m_pcm);
      return false;
    }
    if (state == SND_PCM_STATE_SUSPENDED) return Recover(-ESTRPIPE) && Queued() > 0;
    snd_pcm_sframes_t avail = snd_pcm_avail(m_pcm);
    bool buffered = avail >= 0 && static_cast<snd_pcm_uframes_t>(avail) < m_bufferFrames;
    if (state == SND_PCM_STATE_PREPARED && buffered) snd_pcm_start(m_pcm);  // a tail below a period
    return Queued() > 0;
  }

  bool Pause() override {
    if (snd_pcm_state(m_pcm) != SND_PCM_STATE_RUNNING) return true;  // nothing is sounding
    if (m_canPause && snd_pcm_pause(m_pcm, 1) == 0) return true;
    // No pause in this device: stop it and forget what it held, so that the position stays where the
    // listener stopped hearing.
    m_written = Played();
    snd_pcm_drop(m_pcm);
    return snd_pcm_prepare(m_pcm) == 0;
  }

  bool Resume() override {
    if (snd_pcm_state(m_pcm) != SND_PCM_STATE_PAUSED) return true;
    if (snd_pcm_pause(m_pcm, 0) == 0) return true;
    m_written = Played();
    snd_pcm_drop(m_pcm);
    return snd_pcm_prepare(m_pcm) == 0;
  }

  bool Drop() override {
    snd_pcm_drop(m_pcm);
    m_written = 0;
    m_reported = 0;
    return snd_pcm_prepare(m_pcm) == 0;
  }

  uint64_t PlayedBytes() override { return Played() * m_frame; }

 private:
  // Frames written but not heard yet; 0 when the device cannot tell (after an underrun all is heard).
  uint64_t Queued() {
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(m_pcm, &delay) < 0 || delay < 0) return 0;
    return std::min<uint64_t>(static_cast<uint64_t>(delay), m_written);
  }

  uint64_t Played() {
    m_reported = std::max(m_reported, m_written - Queued());
    return m_reported;
  }

  // Mends an underrun or a suspend; false when the device is lost.
  bool Recover(int err) {
    if (err == -ESTRPIPE) {
      // Resume answers -EAGAIN while the device wakes up; the round's sleep keeps this from spinning.
      int r = snd_pcm_resume(m_pcm);
      if (r == -EAGAIN) {
        SleepMs(5);
        return true;
      }
      if (r == 0) return true;
      return snd_pcm_prepare(m_pcm) == 0;
    }
    if (err == -EPIPE) return snd_pcm_prepare(m_pcm) == 0;
    return snd_pcm_recover(m_pcm, err, 1) == 0;
  }

  snd_pcm_t* m_pcm;
  uint64_t m_frame;
  snd_pcm_uframes_t m_bufferFrames;
  bool m_canPause;
  uint64_t m_written = 0;   // frames since the last Drop (less what a drop without pause discarded)
  uint64_t m_reported = 0;  // the highest position reported since the last Drop
};

AudioOpenResult ErrorKind(int err) {
  switch (err) {
    case -EBUSY:
    case -EAGAIN:
      return AudioOpenResult::Busy;
    case -ENOENT:
    case -ENODEV:
    case -ENXIO:
      return AudioOpenResult::NoDevice;
    default:
      return AudioOpenResult::Failed;
  }
}

}  // namespace

AudioOpenResult OpenAlsa(const std::string& name, const PcmFormat& format, std::unique_ptr<Backend>* out) {
  snd_pcm_format_t sampleFormat;
  if (!AlsaFormat(format, &sampleFormat)) return AudioOpenResult::BadFormat;
  snd_pcm_t* pcm = nullptr;
  int err = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (err < 0) return ErrorKind(err);

  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  unsigned rate = format.sampleRate;
  unsigned bufferUs = 100000, periodUs = 25000;
  int dir = 0;
  bool formatOk = snd_pcm_hw_params_any(pcm, hw) >= 0 &&
                  snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) == 0 &&
                  snd_pcm_hw_params_set_format(pcm, hw, sampleFormat) == 0 &&
                  snd_pcm_hw_params_set_channels(pcm, hw, format.channels) == 0 &&
                  snd_pcm_hw_params_set_rate_resample(pcm, hw, 1) == 0 &&
                  snd_pcm_hw_params_set_rate(pcm, hw, rate, 0) == 0;
  if (!formatOk) {
    snd_pcm_close(pcm);
    return AudioOpenResult::BadFormat;
  }
  snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferUs, &dir);
  snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodUs, &dir);
  snd_pcm_uframes_t bufferFrames = 0, periodFrames = 0;
  snd_pcm_sw_params_t* sw;
  snd_pcm_sw_params_alloca(&sw);
  bool ok = snd_pcm_hw_params(pcm, hw) == 0 && snd_pcm_hw_params_get_buffer_size(hw, &bufferFrames) == 0 &&
            snd_pcm_hw_params_get_period_size(hw, &periodFrames, &dir) == 0 &&
            snd_pcm_sw_params_current(pcm, sw) == 0 &&
            snd_pcm_sw_params_set_start_threshold(pcm, sw, std::min(periodFrames, bufferFrames)) == 0 &&
            snd_pcm_sw_params_set_avail_min(pcm, sw, periodFrames) == 0 && snd_pcm_sw_params(pcm, sw) == 0 &&
            snd_pcm_prepare(pcm) == 0;
  if (!ok) {
    snd_pcm_close(pcm);
    return AudioOpenResult::Failed;
  }
  bool canPause = snd_pcm_hw_params_can_pause(hw) != 0;
  *out = std::make_unique<AlsaPcm>(pcm, format.FrameBytes(), bufferFrames, canPause);
  return AudioOpenResult::Ok;
}

}  // namespace audio_out
}  // namespace platform
