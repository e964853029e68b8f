#pragma once
// The backends under BlockAudioDevice and LoopAudioDevice (internal to the platform layer).
//
// Threading: a backend is made and opened by the owner's thread in Open, then used only by the device's
// thread until Close, which destroys it after that thread has ended. So nothing in a backend is locked.
// Byte counts are of whole frames and restart at 0 after Drop.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioOut.h"

namespace platform {
namespace audio_out {

// What Backend::Write answers when the device has failed for good.
constexpr int64_t kBackendFailed = -1;

class Backend {
 public:
  virtual ~Backend() = default;
  // Takes up to `bytes` (whole frames) waiting at most waitMs for room. Answers the bytes taken
  // (0: no room in time, or a recoverable fault such as an underrun was mended) or kBackendFailed
  // when the device has failed for good.
  virtual int64_t Write(const uint8_t* data, size_t bytes, uint32_t waitMs) = 0;
  // Nothing more to write for now: makes sure what is buffered plays. True while buffered audio is
  // still to be heard (the position still moves).
  virtual bool Drain() = 0;
  virtual bool Pause() = 0;
  virtual bool Resume() = 0;
  virtual bool Drop() = 0;  // discards what is buffered
  virtual uint64_t PlayedBytes() = 0;
};

// The sink chosen by ZB2_AUDIO_SINK: true and the path when it names the file sink.
bool FileSinkPath(std::string* path);

// ALSA: the output PCM names, index 0 being "default", with their display names.
struct AlsaDevice {
  std::string pcm;
  std::string name;
};
std::vector<AlsaDevice> AlsaDevices();
AudioOpenResult OpenAlsa(const std::string& pcm, const PcmFormat& format, std::unique_ptr<Backend>* out);

// The backend of a device of BlockAudioDevice's list (the file sink when ZB2_AUDIO_SINK names one).
AudioOpenResult OpenBackend(int device, const PcmFormat& format, std::unique_ptr<Backend>* out);

AudioOpenResult OpenFileSink(const std::string& path, const PcmFormat& format, std::unique_ptr<Backend>* out);

}  // namespace audio_out
}  // namespace platform
