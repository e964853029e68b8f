// IAudioChain: one line of audio modules for one stream (reader, tag filters
// and a decoder, DSP filters, one endpoint), and the candidates it is built
// from.
//
// Threading: a chain is driven from one thread at a time (the player thread);
// the candidate and module lists have no lock. Modules call the chain's own
// sink from their threads; it only queues under the event thread's lock.
// Listeners registered with RegisterCallback run on the chain's event thread,
// outside every lock of the chain, one notification at a time, in the order
// the notifications were queued. The chain's state is atomic, so Prebuffer
// sees a stop made from another thread.
//
// Ownership: the chain counts its candidates, its endpoint, its modules and
// its settings store; listeners and timed-event sinks are not counted.
// GetNextModule answers uncounted modules; FindVolumeControl a counted face;
// GetMergedSettings the chain's own merged face, uncounted, valid while the
// chain lives.
//
// QueryInterface follows the extension-host rules: IID_ExtensionHost answers
// the host face; the extensions are asked newest first (the chain's own
// extension answers IID_AudioChain, IID_CallbackSource, IID_TimedEvents and
// IID_ModuleProperties); no answer is -1 with out null. IID_ModuleSettings is
// not answered: modules reach the merged settings through GetMergedSettings.
#pragma once

#include <cstdint>

#include "audio/system/contract/IAudioModule.h"

// {405965D2-A8F7-4316-AA24-DD83463AC6D1}
inline constexpr Guid IID_AudioChain = {0x405965D2, 0xA8F7, 0x4316, {0xAA, 0x24, 0xDD, 0x83, 0x46, 0x3A, 0xC6, 0xD1}};

// Slots 3 and 4 (RegisterCallback, UnregisterCallback) are the chain's
// ICallbackSource: -6 an equal pair, -5 absent. Once UnregisterCallback (or
// the chain's RemoveTimedEvent) has returned on any thread but the event
// thread, the event thread calls the listener no more: a delivery to it in
// progress is waited for (IAudioModule.h, "Lifetime of sinks").
class IAudioChain : public ICallbackSource {
 public:
  virtual int AddStreamReader(IAudioModule* module) = 0;  // 5: 0 also when already listed; -9 null
  virtual int AddDecoder(IAudioModule* module) = 0;       // 6
  virtual int AddFilter(IAudioModule* module) = 0;        // 7
  virtual int AddTagFilter(IAudioModule* module) = 0;     // 8
  virtual int ClearCandidates() = 0;                      // 9: also releases the endpoint
  virtual int SetEndpoint(IAudioModule* module) = 0;      // 10: -9 null, -5 a module with outputs
  // 11: state 3, then waits until the merged "bufferlevel" reaches level (or
  // cannot be read, the chain is stopped, or a time-out passes).
  virtual int Prebuffer(double level) = 0;
  virtual int Play(double level) = 0;  // 12: Prebuffer, then state 5
  // 13: -9 empty url; "MediaSystem" 1 no endpoint, 2 no reader, 25 scan cost
  // above maxScanCost, 14/15 nothing fits, 16..24 a module failed a trial.
  virtual int Build(const unsigned short* url, int32_t maxScanCost) = 0;
  virtual int Teardown() = 0;                          // 14: 0
  virtual int InsertModule(IAudioModule* module) = 0;  // 15: "MediaSystem" 3 when it did not go in
  virtual int SetState(int32_t state) = 0;             // 16: "MediaSystem" 4 incomplete line
  virtual int Scan(int32_t mode) = 0;                  // 17: "MediaSystem" 5 in states 1 and 4, 4 incomplete
  virtual int Seek(double time, int32_t mode, bool flush) = 0;  // 18: as Scan
  virtual int Flush() = 0;                                      // 19: as Scan
  // 20: null in: the first module; else the one after it; -5 empty, absent or last.
  virtual int GetNextModule(IAudioModule** module) = 0;
  virtual int FindVolumeControl(IVolumeControl** out) = 0;  // 21: counted; -5 none
  // 22: "MediaSystem" 4 empty chain; otherwise the reader's SetInt answers.
  virtual int SetStreamIds(uint32_t streamId, uint32_t instanceId) = 0;
  // 23: the merged settings of the whole chain (uncounted). Every object that
  // serves IAudioChain to modules answers it.
  virtual IModuleSettings* GetMergedSettings() = 0;

 protected:
  ~IAudioChain() = default;
};
