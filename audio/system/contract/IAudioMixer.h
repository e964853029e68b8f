// IAudioMixer: several audio chains share one real endpoint, one stream after
// the other, on a device that keeps running. Each chain gets a mixer input
// (made by CreateInput) as its endpoint; the real endpoint is connected to the
// mixer's own output and pulls from it. The mixer never adds samples: at any
// moment exactly one input (the first) is heard. When the first input's last
// packet has passed and the second input is prebuffering or playing, the
// mixer switches to it at once, after SetParameter's seconds of silence.
//
// Threading: the real endpoint's playback thread pulls (GetPacket) and
// delivers the endpoint's events; the player thread creates inputs and moves
// the chains through their states. One lock, shared by the mixer and its
// inputs, guards the inputs, the silence, the endpoint state and each input's
// chain, upstream pin, callbacks and timed events. It is never held while a
// packet is read from upstream (a stalled reader must not block the player
// thread), nor around the real endpoint's StateChange, Flush and Connect, nor
// while chains and inputs are released.
//
// Ownership: the mixer counts its inputs while they are in its list, the real
// endpoint and, for each input in the list, that input's chain. An input
// counts its chain from SetChain until the mixer drops the input. The inputs
// reach the mixer through a counted link that the mixer cuts when it is
// destroyed, so an input that outlives its mixer answers on its own.
//
// Objects: the audio system's class object makes a new mixer for each
// CreateInstance(IID_AudioMixer). QueryInterface follows the extension-host
// rules: the mixer's own extension answers IID_AudioMixer, IID_AudioModule (the
// mixer as a source module with one output pin) and IID_CallbackSource (the
// first input's, while there is one); no answer is -1.
#pragma once

#include "audio/system/contract/IAudioChain.h"
#include "audio/system/contract/IAudioModule.h"
#include "audio/system/contract/IPacketAllocator.h"

// {73FE4475-FFA1-46D0-AEE9-4F02CAF43FB3}
inline constexpr Guid IID_AudioMixer = {0x73FE4475, 0xFFA1, 0x46D0, {0xAE, 0xE9, 0x4F, 0x02, 0xCA, 0xF4, 0x3F, 0xB3}};

class IAudioMixer : public IQorObject {
 public:
  // 3: a new input, appended to the list and counted once for the caller. -9
  // null out, -3 out of memory.
  virtual int CreateInput(IAudioModule** input) = 0;
  // 4: the real endpoint (counted; null clears it); the mixer listens to its
  // events. 0.
  virtual int SetOutput(IAudioModule* endpoint) = 0;
  virtual int Reserved() = 0;         // 5: no operation, -1
  virtual int RemoveAllInputs() = 0;  // 6: drops every input; 0
  // 7: seconds of silence between one stream's last packet and the next
  // stream (0 initially). 0.
  virtual int SetParameter(double seconds) = 0;

 protected:
  ~IAudioMixer() = default;
};
