// IGenericOutput: the endpoint module behind every output the user can choose
// (class GenericOutput, registered as "Generic Output", library
// zb2_audio_genericout). It has one input pin and no outputs, owns a playback
// thread that pulls packets from the chain and writes them into an
// IOutputDevice, keeps what is being heard (stream time, stream and instance
// ids), raises the chain's playback events, runs timed events, volume,
// balance, fades and the one-shot repeat.
//
// Threading: the player thread changes state, seeks and reads properties; the
// playback thread (one per running output) writes into the device and raises
// the events; the chain's event thread runs behind the sinks. Locks: the state
// lock guards the state, callbacks, timed events and properties; the position
// lock the byte counters and the heard record; the device lock the started,
// flushed and draining flags and the device's Play and Pause; the settings lock
// the buffer length and the real-time priority. Order: state before device;
// position and settings alone or inside state. Sinks are called under the
// state lock; the chain's sink only queues. No lock of the output is held
// across a call to the module upstream: the thread that pulls the chain holds
// the upstream modules' locks (a decoder's, while it pulls what is before it)
// when it reads this output's properties through the chain's merged settings,
// as the writers do to name their files.
//
// Ownership: SetDevice counts the device (null allowed) and releases the one
// held before. The chain and the upstream pin are not counted. A device
// library makes the output through the framework (CLSID_GenericOutput for
// IID_GenericOutput) and hands it a new device.
//
// QueryInterface: IID_GenericOutput and IID_AudioModule the primary face;
// IID_VolumeControl, IID_CallbackSource, IID_TimedEvents, IID_ModuleProperties
// and IID_ModuleSettings their faces; else -15.
#pragma once

#include "audio/system/contract/IAudioModule.h"
#include "audio/system/genericout/IOutputDevice.h"

// {EA7E7CC7-37BF-472F-BD07-ED92C73CBAAB}
inline constexpr Guid CLSID_GenericOutput = {0xEA7E7CC7, 0x37BF, 0x472F, {0xBD, 0x07, 0xED, 0x92, 0xC7, 0x3C, 0xBA, 0xAB}};
// {C5589E76-35EE-4253-96C8-D493BAE60A24}
inline constexpr Guid IID_GenericOutput = {0xC5589E76, 0x35EE, 0x4253, {0x96, 0xC8, 0xD4, 0x93, 0xBA, 0xE6, 0x0A, 0x24}};

class IGenericOutput : public IAudioModule {
 public:
  // 14: releases the device held, keeps the new one (counted; null allowed); 0.
  virtual int SetDevice(IOutputDevice* device) = 0;

 protected:
  ~IGenericOutput() = default;
};
