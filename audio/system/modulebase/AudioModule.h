// AudioModule: the skeleton every audio module of every audio library is
// written on: the shared state (ModuleCore), the pins and the IAudioModule
// slots, over QorObject's count and face table.
//
//   class FileReader final
//       : public AudioModule<FileReader, IStreamReader, TableSettings<FileReader>> {
//    public:
//     static constexpr Face kFaces[] = {Face::Of<IAudioModule>(IID_AudioModule), ...};
//     FileReader() : AudioModule(kInfo, kHasOutput | kMakesPackets) {}
//   };
//
// Threading: module counts are atomic, so a module may be counted on any
// thread. The chain pointer and the state are atomic (the playback thread of
// an endpoint reads them while the player thread changes them). Everything
// else a module changes at run time it guards with m_core.lock, which is also
// its properties lock (PropertyLock).
//
// Ownership: a module is created with count 0; the creator's AddRef makes it
// 1, and the last Release deletes it. Pins live in the module and are not
// counted. The error registry is kept for the module's life; the packet pool
// (for modules that make packets) too.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "audio/system/contract/IAudioChain.h"
#include "audio/system/contract/IAudioModule.h"
#include "audio/system/contract/IPacketAllocator.h"
#include "audio/system/modulebase/MediaSystemErrors.h"
#include "audio/system/modulebase/ModuleInfo.h"
#include "audio/system/modulebase/ModulePins.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/QorObject.h"

// A module's face for iid without counting it; null when it does not serve it.
template <typename I>
I* ModuleFace(IAudioModule* module, const Guid& iid) {
  void* face = nullptr;
  if (!module || module->QueryInterface(iid, &face, false, nullptr) < 0) return nullptr;
  return static_cast<I*>(face);
}

// What a module is made of, as flags of its constructor.
enum ModuleTraits : uint32_t {
  kHasInput = 1,      // a filter or an endpoint
  kHasOutput = 2,     // a reader or a filter
  kMakesPackets = 4,  // keeps the packet pool
};

// State shared by every module, whatever its primary face.
class ModuleCore {
 public:
  ModuleCore(const ModuleInfo& info, uint32_t traits);
  ~ModuleCore();
  ModuleCore(const ModuleCore&) = delete;
  ModuleCore& operator=(const ModuleCore&) = delete;

  const ModuleInfo& info;
  std::atomic<IAudioChain*> chain{nullptr};  // not counted
  std::atomic<int32_t> state{kStateStopped};
  CriticalSection lock;
  IErrorStrings* errors = nullptr;        // counted for the module's life
  IPacketAllocator* allocator = nullptr;  // counted, for modules that make packets
};

// The IAudioModule slots over a primary face (IAudioModule, IStreamReader or an
// interface that extends them) and the module's further faces.
template <class Self, class Primary, class... Extra>
class AudioModule : public QorObject<Self, Primary, Extra...>, protected PinOwner {
  static_assert(std::is_base_of<IAudioModule, Primary>::value, "the primary face is an audio module");

 public:
  AudioModule(const ModuleInfo& info, uint32_t traits)
      : m_core(info, traits),
        m_hasInput((traits & kHasInput) != 0),
        m_hasOutput((traits & kHasOutput) != 0),
        m_input(this),
        m_output(this) {}

  int GetInputCount() override { return m_hasInput ? 1 : 0; }
  int GetOutputCount() override { return m_hasOutput ? 1 : 0; }
  int GetInputByName(IAudioInputPin** out, const unsigned short* name) override {
    if (!m_hasInput || !NameIs(name, u"input")) return kErrNotFound;
    *out = &m_input;
    return kOk;
  }
  int GetInput(IAudioInputPin** out, int index) override {
    if (!m_hasInput || index != 0) return kErrNotFound;
    *out = &m_input;
    return kOk;
  }
  int GetOutputByName(IAudioOutputPin** out, const unsigned short* name) override {
    if (!m_hasOutput || !NameIs(name, u"output")) return kErrNotFound;
    *out = &m_output;
    return kOk;
  }
  int GetOutput(IAudioOutputPin** out, int index) override {
    if (!m_hasOutput || index != 0) return kErrNotFound;
    *out = &m_output;
    return kOk;
  }
  int SetChain(IAudioChain* chain) override {
    m_core.chain = chain;
    return kOk;
  }
  int StateChange(int32_t state) override {
    m_core.state = state;
    return kOk;
  }
  int Scan(int32_t) override { return ScanAllowed(); }
  int Seek(double, int32_t, bool) override { return kOk; }
  int Flush() override { return kOk; }

  // What property tables ask of their owner.
  const ModuleInfo& Info() const { return m_core.info; }
  CriticalSection& PropertyLock() { return m_core.lock; }
  // "MediaSystem" error 5 while stopped: the rows flagged kPropPlaybackOnly
  // have no value then. A module whose rule differs hides this.
  int PlaybackPropertyError() const { return m_core.state == kStateStopped ? MediaSystemError(kMsWrongState) : kOk; }

 protected:
  ~AudioModule() = default;

  IAudioModule* PinModule() override { return this; }
  // For modules whose properties are not a table (scripted test modules):
  // the module information names, kErrNotFound for any other.
  int InfoString(const unsigned short* name, TString<unsigned short>* out) const {
    return ModuleInfoString(m_core.info, name, out);
  }
  int InfoDouble(const unsigned short* name, double* out) const { return ModuleInfoDouble(m_core.info, name, out); }
  // 0, or "MediaSystem" error 5 in states 1 and 4 (nothing to scan).
  int ScanAllowed() const {
    int32_t s = m_core.state;
    return (s == kStateStopped || s == kStateFormatDetection) ? MediaSystemError(kMsWrongState) : kOk;
  }

  ModuleCore m_core;
  const bool m_hasInput;
  const bool m_hasOutput;
  ModuleInputPin m_input;
  ModuleOutputPin m_output;
};
