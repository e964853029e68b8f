#include "platform/LoopAudioOut.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/AudioOutBackend.h"
#include "platform/Event.h"
#include "platform/Thread.h"

namespace platform {

namespace {

constexpr uint32_t kRoundMs = 10;  // the longest the device's thread is away from its commands
constexpr auto kCommandTimeout = std::chrono::seconds(5);
constexpr int32_t kSilentDb = -10000;

// 10^(hundredths of a decibel / 2000) as a 16-bit gain; -10000 and below is silence.
uint16_t GainOf(int32_t hundredthsDb) {
  if (hundredthsDb <= kSilentDb) return 0;
  if (hundredthsDb >= 0) return 0xFFFF;
  double g = std::pow(10.0, hundredthsDb / 2000.0) * 65535.0 + 0.5;
  return static_cast<uint16_t>(std::min(65535.0, g));
}

}  // namespace

// Lock: `mutex` guards the command hand-over (wantPlaying, quit, seq, ackSeq, result); `ringMutex`
// the ring's bytes, held by Lock..Unlock and by the thread's copy out of the ring (one round of
// audio). Everything else of the thread (pending, the backend, playing) is the thread's alone; the
// cursors, volume and pan are atomic.
struct LoopAudioDevice::Impl {
  int device = 0;
  PcmFormat format;
  uint32_t frame = 0;
  std::unique_ptr<audio_out::Backend> backend;
  std::unique_ptr<Thread> thread;
  Event wake{EventReset::Auto};

  std::vector<uint8_t> ring;
  uint32_t size = 0;
  std::mutex ringMutex;
  std::atomic<bool> ringLocked{false};

  std::mutex mutex;
  std::condition_variable acked;
  bool wantPlaying = false;
  bool quit = false;
  uint64_t seq = 0;
  uint64_t ackSeq = 0;
  bool result = true;
  std::mutex commandMutex;  // one caller at a time hands over a command

  std::atomic<uint32_t> playCursor{0};
  std::atomic<uint32_t> writeCursor{0};
  std::atomic<bool> playing{false};
  std::atomic<bool> failed{false};
  std::atomic<int32_t> volume{0};
  std::atomic<int32_t> pan{0};

  // The thread's own.
  std::vector<uint8_t> pending;  // one round of audio taken out of the ring
  size_t have = 0;
  size_t sent = 0;
  uint32_t feed = 0;  // ring offset of the next byte to take
  bool backendPaused = false;

  static unsigned Main(void* self) { return static_cast<Impl*>(self)->Run(); }

  // What the caller asks of the thread; Send waits until it has been done.
  enum class Command { kPlay, kStop, kQuit };

  bool Send(Command command) {
    std::lock_guard<std::mutex> one(commandMutex);
    std::unique_lock<std::mutex> lock(mutex);
    wantPlaying = command == Command::kPlay;
    quit = quit || command == Command::kQuit;
    uint64_t mine = ++seq;
    wake.Set();
    if (!acked.wait_for(lock, kCommandTimeout, [&] { return ackSeq >= mine; })) return false;
    return result;
  }

  // Carries out what was asked; true when the thread is to end.
  bool TakeCommand() {
    bool play, end;
    uint64_t taken;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (seq == ackSeq) return false;
      play = wantPlaying;
      end = quit;
      taken = seq;
    }
    bool ok = !failed.load();
    if (ok && !end) {
      if (play && !playing.load()) {
        if (backendPaused) ok = backend->Resume();
        if (ok) {
          backendPaused = false;
          playing = true;
        }
      } else if (!play && playing.load()) {
        ok = backend->Pause();
        if (ok) {
          backendPaused = true;
          playing = false;
        }
      }
      playCursor.store(static_cast<uint32_t>(backend->PlayedBytes() % size));
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      ackSeq = taken;
      result = ok;
    }
    acked.notify_all();
    return end;
  }

  // Takes the next round out of the ring into pending, scaled by the volume and the pan.
  void Refill() {
    size_t n = pending.size();
    {
      std::lock_guard<std::mutex> lock(ringMutex);
      size_t first = std::min<size_t>(n, size - feed);
      std::memcpy(pending.data(), ring.data() + feed, first);
      if (first < n) std::memcpy(pending.data() + first, ring.data(), n - first);
      feed = static_cast<uint32_t>((feed + n) % size);
    }
    writeCursor.store(feed);
    uint16_t left, right;
    Gains(volume.load(), pan.load(), &left, &right);
    ScaleSamples(pending.data(), n, format, left, right);
    have = n;
    sent = 0;
  }

  unsigned Run() {
    for (;;) {
      if (TakeCommand()) return 0;
      if (!playing.load() || failed.load()) {
        wake.Wait(kInfinite);
        continue;
      }
      if (sent == have) Refill();
      int64_t took = backend->Write(pending.data() + sent, have - sent, kRoundMs);
      if (took < 0) {
        failed = true;
        continue;
      }
      sent += static_cast<size_t>(took);
      playCursor.store(static_cast<uint32_t>(backend->PlayedBytes() % size));
    }
  }
};

LoopAudioDevice::LoopAudioDevice() = default;

LoopAudioDevice::~LoopAudioDevice() { Release(); }

int LoopAudioDevice::DeviceCount() { return BlockAudioDevice::DeviceCount(); }

bool LoopAudioDevice::DeviceName(int index, std::string* name) { return BlockAudioDevice::DeviceName(index, name); }

uint8_t LoopAudioDevice::SilenceByte(const PcmFormat& format) {
  return !format.isFloat && !format.isSigned && format.bitsPerSample == 8 ? 0x80 : 0x00;
}

void LoopAudioDevice::Gains(int32_t volume, int32_t pan, uint16_t* left, uint16_t* right) {
  uint16_t g = GainOf(volume);
  uint16_t l = pan > 0 ? GainOf(-pan) : 0xFFFF;
  uint16_t r = pan < 0 ? GainOf(pan) : 0xFFFF;
  *left = static_cast<uint16_t>(uint32_t{g} * l / 0xFFFF);
  *right = static_cast<uint16_t>(uint32_t{g} * r / 0xFFFF);
}

AudioOpenResult LoopAudioDevice::Create(int device, const PcmFormat& format, uint32_t bytes) {
  if (m_impl) return AudioOpenResult::Failed;
  uint32_t frame = format.FrameBytes();
  if (frame == 0 || bytes < 2 * frame || bytes % frame != 0) return AudioOpenResult::BadFormat;
  auto impl = std::make_unique<Impl>();
  AudioOpenResult r = audio_out::OpenBackend(device, format, &impl->backend);
  if (r != AudioOpenResult::Ok) return r;
  impl->device = device;
  impl->format = format;
  impl->frame = frame;
  impl->size = bytes;
  impl->ring.assign(bytes, SilenceByte(format));
  // One round: about 20 ms of audio in whole frames, never more than the ring.
  size_t frames = std::max<size_t>(1, format.sampleRate / 50);
  impl->pending.resize(std::min<size_t>(frames * frame, bytes));
  impl->thread = Thread::Start(&Impl::Main, impl.get(), ThreadPriority::Highest);
  if (!impl->thread) return AudioOpenResult::Failed;
  m_impl = std::move(impl);
  return AudioOpenResult::Ok;
}

AudioOpenResult LoopAudioDevice::SetFormat(const PcmFormat& format, uint32_t bytes) {
  if (!m_impl) return AudioOpenResult::Failed;
  // The backend is opened for one format: the ring and its backend are made anew.
  int device = m_impl->device;
  bool wasPlaying = m_impl->playing.load();
  int32_t volume = m_impl->volume.load(), pan = m_impl->pan.load();
  Release();
  AudioOpenResult r = Create(device, format, bytes);
  if (r != AudioOpenResult::Ok) return r;
  m_impl->volume = volume;
  m_impl->pan = pan;
  if (wasPlaying && !Play()) return AudioOpenResult::Failed;
  return AudioOpenResult::Ok;
}

void LoopAudioDevice::Release() {
  if (!m_impl) return;
  m_impl->Send(Impl::Command::kQuit);
  m_impl->thread->Join();
  m_impl.reset();
}

bool LoopAudioDevice::IsCreated() const { return m_impl != nullptr; }

uint32_t LoopAudioDevice::Size() const { return m_impl ? m_impl->size : 0; }

bool LoopAudioDevice::Play() { return m_impl && !m_impl->failed.load() && m_impl->Send(Impl::Command::kPlay); }

bool LoopAudioDevice::Stop() { return m_impl && m_impl->Send(Impl::Command::kStop); }

bool LoopAudioDevice::IsPlaying() const { return m_impl && m_impl->playing.load(); }

bool LoopAudioDevice::GetCursors(uint32_t* play, uint32_t* write) const {
  if (!m_impl || m_impl->failed.load()) return false;
  if (play) *play = m_impl->playCursor.load();
  if (write) *write = m_impl->writeCursor.load();
  return true;
}

bool LoopAudioDevice::Lock(uint32_t offset, uint32_t bytes, uint8_t** first, uint32_t* firstBytes, uint8_t** second,
                           uint32_t* secondBytes) {
  if (!m_impl || !first || !firstBytes || !second || !secondBytes) return false;
  Impl& d = *m_impl;
  if (offset >= d.size || bytes > d.size || bytes == 0) return false;
  d.ringMutex.lock();
  d.ringLocked = true;
  uint32_t head = std::min(bytes, d.size - offset);
  *first = d.ring.data() + offset;
  *firstBytes = head;
  *second = head < bytes ? d.ring.data() : nullptr;
  *secondBytes = bytes - head;
  return true;
}

bool LoopAudioDevice::Unlock() {
  if (!m_impl || !m_impl->ringLocked.exchange(false)) return false;
  m_impl->ringMutex.unlock();
  return true;
}

bool LoopAudioDevice::SetVolume(int32_t hundredthsDb) {
  if (!m_impl || hundredthsDb < kSilentDb || hundredthsDb > 0) return false;
  m_impl->volume = hundredthsDb;
  return true;
}

bool LoopAudioDevice::SetPan(int32_t pan) {
  if (!m_impl || pan < -10000 || pan > 10000) return false;
  m_impl->pan = pan;
  return true;
}

int32_t LoopAudioDevice::GetVolume() const { return m_impl ? m_impl->volume.load() : 0; }

int32_t LoopAudioDevice::GetPan() const { return m_impl ? m_impl->pan.load() : 0; }

}  // namespace platform
