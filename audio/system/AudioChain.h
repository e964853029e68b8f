// AudioChain: one line of audio modules for one stream, its candidates, its
// states, merged settings, timed events and event thread (IAudioChain.h holds
// the contract). Building (Build, InsertModule, MatchPattern) lives in
// ChainBuild.cpp.
//
// Threading: driven from one thread at a time; the lists have no lock. The
// state is atomic (Prebuffer watches it for a stop made on another thread).
// m_idLock guards the timed-event id counter. The chain's own sink only
// queues into the event thread, from any thread.
//
// Ownership: counts its candidates, endpoint, modules, settings store, the
// error registry and the event thread object.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "audio/system/ChainEventThread.h"
#include "audio/system/contract/IAudioChain.h"
#include "audio/system/contract/IModuleSettings.h"
#include "framework/IErrorStrings.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/ExtensionHostObject.h"
#include "framework/foundation/TArray.h"

// How MatchPattern compares letters.
enum class PatternCase { kSensitive, kIgnored };
// MatchPattern's answers.
enum PatternMatch : int {
  kPatternMissing = -1,  // a null pattern
  kPatternMatches = 0,
  kPatternDiffers = 1,
};
// A length that lets MatchPattern see the whole text.
constexpr int kWholeText = -1;

// Matches text against a pattern of "*" (any run) and "?" (one character),
// ignoring case as ASCII and Latin-1 letters fold, or not. length limits the
// text (kWholeText all of it). Equal pointers match; a null text differs.
int MatchPattern(const unsigned short* text, const unsigned short* pattern, PatternCase letters, int length);

class AudioChain final : public ExtensionHostObject<AudioChain, IAudioChain, ITimedEvents, IModuleSettings,
                                                    ICallbackSink, IExtensionHost, OwnExtension> {
 public:
  AudioChain();

  // IAudioChain
  int RegisterCallback(ICallbackSink* sink, intptr_t context) override;
  int UnregisterCallback(ICallbackSink* sink, intptr_t context) override;
  int AddStreamReader(IAudioModule* module) override { return AddCandidate(m_readers, module); }
  int AddDecoder(IAudioModule* module) override { return AddCandidate(m_decoders, module); }
  int AddFilter(IAudioModule* module) override { return AddCandidate(m_filters, module); }
  int AddTagFilter(IAudioModule* module) override { return AddCandidate(m_tagFilters, module); }
  int ClearCandidates() override;
  int SetEndpoint(IAudioModule* module) override;
  int Prebuffer(double level) override;
  int Play(double level) override;
  int Build(const unsigned short* url, int32_t maxScanCost) override;
  int Teardown() override;
  int InsertModule(IAudioModule* module) override;
  int SetState(int32_t state) override;
  int Scan(int32_t mode) override;
  int Seek(double time, int32_t mode, bool flush) override;
  int Flush() override;
  int GetNextModule(IAudioModule** module) override;
  int FindVolumeControl(IVolumeControl** out) override;
  int SetStreamIds(uint32_t streamId, uint32_t instanceId) override;
  IModuleSettings* GetMergedSettings() override { return this; }

  // ITimedEvents
  int AddTimedEvent(ICallbackSink* sink, uint32_t instanceId, double time, intptr_t context) override;
  int RemoveTimedEvent(ICallbackSink* sink, uint32_t instanceId, double time, intptr_t context) override;

  // Merged settings (IModuleSettings)
  int GetString(const unsigned short* name, TString<unsigned short>* out) override;
  int GetInt(const unsigned short* name, int32_t* out) override;
  int GetDouble(const unsigned short* name, double* out) override;
  int EnumProperties(PropertyList* list) override;
  int SetString(const unsigned short* name, const unsigned short* value) override;
  int SetInt(const unsigned short* name, int32_t value) override;
  int SetDouble(const unsigned short* name, double value) override;
  int LoadSettings(IPrefs* prefs) override;
  int SaveSettings(IPrefs* prefs) override;
  int SendMessage(const unsigned short* text, int32_t value) override;

  // The chain's own sink (handed to modules, not answered by QueryInterface):
  // queues and answers 1.
  int Notify(IAudioChain* source, int32_t code, intptr_t context, int32_t value) override;

  // The faces of the chain's own extension (the first of its host's list).
  void* GetInterface(const Guid& iid) override;

  int32_t State() const { return m_state.load(); }
  // The state change of a line still being built: every module is moved, but
  // the line need not be complete (SetState checks that first).
  int SetTrialState(int32_t state);

  // How long Prebuffer waits for the buffer level at most, and how long it
  // sleeps per round.
  static constexpr uint32_t kPrebufferTimeoutMs = 30000;
  static constexpr uint32_t kPrebufferRoundMs = 5;

 private:
  friend class ExtensionHostObject<AudioChain, IAudioChain, ITimedEvents, IModuleSettings, ICallbackSink,
                                   IExtensionHost, OwnExtension>;
  ~AudioChain();
  using ModuleList = TArray<IAudioModule*>;

  static int AddCandidate(ModuleList& list, IAudioModule* module);
  static void ReleaseAll(ModuleList& list);
  // 0 when the line has a module and its last one has no outputs.
  int CheckComplete() const;
  // Seek and Flush: a complete line in a state other than 1 and 4, every
  // module from the endpoint back; the first failure is answered.
  int ToModulesFromEndpoint(const std::function<int(IAudioModule*)>& call);
  // Loads one module's settings from the store (nothing without a store).
  void LoadModuleSettings(IAudioModule* module);
  // Building steps (ChainBuild.cpp). Build's phases: the reader, then the
  // decoders and tag filters until the endpoint accepts, then the DSP filters.
  int OpenReader(const unsigned short* url, int32_t maxScanCost, IStreamReader** opened);
  int DecodeUntilTheEndpointAccepts(const unsigned short* url, IStreamReader* reader);
  // The candidates of the trials in the order they are tried; a clearly able
  // candidate among the first matchedCount positions ends a pass early.
  int TrialOrder(const unsigned short* url, ModuleList* order, int* matchedCount);
  // Tears the line down and answers code.
  int TornDown(int code);
  int Append(IAudioModule* module);
  int TestEndpoint(bool* accepted);
  int TrialPass(const ModuleList& order, int matchedBound, IStreamReader* source, IAudioModule** best);
  int NoCandidateError();
  int MapCode(int code, int index) const;
  // Whether module fits between m_modules[k-1] and m_modules[k]; 0 with fits
  // set, or the failing code.
  int TryPosition(IAudioModule* module, int k, IAudioInputPin* in, IAudioOutputPin* out, bool* fits);

  ModuleList m_modules;  // reader first, endpoint last
  ModuleList m_readers;
  ModuleList m_decoders;
  ModuleList m_filters;
  ModuleList m_tagFilters;
  IAudioModule* m_endpoint = nullptr;
  std::atomic<int32_t> m_state{kStateStopped};
  CriticalSection m_idLock;
  int32_t m_nextEventId = 1;
  ChainEventThread* m_events = nullptr;
  IPrefs* m_store = nullptr;
  IErrorStrings* m_errors = nullptr;
};
