#pragma once
// LoopAudioDevice: the looping-buffer audio device. The caller owns a ring of PCM bytes of a size it
// chooses; once started the device plays the ring round and round (looping) until it is stopped, and
// the caller keeps writing new audio behind what is being played, through Lock and Unlock.
//
// Backends as BlockAudioDevice's (AudioOut.h): ALSA, or the paced file sink chosen by
// ZB2_AUDIO_SINK=file:<path>; the device list is that of BlockAudioDevice.
//
// Cursors: the play cursor is the ring offset of the next byte the listener hears; the write cursor
// is the offset up to which the device has already taken bytes out of the ring (it leads the play
// cursor by what the backend buffers, some tens of ms). Bytes from the write cursor round to the play
// cursor are the caller's to write; bytes between the play and the write cursor have been taken and
// changing them is too late. Both are 0 after Create and stand still while stopped. They are refreshed
// by the device's thread at least every 10 ms while playing.
//
// Volume and pan: in hundredths of a decibel, volume -10000 (silence) to 0 (unity), pan -10000 (left
// only) to +10000 (right only): a positive pan attenuates the left channel by pan/100 dB, a negative one
// the right. Values outside those ranges are refused. They scale the device's own copy of the
// samples, never the ring.
//
// Threading:
// - Create, SetFormat and Release belong to the owner; no other call may overlap them.
// - Between Create and Release, every other call may come from any thread, also at once. Play and
//   Stop are carried out by the device's thread: the caller waits until that thread has done them.
// - Lock takes the ring's lock and Unlock gives it back: the same thread calls both, one Lock at a
//   time, and holds it only while it copies (the device's thread waits for the ring meanwhile).
// - The device has one thread of its own, started by Create and joined by Release. Only that thread
//   calls into the backend after Create.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/AudioOut.h"

namespace platform {

class LoopAudioDevice {
 public:
  LoopAudioDevice();
  ~LoopAudioDevice();  // releases
  LoopAudioDevice(const LoopAudioDevice&) = delete;
  LoopAudioDevice& operator=(const LoopAudioDevice&) = delete;

  // The list of BlockAudioDevice: index 0 the system's default output.
  static int DeviceCount();
  static bool DeviceName(int index, std::string* name);

  // A stopped ring of `bytes` (whole frames, at least two) filled with the format's silence, on the
  // device. Failed when one is made already.
  AudioOpenResult Create(int device, const PcmFormat& format, uint32_t bytes);
  // Takes a new format and ring size: the ring starts over silent at cursor 0, playing when it was.
  AudioOpenResult SetFormat(const PcmFormat& format, uint32_t bytes);
  // Stops the thread, drops what the backend holds and frees the ring. Nothing to do when not made.
  void Release();
  bool IsCreated() const;
  uint32_t Size() const;

  bool Play();  // looping; nothing to do when playing
  bool Stop();  // keeps the cursors; nothing to do when stopped
  bool IsPlaying() const;
  bool GetCursors(uint32_t* play, uint32_t* write) const;  // either may be null

  // Lock: the region of `bytes` from `offset` (both below Size(), bytes at most Size()), as one or two
  // parts (the second from offset 0 when it wraps; *second null and *secondBytes 0 when it does not).
  bool Lock(uint32_t offset, uint32_t bytes, uint8_t** first, uint32_t* firstBytes, uint8_t** second,
            uint32_t* secondBytes);
  bool Unlock();

  bool SetVolume(int32_t hundredthsDb);
  bool SetPan(int32_t pan);
  int32_t GetVolume() const;
  int32_t GetPan() const;

  // The byte value of silence in the format (0x80 for unsigned 8-bit, else 0).
  static uint8_t SilenceByte(const PcmFormat& format);
  // The 16-bit gains ScaleSamples takes for a volume and a pan in hundredths of a decibel.
  static void Gains(int32_t volume, int32_t pan, uint16_t* left, uint16_t* right);

  struct Impl;

 private:
  std::unique_ptr<Impl> m_impl;
};

}  // namespace platform
