#include "platform/AudioOut.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/AudioOutBackend.h"
#include "platform/Process.h"
#include "platform/Thread.h"
#include "platform/Time.h"

namespace platform {

namespace {

constexpr uint32_t kRoundMs = 10;  // the longest the device's thread is away from its commands
// How long a command waits for the device's thread: far beyond a round, only a stuck OS ends it.
constexpr auto kCommandTimeout = std::chrono::seconds(5);

// Bytes of one sample in its container: 24-bit samples come packed (3) or in 4 bytes.
uint32_t ContainerBytes(const PcmFormat& f) {
  if (f.bitsPerSample == 24 && f.channels != 0 && f.blockAlign == 4u * f.channels) return 4;
  return (f.bitsPerSample + 7u) / 8u;
}

}  // namespace

uint32_t PcmFormat::FrameBytes() const {
  if (!IsValid()) return 0;
  return uint32_t{channels} * ContainerBytes(*this);
}

bool PcmFormat::IsValid() const {
  if (sampleRate < 1000 || sampleRate > 768000 || channels < 1 || channels > 32) return false;
  switch (bitsPerSample) {
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      return false;
  }
  if (isFloat && bitsPerSample != 32) return false;
  if (!isFloat && !isSigned && bitsPerSample != 8) return false;
  uint32_t frame = uint32_t{channels} * ContainerBytes(*this);
  if (blockAlign != 0 && blockAlign != frame) return false;
  if (avgBytesPerSecond != 0 && avgBytesPerSecond != uint64_t{sampleRate} * frame) return false;
  return true;
}

namespace {

// Integer scaling: s × g / 65535, truncated toward zero, so 0xFFFF leaves every sample as it was and 0
// gives silence; the product of a 32-bit sample and a 16-bit gain fits 64 bits.
int64_t Scale(int64_t s, uint32_t gain) { return s * gain / 65535; }

int64_t ReadSigned(const uint8_t* p, uint32_t bytes, uint32_t bits) {
  uint32_t u = 0;
  for (uint32_t i = 0; i < bytes; ++i) u |= uint32_t{p[i]} << (8 * i);
  // Sign-extend from the sample's own width (a 24-bit sample in 4 bytes uses the low 24 bits).
  uint32_t width = std::min(bits, bytes * 8);
  if (width < 32) {
    uint32_t sign = 1u << (width - 1);
    u &= (sign << 1) - 1;
    return static_cast<int64_t>(u ^ sign) - static_cast<int64_t>(sign);
  }
  return static_cast<int32_t>(u);
}

void WriteSigned(uint8_t* p, uint32_t bytes, int64_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (uint32_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

}  // namespace

void ScaleSamples(uint8_t* bytes, size_t length, const PcmFormat& format, uint16_t left, uint16_t right) {
  uint32_t frame = format.FrameBytes();
  if (frame == 0 || (left == 0xFFFF && right == 0xFFFF)) return;
  uint32_t sample = ContainerBytes(format);
  size_t frames = length / frame;
  for (size_t i = 0; i < frames; ++i) {
    uint8_t* f = bytes + i * frame;
    for (uint32_t c = 0; c < format.channels; ++c) {
      uint32_t gain = (c % 2 == 0) ? left : right;
      uint8_t* p = f + c * sample;
      if (format.isFloat) {
        float v;
        std::memcpy(&v, p, 4);
        v = v * (static_cast<float>(gain) / 65535.0f);
        std::memcpy(p, &v, 4);
      } else if (!format.isSigned) {  // unsigned 8-bit: silence is 128
        *p = static_cast<uint8_t>(Scale(int64_t{*p} - 128, gain) + 128);
      } else {
        WriteSigned(p, sample, Scale(ReadSigned(p, sample, format.bitsPerSample), gain));
      }
    }
  }
}

namespace audio_out {

bool FileSinkPath(std::string* path) {
  std::string sink;
  if (!GetEnvironment("ZB2_AUDIO_SINK", &sink) || sink.compare(0, 5, "file:") != 0) return false;
  *path = sink.substr(5);
  return !path->empty();
}

}  // namespace audio_out

int BlockAudioDevice::DeviceCount() {
  std::string path;
  if (audio_out::FileSinkPath(&path)) return 1;
  return static_cast<int>(audio_out::AlsaDevices().size());
}

bool BlockAudioDevice::DeviceName(int index, std::string* name) {
  std::string path;
  if (audio_out::FileSinkPath(&path)) {
    if (index != 0) return false;
    *name = "file:" + path;
    return true;
  }
  std::vector<audio_out::AlsaDevice> devices = audio_out::AlsaDevices();
  if (index < 0 || static_cast<size_t>(index) >= devices.size()) return false;
  *name = devices[index].name;
  return true;
}

namespace audio_out {

AudioOpenResult OpenBackend(int device, const PcmFormat& format, std::unique_ptr<Backend>* out) {
  if (!format.IsValid()) return AudioOpenResult::BadFormat;
  std::string path;
  if (audio_out::FileSinkPath(&path)) {
    if (device != 0) return AudioOpenResult::NoDevice;
    return audio_out::OpenFileSink(path, format, out);
  }
  std::vector<audio_out::AlsaDevice> devices = audio_out::AlsaDevices();
  if (device < 0 || static_cast<size_t>(device) >= devices.size()) return AudioOpenResult::NoDevice;
  return audio_out::OpenAlsa(devices[device].pcm, format, out);
}

}  // namespace audio_out

AudioOpenResult BlockAudioDevice::Query(int device, const PcmFormat& format) {
  std::string path;
  if (audio_out::FileSinkPath(&path)) {  // the sink plays every valid format; no file is touched
    if (device != 0) return AudioOpenResult::NoDevice;
    return format.IsValid() ? AudioOpenResult::Ok : AudioOpenResult::BadFormat;
  }
  std::unique_ptr<audio_out::Backend> backend;
  return audio_out::OpenBackend(device, format, &backend);
}

// The queue, the commands and the device's thread.
//
// Lock: `mutex` guards queue, failed, and the command hand-over (command, commandSeq, ackSeq,
// commandResult). The device's thread copies bytes out of a block under it, so that Reset and Close,
// which return blocks under the same lock, never race with a copy; the copies are of one round
// (about 20 ms of audio) at most. `commandMutex` lets one caller at a time hand over a command.
// Everything else of the thread (pending, paused, the backend) is the thread's alone.
struct BlockAudioDevice::Impl {
  enum class Command { None, Pause, Restart, Reset, Quit };

  PcmFormat format;
  uint32_t frameBytes = 0;
  Event* blockDone = nullptr;
  std::unique_ptr<audio_out::Backend> backend;
  std::unique_ptr<Thread> thread;
  Event wake{EventReset::Auto};  // Write and every command set it; the thread waits on it when idle

  std::mutex mutex;
  std::condition_variable acked;
  std::deque<AudioBlock*> queue;
  size_t frontOffset = 0;  // bytes of queue.front() already copied out
  bool failed = false;
  Command command = Command::None;
  uint64_t commandSeq = 0;
  uint64_t ackSeq = 0;
  bool commandResult = false;
  std::mutex commandMutex;

  std::atomic<uint64_t> position{0};
  std::atomic<uint32_t> volume{0xFFFFFFFFu};  // left in the low 16 bits, right in the high 16 bits

  // The thread's own.
  std::vector<uint8_t> pending;  // bytes taken out of blocks and not yet taken by the backend
  size_t have = 0;               // bytes in pending; pending[0] starts a frame
  size_t scaled = 0;             // bytes of pending already scaled (whole frames)
  bool paused = false;

  static unsigned Main(void* self) { return static_cast<Impl*>(self)->Run(); }

  // Under mutex: every queued block becomes done.
  void ReturnAllLocked() {
    bool any = !queue.empty();
    for (AudioBlock* b : queue) b->done.store(true, std::memory_order_release);
    queue.clear();
    frontOffset = 0;
    if (any && blockDone) blockDone->Set();
  }

  bool SendCommand(Command c) {
    std::lock_guard<std::mutex> one(commandMutex);
    std::unique_lock<std::mutex> lock(mutex);
    if (!thread) return false;
    command = c;
    uint64_t seq = ++commandSeq;
    wake.Set();
    if (!acked.wait_for(lock, kCommandTimeout, [&] { return ackSeq == seq; })) {
      command = Command::None;
      return false;
    }
    return commandResult;
  }

  // Runs a pending command; true when the thread is to end.
  bool TakeCommand() {
    Command c;
    uint64_t seq;
    bool isFailed;
    {
      std::lock_guard<std::mutex> lock(mutex);
      c = command;
      if (c == Command::None) return false;
      command = Command::None;
      seq = commandSeq;
      isFailed = failed;
      if (c == Command::Reset || c == Command::Quit) ReturnAllLocked();
    }
    bool ok = true;
    switch (c) {
      case Command::Pause:
        ok = !isFailed && (paused || backend->Pause());
        if (ok) paused = true;
        break;
      case Command::Restart:
        ok = !isFailed && (!paused || backend->Resume());
        if (ok) paused = false;
        break;
      case Command::Reset:
        have = scaled = 0;
        ok = isFailed || backend->Drop();
        position.store(0, std::memory_order_release);
        break;
      case Command::Quit:
      case Command::None:
        break;
    }
    // The position the caller reads after a pause or reset is the one this command left.
    if (!isFailed && c != Command::Reset) {
      position.store(backend->PlayedBytes(), std::memory_order_release);
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      ackSeq = seq;
      commandResult = ok;
    }
    acked.notify_all();
    return c == Command::Quit;
  }

  // Copies bytes of the queued blocks behind pending; blocks fully copied become done.
  void Fill() {
    bool anyDone = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      while (have < pending.size() && !queue.empty()) {
        AudioBlock* b = queue.front();
        size_t n = std::min(b->length - frontOffset, pending.size() - have);
        if (n > 0) std::memcpy(pending.data() + have, b->data + frontOffset, n);
        have += n;
        frontOffset += n;
        if (frontOffset == b->length) {
          b->done.store(true, std::memory_order_release);
          queue.pop_front();
          frontOffset = 0;
          anyDone = true;
        }
      }
    }
    if (anyDone && blockDone) blockDone->Set();
    size_t whole = have / frameBytes * frameBytes;
    if (whole > scaled) {
      uint32_t v = volume.load(std::memory_order_relaxed);
      ScaleSamples(pending.data() + scaled, whole - scaled, format, static_cast<uint16_t>(v),
                   static_cast<uint16_t>(v >> 16));
      scaled = whole;
    }
  }

  void Fail() {
    std::lock_guard<std::mutex> lock(mutex);
    failed = true;
    ReturnAllLocked();
  }

  unsigned Run() {
    bool isFailed = false;
    for (;;) {
      if (TakeCommand()) return 0;
      if (!paused && !isFailed) {
        Fill();
        if (scaled > 0) {
          int64_t took = backend->Write(pending.data(), scaled, kRoundMs);
          if (took < 0) {  // kBackendFailed
            Fail();
            isFailed = true;
            continue;
          }
          size_t t = static_cast<size_t>(took);
          std::memmove(pending.data(), pending.data() + t, have - t);
          have -= t;
          scaled -= t;
          position.store(backend->PlayedBytes(), std::memory_order_release);
          if (t > 0 || have == pending.size()) continue;  // full: the backend is the limit
        }
      }
      // Nothing to hand over: wake for the next block or command, and every round while buffered
      // audio is still being heard so that the position keeps up.
      bool moving = !paused && !isFailed && backend->Drain();
      if (!isFailed) position.store(backend->PlayedBytes(), std::memory_order_release);
      wake.Wait(moving ? kRoundMs : kInfinite);
    }
  }
};

BlockAudioDevice::BlockAudioDevice() = default;

BlockAudioDevice::~BlockAudioDevice() { Close(); }

AudioOpenResult BlockAudioDevice::Open(int device, const PcmFormat& format, Event* blockDone) {
  if (m_impl) return AudioOpenResult::Failed;
  auto impl = std::make_unique<Impl>();
  AudioOpenResult r = audio_out::OpenBackend(device, format, &impl->backend);
  if (r != AudioOpenResult::Ok) return r;
  impl->format = format;
  impl->frameBytes = format.FrameBytes();
  impl->blockDone = blockDone;
  // One round of the thread: about 20 ms of audio, in whole frames.
  size_t frames = std::max<size_t>(1, format.sampleRate / 50);
  impl->pending.resize(frames * impl->frameBytes);
  {
    // The thread reads `thread` under the lock (SendCommand); it must be set before any command.
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->thread = Thread::Start(&Impl::Main, impl.get(), ThreadPriority::Highest);
    if (!impl->thread) return AudioOpenResult::Failed;
  }
  m_impl = std::move(impl);
  return AudioOpenResult::Ok;
}

void BlockAudioDevice::Close() {
  if (!m_impl) return;
  m_impl->SendCommand(Impl::Command::Quit);
  m_impl->thread->Join();
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->ReturnAllLocked();  // blocks written while the thread was ending
  }
  m_impl.reset();
}

bool BlockAudioDevice::IsOpen() const { return m_impl != nullptr; }

bool BlockAudioDevice::Write(AudioBlock* block) {
  if (!m_impl || !block || (!block->data && block->length > 0)) return false;
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    if (m_impl->failed) return false;
    block->done.store(false, std::memory_order_relaxed);
    m_impl->queue.push_back(block);
  }
  m_impl->wake.Set();
  return true;
}

bool BlockAudioDevice::Pause() { return m_impl && m_impl->SendCommand(Impl::Command::Pause); }

bool BlockAudioDevice::Restart() { return m_impl && m_impl->SendCommand(Impl::Command::Restart); }

bool BlockAudioDevice::Reset() { return m_impl && m_impl->SendCommand(Impl::Command::Reset); }

uint64_t BlockAudioDevice::BytePosition() const {
  return m_impl ? m_impl->position.load(std::memory_order_acquire) : 0;
}

void BlockAudioDevice::SetVolume(uint16_t left, uint16_t right) {
  if (m_impl) m_impl->volume.store(left | (uint32_t{right} << 16), std::memory_order_relaxed);
}

void BlockAudioDevice::GetVolume(uint16_t* left, uint16_t* right) const {
  uint32_t v = m_impl ? m_impl->volume.load(std::memory_order_relaxed) : 0xFFFFFFFFu;
  if (left) *left = static_cast<uint16_t>(v);
  if (right) *right = static_cast<uint16_t>(v >> 16);
}

}  // namespace platform
