// IOutputDevice: the part of an endpoint that talks to one sink of audio
// (waveOut, DirectSound, the wave writer's file). A device is not an audio
// module: only a GenericOutput drives it, pulling the packets and keeping the
// bookkeeping.
//
// Threading: two threads call a device. The playback thread of the
// GenericOutput calls Open, SetVolume, SetBalance, GetBufferSize, WriteBlocks,
// GetFreeSpace, Write, FormatDiffers, ChangeFormat, GetRealTimePriority, Drain
// and Close. The thread that changes state or reads properties (the player
// thread) calls CanHandle, RateFormat, Play, Pause, Flush, SetVolume,
// SetBalance, GetFreeSpace, GetChannels, GetSampleRate, GetBytesPerSecond and
// the settings slots. The GenericOutput serialises its Play, Pause and Flush
// decisions under its device lock, but Write and GetFreeSpace on the playback
// thread may run at the same time as a property read: a device guards its own
// queue with its own lock.
//
// Order of calls: CanHandle (and RateFormat) at the input pin's CanHandle and
// Connect; Open, SetVolume, SetBalance, GetBufferSize, WriteBlocks at thread
// start; GetFreeSpace and Write in every pass; Play when playback starts or
// resumes, after a flush and after a format change of a started device; Pause
// when stopping or pausing; Flush on a flushing seek, on IAudioModule::Flush
// and when the thread is stopped; FormatDiffers for every packet, and for a
// packet whose format differs ChangeFormat, between a Play (when the device was
// not started, so it can play out what it holds) and a Play or Pause that
// leaves it started or stopped as before; Drain at the end of every stream,
// after a Play when the device had not been started; Close at every end of the
// thread (possibly twice).
//
// Ownership: a device is counted (AddRef/Release, atomic); the GenericOutput
// that receives it through SetDevice counts it and closes it before releasing
// it. Formats and packets passed in are the caller's; a device that keeps a
// format copies its fields. A device reports failure with false (or a negative
// number where the slot answers one); it never throws.
#pragma once

#include <cstdint>

#include "audio/system/contract/IModuleSettings.h"

class IAudioChain;
class AudioFormat;
class AudioPacket;
namespace platform {
class Event;
}

// Thread priorities a device names for the playback thread while it is
// started, in the system's own numbering.
enum DevicePriority : int32_t {
  kPriorityLowest = -2,
  kPriorityBelowNormal = -1,
  kPriorityNormal = 0,
  kPriorityAboveNormal = 1,
  kPriorityHighest = 2,
  kPriorityTimeCritical = 15,
};

// The device has no interface identifier of its own: QueryInterface answers
// -15 for everything. Slots 3-12 are IModuleSettings' (the device's own
// properties and settings; "modulename" names its settings section).
class IOutputDevice : public IModuleSettings {
 public:
  virtual int CanHandle(AudioFormat* format) = 0;       // 13: >= 1 playable, 0 not, < 0 failure
  virtual int32_t RateFormat(AudioFormat* format) = 0;  // 14: the highest rated handled format is taken
  virtual bool WriteBlocks() = 0;                       // 15: Write waits by itself for room
  // 16: prepares to play the format with a buffer of about that many seconds;
  // the device starts stopped.
  virtual bool Open(IAudioChain* chain, AudioFormat* format, double bufferSeconds) = 0;
  virtual bool Close() = 0;                             // 17: harmless when closed
  virtual bool FormatDiffers(AudioFormat* format) = 0;  // 18
  virtual bool ChangeFormat(AudioFormat* format) = 0;   // 19: may first play out what it holds, and stop
  virtual int32_t GetChannels() = 0;                    // 20
  virtual int32_t GetSampleRate() = 0;                  // 21
  virtual int32_t GetBytesPerSecond() = 0;              // 22
  virtual uint32_t GetBufferSize() = 0;                 // 23: bytes
  virtual bool Play() = 0;                              // 24: start or resume sounding
  virtual bool Pause() = 0;                             // 25: stop sounding, keep what is queued
  virtual bool Flush() = 0;                             // 26: discard everything queued
  // 27: plays out what is queued; returns when done or as soon as stop (may be
  // null) is set.
  virtual bool Drain(platform::Event* stop) = 0;
  // 28: bytes Write can take now: buffer size less what is queued and unheard.
  virtual uint32_t GetFreeSpace() = 0;
  virtual bool SetVolume(double volume) = 0;    // 29: 0..1 (user volume times fade gain)
  virtual bool SetBalance(double balance) = 0;  // 30: -1..1
  // 31: queues length bytes of PCM; packet is the one they come from.
  virtual bool Write(const uint8_t* data, uint32_t length, AudioPacket* packet) = 0;
  virtual int32_t GetRealTimePriority(bool realTime) = 0;  // 32: a DevicePriority

 protected:
  ~IOutputDevice() = default;
};
