// The audio module contract: every reader, tag filter, decoder, DSP filter and
// endpoint, and everything a chain asks of them. This header holds
// IAudioModule, the categories and the states, and brings in the faces a
// module may serve, each in its own header: the pins (IAudioInputPin.h,
// IAudioOutputPin.h), IStreamReader.h, ICallbackSink.h, ICallbackSource.h,
// ITimedEvents.h, IVolumeControl.h, IFileTypes.h, and the properties
// (IModuleProperties.h, IModuleSettings.h).
//
// Threading: pins are called from the thread that pulls (an endpoint's
// playback thread) and, while a chain is built or its state changes, from the
// thread that drives the chain (the player thread). Each module guards its own
// state with its own lock. Module counts change atomically, so a module may be
// counted on any thread. A module calls the chain's sink (ICallbackSink) from
// its own threads; the chain only queues the notification, and listeners run
// on the chain's event thread.
//
// Ownership: pins are not counted and live as long as their module; GetModule
// answers the module uncounted. SetChain hands the module its chain uncounted.
// A module created by class ID is counted once for its creator; the chain
// counts every module it holds. Formats listed by GetFormats are counted for
// the caller, who releases them. Callback sinks are not counted by a source
// (it may count one for the length of a delivery).
//
// Lifetime of sinks: once UnregisterCallback (or RemoveTimedEvent) has
// returned, no further call of the source reaches the sink, neither Notify nor
// AddRef nor Release: a delivery in progress to that sink on another thread
// is waited for. Called from inside the sink's own Notify (on the delivering
// thread) it does not wait; the call in progress is the last. So a listener
// may be destroyed as soon as it is unregistered, and an unregistering
// thread must not hold a lock that the sink's Notify takes.
//
// Answers: 0 (or a positive value where stated) for success, a negative code
// for failure. Pins and formats have no QueryInterface.
#pragma once

#include <cstdint>

#include "audio/system/contract/AudioPacket.h"
#include "audio/system/contract/IAudioInputPin.h"
#include "audio/system/contract/IAudioOutputPin.h"
#include "audio/system/contract/ICallbackSink.h"
#include "audio/system/contract/ICallbackSource.h"
#include "audio/system/contract/IFileTypes.h"
#include "audio/system/contract/IModuleSettings.h"
#include "audio/system/contract/ITimedEvents.h"
#include "audio/system/contract/IVolumeControl.h"
#include "audio/system/contract/MediaSystemErrorList.h"
#include "framework/IQorObject.h"

class IAudioChain;

// {E9779F92-5976-4DBA-84E8-4A78DAB08C9D}
inline constexpr Guid IID_AudioModule = {0xE9779F92, 0x5976, 0x4DBA, {0x84, 0xE8, 0x4A, 0x78, 0xDA, 0xB0, 0x8C, 0x9D}};

// Categories modules are registered under.
// {343BE74A-40DD-4AD3-8EB4-20BF53E3EBF6}
inline constexpr Guid CATID_AudioDecoders = {0x343BE74A, 0x40DD, 0x4AD3, {0x8E, 0xB4, 0x20, 0xBF, 0x53, 0xE3, 0xEB, 0xF6}};
// {01990F1A-9578-464E-991B-3C3E6E6D71FE}
inline constexpr Guid CATID_StreamReaders = {0x01990F1A, 0x9578, 0x464E, {0x99, 0x1B, 0x3C, 0x3E, 0x6E, 0x6D, 0x71, 0xFE}};
// {A1A10FE3-8C35-4F8A-A1B5-FF8C7FC2AC65} endpoints offered to the user
inline constexpr Guid CATID_OutputDevices = {0xA1A10FE3, 0x8C35, 0x4F8A, {0xA1, 0xB5, 0xFF, 0x8C, 0x7F, 0xC2, 0xAC, 0x65}};
// {F7C5C697-E083-4680-9A59-0C4D0144BCAE}
inline constexpr Guid CATID_DspFilters = {0xF7C5C697, 0xE083, 0x4680, {0x9A, 0x59, 0x0C, 0x4D, 0x01, 0x44, 0xBC, 0xAE}};
// {00DDE748-2A83-4217-A718-30A00231509A}
inline constexpr Guid CATID_TagFilters = {0x00DDE748, 0x2A83, 0x4217, {0xA7, 0x18, 0x30, 0xA0, 0x02, 0x31, 0x50, 0x9A}};
// {4A37FD9E-5A29-45AA-931D-5D341383D5B8} endpoints that write files
inline constexpr Guid CATID_AudioWriters = {0x4A37FD9E, 0x5A29, 0x45AA, {0x93, 0x1D, 0x5D, 0x34, 0x13, 0x83, 0xD5, 0xB8}};
// {D13270EF-2FAA-4A01-9EE6-5391F9B641C2} DSP filters that carry a script control object
inline constexpr Guid CATID_DspControls = {0xD13270EF, 0x2FAA, 0x4A01, {0x9E, 0xE6, 0x53, 0x91, 0xF9, 0xB6, 0x41, 0xC2}};

// Module states, as passed to StateChange and kept by chains.
enum ModuleState : int32_t {
  kStateStopped = 1,
  kStatePaused = 2,
  kStatePrebuffering = 3,
  kStateFormatDetection = 4,
  kStatePlaying = 5,
};

class IAudioModule : public IQorObject {
 public:
  virtual int GetInputCount() = 0;   // 3: a reader 0, every other module 1
  virtual int GetOutputCount() = 0;  // 4: an endpoint 0, every other module 1
  virtual int GetInputByName(IAudioInputPin** out, const unsigned short* name) = 0;    // 5: -5 no such pin
  virtual int GetInput(IAudioInputPin** out, int index) = 0;                           // 6: -5, out unchanged
  virtual int GetOutputByName(IAudioOutputPin** out, const unsigned short* name) = 0;  // 7: -5
  virtual int GetOutput(IAudioOutputPin** out, int index) = 0;                         // 8: -5, out unchanged
  virtual int SetChain(IAudioChain* chain) = 0;  // 9: kept uncounted; null detaches
  virtual int StateChange(int32_t state) = 0;    // 10: to a ModuleState
  // 11: mode 1 a quick estimate, else a thorough pass; "MediaSystem" 5 in states 1 and 4.
  virtual int Scan(int32_t mode) = 0;
  // 12: time in seconds; mode passed on unchanged (callers pass 1); flush asks an
  // endpoint to discard what it buffered.
  virtual int Seek(double time, int32_t mode, bool flush) = 0;
  virtual int Flush() = 0;  // 13

 protected:
  ~IAudioModule() = default;
};

// The reader face extends IAudioModule, so its header follows the definition
// above; every user of the module contract sees it.
#include "audio/system/contract/IStreamReader.h"
