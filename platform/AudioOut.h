#pragma once
// AudioOut: the block-queue audio device. The caller queues blocks of PCM bytes; the device plays them in
// order, flags each block done when it has taken its bytes, and signals the caller's event.
//
// Backends: ALSA (libasound), or, when the environment variable ZB2_AUDIO_SINK is "file:<path>", a
// paced file sink that "plays" in real time into a raw PCM file at <path> (appended to, created when
// missing, so a reopen for a new format keeps what was played before). Any other value means ALSA.
// The variable is read by every static call and by Open.
//
// Threading:
// - DeviceCount, DeviceName and Query may be called from any thread at any time.
// - Open and Close belong to the owner (the playback thread); no other call may overlap them.
// - Between Open and Close, Write, Pause, Restart, Reset, BytePosition, SetVolume, GetVolume and
//   IsOpen may be called from any thread, also at once. Pause, Restart and Reset are carried out by the
//   device's own thread: the caller waits until that thread has done them (a round of that thread is at
//   most 10 ms, so each returns within a few tens of ms even while the device is busy).
// - The device has one thread of its own, started by Open and joined by Close. Only that thread calls
//   into the backend after Open. It takes bytes out of the queued blocks into a small buffer of its own
//   (about 20 ms of audio), applies the volume to that copy, and hands it to the backend, waiting for
//   room at most 10 ms per round, so it notices commands and Close promptly.
//
// Blocks: Write hands a block to the device; from then until its done flag reads true (acquire), the
// block and its data are the device's and the caller must not change or free them. The flag becomes true
// (release) once every byte of the block has been copied out, when Reset or Close returns the block, or
// when the device fails; a caller that sees it true may reuse the block at once. After one or more blocks
// became done the device sets the blockDone event: one Set may stand for several blocks (an auto-reset
// event keeps one signal), so a woken caller looks at the flag of every block it has queued.
//
// Position: BytePosition counts the bytes the listener has heard (for ALSA: bytes written to the device
// less its delay; for the file sink: bytes passed by its pacing clock) since Open or the last Reset. It is
// 64-bit, so it never wraps. It is refreshed by the device's thread at least every 10 ms while audio is
// playing and stands still while paused.
//
// Volume: 16-bit left and right gains, 0xFFFF = unity (the default at Open). They scale the device's own
// copy of the samples, never the caller's block. Channel 0 takes the left gain, channel 1 the right gain;
// a mono stream takes the left gain; beyond two channels even channels take left and odd ones right.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Event.h"

namespace platform {

// What is played: interleaved little-endian frames. Integer samples of 8, 16, 24 or 32 bits (24 bits
// either packed in 3 bytes or in the low bits of a 4-byte container, told by blockAlign), or 32-bit
// IEEE float. Unsigned samples only at 8 bits (8-bit wave data is unsigned).
struct PcmFormat {
  uint32_t sampleRate = 44100;
  uint16_t channels = 2;
  uint16_t bitsPerSample = 16;
  uint16_t blockAlign = 0;         // bytes per frame; 0: channels × container bytes
  uint32_t avgBytesPerSecond = 0;  // 0: sampleRate × block align; otherwise must equal that
  bool isFloat = false;
  bool isSigned = true;

  // Block align as given or derived; 0 for a format the device refuses.
  uint32_t FrameBytes() const;
  uint64_t BytesPerSecond() const { return uint64_t{sampleRate} * FrameBytes(); }
  bool IsValid() const;
};

// A queued piece of audio. length need not be a whole number of frames: a frame split between two blocks
// is joined by the device.
struct AudioBlock {
  const uint8_t* data = nullptr;
  size_t length = 0;
  std::atomic<bool> done{false};  // set by Write to false, by the device to true
};

enum class AudioOpenResult {
  Ok,
  BadFormat,  // the format is invalid or the device cannot play it
  Busy,       // the device is in use by someone else; trying again later may succeed
  NoDevice,   // no device of that index
  Failed,     // anything else (out of memory, no thread, I/O error, the device is open already)
};

class BlockAudioDevice {
 public:
  BlockAudioDevice();
  ~BlockAudioDevice();  // closes
  BlockAudioDevice(const BlockAudioDevice&) = delete;
  BlockAudioDevice& operator=(const BlockAudioDevice&) = delete;

  // The devices there are: index 0 is the system's default output ("default"), then every output
  // device ALSA's hints name, by their description (first line). Two devices may have the same name;
  // they are listed both. With the file sink there is one device, named "file:<path>".
  static int DeviceCount();
  static bool DeviceName(int index, std::string* name);  // false for an index outside the list
  // Whether Open would accept the format on that device, without keeping it open.
  static AudioOpenResult Query(int device, const PcmFormat& format);

  // Opens the device for the format and starts its thread; the device plays as soon as blocks arrive
  // (not paused). blockDone (may be null) is the caller's and must outlive Close.
  AudioOpenResult Open(int device, const PcmFormat& format, Event* blockDone);
  // Returns every queued block as done, stops the thread and closes the backend. Audio still buffered
  // in the backend is dropped: wait for BytePosition to reach what was written to hear everything.
  // Nothing to do when not open.
  void Close();
  bool IsOpen() const;

  // Queues a block (its done flag is cleared here). False when not open, for a null block or data, or
  // when the device has failed; the block is then not queued and stays the caller's. A length of 0 is
  // queued and done at once in its turn.
  bool Write(AudioBlock* block);
  // Stops playing at once, keeping what is queued and buffered; a second Pause changes nothing.
  bool Pause();
  // Plays on after Pause; nothing to do when playing.
  bool Restart();
  // Drops everything queued and buffered: every queued block is done when Reset returns, and the
  // position is 0. Pause state is kept: a paused device stays paused.
  bool Reset();
  uint64_t BytePosition() const;
  void SetVolume(uint16_t left, uint16_t right);
  void GetVolume(uint16_t* left, uint16_t* right) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> m_impl;
};

// Scales whole frames of `bytes` in place by the gains above (exposed for tests of the sample formats).
// A trailing partial frame is left as it is.
void ScaleSamples(uint8_t* bytes, size_t length, const PcmFormat& format, uint16_t left, uint16_t right);

}  // namespace platform
