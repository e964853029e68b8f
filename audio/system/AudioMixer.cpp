// AudioMixer and MixerInput (AudioMixer.h holds the contract).
//
// Lock discipline: every field marked "guarded" below is read and written
// under MixerLink::lock. Work that calls out of the mixer (reading upstream,
// the real endpoint's StateChange, Flush, Connect and timed events, releasing chains and
// inputs) is gathered under the lock into a Deferred record and done after
// the lock is left, so a call that waits, or that re-enters the mixer from
// another thread, never finds the lock held.
#include "audio/system/AudioMixer.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "audio/system/modulebase/AudioModuleBase.h"
#include "framework/foundation/CriticalSection.h"
#include "framework/foundation/ExtensionHostObject.h"
#include "framework/foundation/RefCount.h"

namespace {

class AudioMixer;
class MixerInput;

// The largest silence packet, in bytes.
constexpr uint32_t kMaxSilenceBytes = 4096;
// Stream and instance id of a silence packet: all bits set, so no listener
// takes it for a stream's own.
constexpr uint32_t kSilenceId = 0xFFFFFFFFu;
// Codes of the real endpoint after which a waiting input takes over.
bool EndsStream(int32_t code) {
  return code == kNotifyEnded || code == kNotifyReadFailed || code == kNotifyFormatRefused;
}
bool IsRunning(int32_t state) { return state == kStatePrebuffering || state == kStatePlaying; }

// The lock shared by a mixer and its inputs, and the inputs' way back to the
// mixer. Counted by the mixer and by every input; the mixer cuts the back
// pointer first thing in its destruction.
class MixerLink {
 public:
  explicit MixerLink(AudioMixer* mixer) : m_mixer(mixer) {}
  MixerLink(const MixerLink&) = delete;
  MixerLink& operator=(const MixerLink&) = delete;
  void AddRef() { m_refs.Add(); }
  void Release() {
    if (m_refs.Drop() == 0) delete this;
  }
  // The mixer counted for the caller, or null once it is being destroyed.
  AudioMixer* Acquire();
  void Detach() {
    LockGuard guard(lock);
    m_mixer = nullptr;
  }

  CriticalSection lock;

 private:
  ~MixerLink() = default;
  RefCount m_refs{1};
  AudioMixer* m_mixer;  // guarded
};

struct MixerTimedEvent {
  int32_t id;           // the mixer's id: the context the real endpoint reports
  ICallbackSink* sink;  // not counted
  intptr_t context;
  uint32_t instanceId;
  double time;
};

const ModuleInfo kInputInfo = {u"mixerinput", u"Audio mixer input", u"Copyright (c) Team Zimbrel", 1.0};

// An input of the mixer: the endpoint of one chain.
class MixerInput final : public AudioModule<MixerInput, IAudioModule, ICallbackSource, ITimedEvents> {
 public:
  static constexpr Face kFaces[] = {
      Face::Of<IAudioModule>(IID_AudioModule),
      Face::Of<ICallbackSource>(IID_CallbackSource),
      Face::Of<ITimedEvents>(IID_TimedEvents),
  };

  explicit MixerInput(MixerLink* link) : AudioModule(kInputInfo, kHasInput), m_link(link) { m_link->AddRef(); }
  ~MixerInput() {
    if (chain) chain->Release();
    m_link->Release();
  }

  // The volume and the properties are the real endpoint's.
  int QueryInterface(const Guid& iid, void** out, bool addRef, void* after) override;

  // IAudioModule
  int SetChain(IAudioChain* chain) override;
  int StateChange(int32_t state) override;
  int Scan(int32_t mode) override;
  int Seek(double time, int32_t mode, bool flush) override;
  int Flush() override;

  // ICallbackSource (the list locks itself)
  int RegisterCallback(ICallbackSink* sink, intptr_t context) override { return callbacks.Register(sink, context); }
  int UnregisterCallback(ICallbackSink* sink, intptr_t context) override { return callbacks.Unregister(sink, context); }

  // ITimedEvents
  int AddTimedEvent(ICallbackSink* sink, uint32_t instanceId, double time, intptr_t context) override;
  int RemoveTimedEvent(ICallbackSink* sink, uint32_t instanceId, double time, intptr_t context) override;
  int RemoveTimedEventLocked(ICallbackSink* sink, uint32_t instanceId, double time, intptr_t context);

  int32_t State() const { return m_core.state.load(); }

  // Guarded by the link's lock.
  IAudioChain* chain = nullptr;  // counted
  IAudioOutputPin* upstream = nullptr;
  bool forwarded = false;  // the timed events are also kept by the real endpoint
  TArray<MixerTimedEvent> events;
  CallbackList callbacks;
  // Deliveries of timed events in progress, so that RemoveTimedEvent can wait
  // for one (taken inside the link's lock, never the other way round).
  SinkCallGate timedGate;

 protected:
  int InputCanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) override;
  int InputConnect(IAudioOutputPin* upstream) override;

 private:
  MixerLink* m_link;
};

// What a locked step leaves to be done after the lock is left.
struct Deferred {
  TArray<IAudioChain*> chains;       // counted: released
  TArray<MixerInput*> inputs;        // counted: released
  TArray<MixerTimedEvent> removals;  // removed from the real endpoint
  bool reconnect = false;            // the endpoint's input pin to the mixer's output
  MixerInput* play = nullptr;        // counted: told StateChange(5)
  int32_t endpointState = 0;         // the real endpoint's StateChange, 0 none
};

class AudioMixer final
    : public ExtensionHostObject<AudioMixer, IAudioMixer, ICallbackSink, IExtensionHost, OwnExtension> {
 public:
  explicit AudioMixer(IPacketAllocator* pool);

  // A count taken only while the mixer is not being destroyed.
  using ExtensionHostObject::TryAddRef;

  // IAudioMixer
  int CreateInput(IAudioModule** input) override;
  int SetOutput(IAudioModule* endpoint) override;
  int Reserved() override { return kErrUnknown; }
  int RemoveAllInputs() override;
  int SetParameter(double seconds) override {
    LockGuard guard(m_link->lock);
    m_gap = seconds;
    return 0;
  }

  // The real endpoint's events.
  int Notify(IAudioChain* source, int32_t code, intptr_t context, int32_t value) override;

  // The faces of the mixer's own extension.
  void* GetInterface(const Guid& iid) override;

  // For the inputs.
  int InputStateChange(MixerInput* input, int32_t state);
  int InputConnect(MixerInput* input, IAudioOutputPin* upstream);
  int GiveEndpointChain();
  // The real endpoint counted for the caller, or null.
  IAudioModule* Endpoint() {
    LockGuard guard(m_link->lock);
    if (m_endpoint) m_endpoint->AddRef();
    return m_endpoint;
  }
  // Under the lock: the endpoint's timed events, uncounted (valid while the lock is held).
  ITimedEvents* EndpointEvents() { return ModuleFace<ITimedEvents>(m_endpoint, IID_TimedEvents); }
  ICallbackSink* Sink() { return static_cast<ICallbackSink*>(this); }
  int32_t NextEventId() { return m_nextEventId++; }  // under the lock
  bool SendingSilence() {
    LockGuard guard(m_link->lock);
    return m_silenceFrames > 0;
  }

 private:
  // The mixer as a source module: no inputs, one output the real endpoint
  // is connected to.
  class SourceFace final : public ForwardingFace<AudioMixer, IAudioModule>, public PinOwner {
   public:
    explicit SourceFace(AudioMixer* mixer) : ForwardingFace(mixer), m_pin(this) {}
    int GetInputCount() override { return 0; }
    int GetOutputCount() override { return 1; }
    int GetInputByName(IAudioInputPin**, const unsigned short*) override { return kErrNotFound; }
    int GetInput(IAudioInputPin**, int) override { return kErrNotFound; }
    int GetOutputByName(IAudioOutputPin** out, const unsigned short* name) override {
      if (!NameIs(name, u"output")) return kErrNotFound;
      *out = &m_pin;
      return 0;
    }
    int GetOutput(IAudioOutputPin** out, int index) override {
      if (index != 0) return kErrNotFound;
      *out = &m_pin;
      return 0;
    }
    int SetChain(IAudioChain* chain) override {
      m_outer->m_sourceChain = chain;
      return 0;
    }
    int StateChange(int32_t) override { return 0; }
    int Scan(int32_t) override { return 0; }
    int Seek(double, int32_t, bool) override { return 0; }
    int Flush() override { return 0; }
    IAudioOutputPin* Pin() { return &m_pin; }

   protected:
    IAudioModule* PinModule() override { return this; }
    int OutputGetPacket(AudioPacket** holder) override { return m_outer->GetPacket(holder); }
    int OutputGetFormats(AudioFormatList* list) override {
      return m_outer->ToUpstream([&](IAudioOutputPin* up) { return up->GetFormats(list); });
    }
    int OutputSetFormat(AudioFormat* format) override {
      return m_outer->ToUpstream([&](IAudioOutputPin* up) { return up->SetFormat(format); });
    }
    int OutputConnect(IAudioInputPin* downstream) override {
      m_outer->m_downstream = downstream;
      return 0;
    }

   private:
    ModuleOutputPin m_pin;
  };

  // What the real endpoint sees as its chain: the first input's chain where
  // that makes sense, the endpoint itself otherwise.
  class ChainFace final : public ForwardingFace<AudioMixer, IAudioChain, ITimedEvents, IModuleSettings> {
   public:
    explicit ChainFace(AudioMixer* mixer) : ForwardingFace(mixer) {}

    // IAudioChain
    int RegisterCallback(ICallbackSink* sink, intptr_t context) override {
      return ToEndpointSource([&](ICallbackSource* s) { return s->RegisterCallback(sink, context); });
    }
    int UnregisterCallback(ICallbackSink* sink, intptr_t context) override {
      return ToEndpointSource([&](ICallbackSource* s) { return s->UnregisterCallback(sink, context); });
    }
    int AddStreamReader(IAudioModule*) override { return kErrUnimplemented; }
    int AddDecoder(IAudioModule*) override { return kErrUnimplemented; }
    int AddFilter(IAudioModule*) override { return kErrUnimplemented; }
    int AddTagFilter(IAudioModule*) override { return kErrUnimplemented; }
    int ClearCandidates() override { return 0; }
    int SetEndpoint(IAudioModule*) override { return kErrUnimplemented; }
    int Prebuffer(double) override { return kErrUnimplemented; }
    int Play(double) override { return kErrUnimplemented; }
    int Build(const unsigned short*, int32_t) override { return kErrUnimplemented; }
    int Teardown() override { return kErrUnimplemented; }
    int InsertModule(IAudioModule*) override { return kErrUnimplemented; }
    int SetState(int32_t state) override {
      return m_outer->ToFirstChain(kErrNotInitialized, [&](IAudioChain* c) { return c->SetState(state); });
    }
    int Scan(int32_t mode) override;
    int Seek(double time, int32_t mode, bool flush) override {
      return m_outer->ToFirstChain(kErrNotInitialized, [&](IAudioChain* c) { return c->Seek(time, mode, flush); });
    }
    int Flush() override {
      return m_outer->ToFirstChain(kErrNotInitialized, [&](IAudioChain* c) { return c->Flush(); });
    }
    int GetNextModule(IAudioModule** module) override;
    int FindVolumeControl(IVolumeControl** out) override;
    int SetStreamIds(uint32_t, uint32_t) override { return kErrUnimplemented; }
    IModuleSettings* GetMergedSettings() override { return this; }

    // ITimedEvents: the mixer keeps no events of its own.
    int AddTimedEvent(ICallbackSink*, uint32_t, double, intptr_t) override { return kErrNotImplemented; }
    int RemoveTimedEvent(ICallbackSink*, uint32_t, double, intptr_t) override { return kErrNotImplemented; }

    // Merged settings: the first input's chain, then the real endpoint.
    int GetString(const unsigned short* name, TString<unsigned short>* out) override {
      return Get([&](IModuleProperties* p) { return p->GetString(name, out); });
    }
    int GetInt(const unsigned short* name, int32_t* out) override {
      return Get([&](IModuleProperties* p) { return p->GetInt(name, out); });
    }
    int GetDouble(const unsigned short* name, double* out) override {
      return Get([&](IModuleProperties* p) { return p->GetDouble(name, out); });
    }
    int EnumProperties(PropertyList* list) override;
    int SetString(const unsigned short* name, const unsigned short* value) override {
      return Set([&](IModuleSettings* s) { return s->SetString(name, value); });
    }
    int SetInt(const unsigned short* name, int32_t value) override {
      return Set([&](IModuleSettings* s) { return s->SetInt(name, value); });
    }
    int SetDouble(const unsigned short* name, double value) override {
      return Set([&](IModuleSettings* s) { return s->SetDouble(name, value); });
    }
    int LoadSettings(IPrefs*) override { return kErrUnimplemented; }
    int SaveSettings(IPrefs*) override { return kErrUnimplemented; }
    int SendMessage(const unsigned short* text, int32_t value) override;

   private:
    // The registrations of the real endpoint; 0 when it takes none.
    template <typename Call>
    int ToEndpointSource(Call call);
    // The first input's merged settings, then (when they do not know the
    // name) the real endpoint's face; -5 when neither answers.
    template <typename Face, typename Call>
    int Ask(const Guid& iid, Call call);
    template <typename Call>
    int Get(Call call) {
      return Ask<IModuleProperties>(IID_ModuleProperties, call);
    }
    template <typename Call>
    int Set(Call call) {
      return Ask<IModuleSettings>(IID_ModuleSettings, call);
    }
  };

  friend class ExtensionHostObject<AudioMixer, IAudioMixer, ICallbackSink, IExtensionHost, OwnExtension>;
  ~AudioMixer();

  int GetPacket(AudioPacket** holder);
  // Under the lock: the next silence packet into the holder.
  int MakeSilence(AudioPacket** holder);
  // Under the lock: the first input leaves the list.
  void DropFirst(Deferred& d);
  // After the lock: what the locked step left.
  void Run(Deferred& d);
  // The first input's upstream pin, its chain counted for the length of the call.
  template <typename Call>
  int ToUpstream(Call call);
  // The first input's chain, counted for the length of the call; none: absent.
  template <typename Call>
  int ToFirstChain(int absent, Call call);
  // The first input's chain counted for the caller, or null.
  IAudioChain* FirstChain() {
    LockGuard guard(m_link->lock);
    IAudioChain* c = m_inputs.Count() ? m_inputs[0]->chain : nullptr;
    if (c) c->AddRef();
    return c;
  }

  SourceFace m_source{this};
  ChainFace m_chainFace{this};
  MixerLink* m_link;
  // Guarded.
  TArray<MixerInput*> m_inputs;             // counted; the first is the one heard
  IAudioModule* m_endpoint = nullptr;       // counted
  int32_t m_endpointState = kStateStopped;  // the state last passed to the endpoint
  bool m_lastPacket = false;                // the first input has handed out its stream's last packet
  int32_t m_nextEventId = 1;
  AudioFormat* m_silenceFormat = nullptr;  // counted while silence is due
  int64_t m_silenceFrames = 0;             // sample frames of silence still to send
  double m_silenceTime = 0.0;              // start of the next silence packet, seconds
  double m_gap = 0.0;                      // seconds
  // Set by the endpoint side, read by nobody but the chain face's Scan.
  std::atomic<IAudioChain*> m_sourceChain{nullptr};    // not counted
  std::atomic<IAudioInputPin*> m_downstream{nullptr};  // not counted
  IPacketAllocator* m_pool;                            // counted
  IErrorStrings* m_errors;                             // counted
};

AudioMixer* MixerLink::Acquire() {
  LockGuard guard(lock);
  return m_mixer && m_mixer->TryAddRef() ? m_mixer : nullptr;
}

// Runs call on the counted mixer when the input is still linked; else answers detached.
template <typename Call>
int WithMixer(MixerLink* link, int detached, Call call) {
  AudioMixer* mixer = link->Acquire();
  if (!mixer) return detached;
  int rc = call(mixer);
  mixer->Release();
  return rc;
}

// Runs call on the real endpoint, counted; none: absent.
template <typename Call>
int WithEndpoint(MixerLink* link, int absent, Call call) {
  return WithMixer(link, absent, [&](AudioMixer* mixer) {
    IAudioModule* endpoint = mixer->Endpoint();
    if (!endpoint) return absent;
    int rc = call(endpoint);
    endpoint->Release();
    return rc;
  });
}

// MixerInput -----------------------------------------------------------------

int MixerInput::QueryInterface(const Guid& iid, void** out, bool addRef, void* after) {
  if (iid == IID_VolumeControl || iid == IID_ModuleProperties || iid == IID_ModuleSettings) {
    if (out) *out = nullptr;
    return WithEndpoint(m_link, kErrUnknownType,
                        [&](IAudioModule* e) { return e->QueryInterface(iid, out, addRef, nullptr); });
  }
  return AudioModule::QueryInterface(iid, out, addRef, after);
}

int MixerInput::SetChain(IAudioChain* newChain) {
  IAudioChain* old;
  {
    LockGuard guard(m_link->lock);
    old = chain;
    chain = newChain;
    if (chain) chain->AddRef();
  }
  if (old) old->Release();
  return WithMixer(m_link, 0, [](AudioMixer* mixer) { return mixer->GiveEndpointChain(); });
}

int MixerInput::StateChange(int32_t state) {
  m_core.state = state;
  return WithMixer(m_link, 0, [&](AudioMixer* mixer) { return mixer->InputStateChange(this, state); });
}

int MixerInput::Scan(int32_t mode) {
  return WithEndpoint(m_link, MediaSystemError(kMsNoEndpoint), [&](IAudioModule* e) { return e->Scan(mode); });
}

int MixerInput::Seek(double time, int32_t mode, bool flush) {
  return WithMixer(m_link, MediaSystemError(kMsNoEndpoint), [&](AudioMixer* mixer) {
    // The stream it would seek in is not being heard yet.
    if (mixer->SendingSilence()) return 0;
    IAudioModule* e = mixer->Endpoint();
    if (!e) return MediaSystemError(kMsNoEndpoint);
    int rc = e->Seek(time, mode, flush);
    e->Release();
    return rc;
  });
}

int MixerInput::Flush() {
  return WithEndpoint(m_link, MediaSystemError(kMsNoEndpoint), [](IAudioModule* e) { return e->Flush(); });
}

int MixerInput::InputCanHandle(IAudioOutputPin* from, uint32_t* s1, uint32_t* s2) {
  *s1 = *s2 = 0;
  return WithEndpoint(m_link, 0, [&](IAudioModule* e) {
    IAudioInputPin* pin = nullptr;
    return e->GetInput(&pin, 0) < 0 ? 0 : pin->CanHandle(from, s1, s2);
  });
}

int MixerInput::InputConnect(IAudioOutputPin* from) {
  {
    LockGuard guard(m_link->lock);
    upstream = from;
  }
  return WithMixer(m_link, 0, [&](AudioMixer* mixer) { return mixer->InputConnect(this, from); });
}

int MixerInput::AddTimedEvent(ICallbackSink* sink, uint32_t instanceId, double time, intptr_t context) {
  return WithMixer(m_link, kErrNotFound, [&](AudioMixer* mixer) {
    // The endpoint is told with the lock left: its own lock is held around
    // calls into the mixer (a connect asks the mixer for its formats).
    int32_t id;
    ITimedEvents* endpoint = nullptr;
    {
      LockGuard guard(m_link->lock);
      id = mixer->NextEventId();
      if (!events.Append({id, sink, context, instanceId, time})) return int(kErrOutOfMemory);
      // Not forwarded yet: the first packet read forwards every listed event.
      if (forwarded && (endpoint = mixer->EndpointEvents()) != nullptr) endpoint->AddRef();
    }
    if (!endpoint) return 0;
    const int rc = endpoint->AddTimedEvent(mixer->Sink(), instanceId, time, id);
    endpoint->Release();
    if (rc < 0) {
      LockGuard guard(m_link->lock);
      for (int i = 0; i < events.Count(); ++i)
        if (events[i].id == id) {
          events.RemoveAt(i);
          break;
        }
    }
    return rc < 0 ? rc : 0;
  });
}

int MixerInput::RemoveTimedEvent(ICallbackSink* sink, uint32_t instanceId, double time, intptr_t context) {
  int rc = RemoveTimedEventLocked(sink, instanceId, time, context);
  // A delivery of it already under way ends before this returns.
  std::unique_lock<std::mutex> held(timedGate.Lock());
  timedGate.WaitUntilIdle(held, sink);
  return rc;
}

int MixerInput::RemoveTimedEventLocked(ICallbackSink* sink, uint32_t instanceId, double time, intptr_t context) {
  LockGuard guard(m_link->lock);
  int at = -1;
  for (int i = 0; i < events.Count() && at < 0; ++i) {
    const MixerTimedEvent& e = events[i];
    if (e.sink == sink && e.instanceId == instanceId && e.time == time && e.context == context) at = i;
  }
  if (at < 0) return kErrNotFound;
  const int32_t id = events[at].id;
  events.RemoveAt(at);
  if (!forwarded) return kOk;
  return WithMixer(m_link, kOk, [&](AudioMixer* mixer) {
    if (ITimedEvents* e = mixer->EndpointEvents()) e->RemoveTimedEvent(mixer->Sink(), instanceId, time, id);
    return int(kOk);
  });
}

// AudioMixer -------------------------------------------------------------------

AudioMixer::AudioMixer(IPacketAllocator* pool)
    : m_link(new MixerLink(this)), m_pool(pool), m_errors(RegisterMediaSystemErrors()) {
  if (m_pool) m_pool->AddRef();
}

AudioMixer::~AudioMixer() {
  // From here on the inputs answer on their own: nothing reaches a mixer
  // that is going away.
  m_link->Detach();
  IAudioModule* endpoint;
  Deferred d;
  {
    LockGuard guard(m_link->lock);
    while (m_inputs.Count()) {
      m_inputs[0]->StateChange(kStateStopped);  // detached: only keeps the state
      DropFirst(d);
    }
    d.reconnect = false;
    endpoint = m_endpoint;
  }
  if (endpoint)
    if (ICallbackSource* source = ModuleFace<ICallbackSource>(endpoint, IID_CallbackSource))
      source->UnregisterCallback(Sink(), 0);
  Run(d);
  if (endpoint) {
    endpoint->StateChange(kStateStopped);
    endpoint->Release();
  }
  m_endpoint = nullptr;
  if (m_pool) m_pool->Release();
  if (m_errors) m_errors->Release();
  if (m_silenceFormat) m_silenceFormat->Release();
  ReleaseExtensions();
  m_link->Release();
}

void* AudioMixer::GetInterface(const Guid& iid) {
  if (iid == IID_AudioMixer) return static_cast<IAudioMixer*>(this);
  if (iid == IID_AudioModule) return static_cast<IAudioModule*>(&m_source);
  if (iid == IID_CallbackSource) {
    LockGuard guard(m_link->lock);
    return m_inputs.Count() ? static_cast<ICallbackSource*>(m_inputs[0]) : nullptr;
  }
  return nullptr;
}

int AudioMixer::CreateInput(IAudioModule** input) {
  if (!input) return kErrInvalidParameter;
  *input = nullptr;
  MixerInput* in = new (std::nothrow) MixerInput(m_link);
  if (!in) return kErrOutOfMemory;
  in->AddRef();  // the mixer's count
  bool listed;
  {
    LockGuard guard(m_link->lock);
    listed = m_inputs.Append(in);
  }
  if (!listed) {
    in->Release();
    return kErrOutOfMemory;
  }
  in->AddRef();  // the caller's
  *input = static_cast<IAudioModule*>(in);
  return 0;
}

int AudioMixer::SetOutput(IAudioModule* endpoint) {
  IAudioModule* old;
  if (endpoint) endpoint->AddRef();
  {
    LockGuard guard(m_link->lock);
    old = m_endpoint;
    m_endpoint = endpoint;
  }
  if (old) {
    if (ICallbackSource* source = ModuleFace<ICallbackSource>(old, IID_CallbackSource))
      source->UnregisterCallback(Sink(), 0);
    old->Release();
  }
  if (endpoint)
    if (ICallbackSource* source = ModuleFace<ICallbackSource>(endpoint, IID_CallbackSource))
      source->RegisterCallback(Sink(), 0);
  return 0;
}

int AudioMixer::RemoveAllInputs() {
  Deferred d;
  {
    LockGuard guard(m_link->lock);
    while (m_inputs.Count()) DropFirst(d);
    d.reconnect = false;  // nothing left to connect the endpoint to
  }
  Run(d);
  return 0;
}

void AudioMixer::DropFirst(Deferred& d) {
  MixerInput* in = m_inputs[0];
  if (EndpointEvents())
    for (const MixerTimedEvent& e : in->events) d.removals.Append(e);
  m_inputs.RemoveAt(0);
  d.reconnect = m_inputs.Count() > 0;
  m_lastPacket = false;
  m_silenceFrames = 0;
  StoreFormat(&m_silenceFormat, nullptr);
  if (in->chain) d.chains.Append(in->chain);  // the input's count passes to d
  in->chain = nullptr;
  d.inputs.Append(in);  // the mixer's count passes to d
}

void AudioMixer::Run(Deferred& d) {
  IAudioModule* endpoint = Endpoint();
  if (endpoint) {
    if (ITimedEvents* events = ModuleFace<ITimedEvents>(endpoint, IID_TimedEvents))
      for (const MixerTimedEvent& e : d.removals) events->RemoveTimedEvent(Sink(), e.instanceId, e.time, e.id);
    IAudioInputPin* pin = nullptr;
    if (d.reconnect && endpoint->GetInput(&pin, 0) >= 0) pin->Connect(m_source.Pin());
  }
  if (d.play) {
    d.play->StateChange(kStatePlaying);  // passes 5 to the endpoint as the first input
    d.play->Release();
    d.play = nullptr;
  }
  if (endpoint && d.endpointState) endpoint->StateChange(d.endpointState);
  if (endpoint) endpoint->Release();
  for (IAudioChain* c : d.chains) c->Release();
  for (MixerInput* in : d.inputs) in->Release();
  d.chains.RemoveAll();
  d.inputs.RemoveAll();
}

int AudioMixer::GiveEndpointChain() {
  IAudioModule* endpoint = Endpoint();
  if (endpoint) {
    endpoint->SetChain(static_cast<IAudioChain*>(&m_chainFace));
    endpoint->Release();
  }
  return 0;
}

int AudioMixer::InputConnect(MixerInput* input, IAudioOutputPin* upstream) {
  bool only;
  IAudioModule* endpoint;
  {
    LockGuard guard(m_link->lock);
    only = m_inputs.Count() == 1 && m_inputs[0] == input;
    endpoint = m_endpoint;
    if (endpoint) endpoint->AddRef();
  }
  int rc = 0;
  IAudioInputPin* pin = nullptr;
  // The endpoint chooses its format from what the mixer offers, which is
  // what the only input's upstream offers.
  if (only && upstream && endpoint && endpoint->GetInput(&pin, 0) >= 0) rc = pin->Connect(m_source.Pin());
  if (endpoint) endpoint->Release();
  return rc < 0 ? rc : 0;
}

int AudioMixer::InputStateChange(MixerInput* input, int32_t state) {
  Deferred d;
  IAudioModule* endpoint;
  bool first = false;
  bool flush = false;
  int32_t previous = kStateStopped;
  {
    LockGuard guard(m_link->lock);
    endpoint = m_endpoint;
    if (endpoint) endpoint->AddRef();
    if (m_inputs.Count() == 0) {
      first = true;  // nothing else is heard: the state goes to the endpoint as it is
      previous = m_endpointState;
    } else {
      // A later input told to play takes over at once; a stream cut off
      // before its last packet leaves audio in the endpoint to discard.
      if (state == kStatePlaying && m_inputs.Find(input) > 0) {
        if (!m_lastPacket) flush = true;
        while (m_inputs[0] != input) DropFirst(d);
      }
      if (m_inputs[0] == input) {
        first = true;
        previous = m_endpointState;
        m_endpointState = state;
      }
    }
  }
  Run(d);
  int rc = 0;
  if (first && endpoint) {
    rc = endpoint->StateChange(state);
    if (rc < 0) {
      LockGuard guard(m_link->lock);
      if (m_endpointState == state) m_endpointState = previous;
    }
  }
  if (flush && endpoint) endpoint->Flush();
  if (endpoint) endpoint->Release();
  return rc;
}

int AudioMixer::MakeSilence(AudioPacket** holder) {
  const AudioFormat* f = m_silenceFormat;
  const int64_t frameBytes = int64_t(f->bitsPerSample) * f->channels / 8;
  // Fill pattern: the value of no deflection. Float and signed samples rest
  // at 0; unsigned samples at half their range: 0x80 for 8 bits, 0x8000 for
  // 16 bits (stored little-endian as 00 80).
  const bool zero = f->isFloat || f->isSigned;
  if (frameBytes <= 0 || (!zero && f->bitsPerSample != 8 && f->bitsPerSample != 16))
    return MediaSystemError(kMsUnsupportedForFormat);
  int64_t frames = kMaxSilenceBytes / frameBytes;
  if (frames < 1) frames = 1;
  if (frames > m_silenceFrames) frames = m_silenceFrames;
  const uint32_t size = uint32_t(frames * frameBytes);
  if (!m_pool) return kErrOutOfResources;
  int rc = m_pool->Allocate(holder, size);
  if (rc < 0) return rc;
  AudioPacket* p = *holder;
  if (zero) {
    std::memset(p->data, 0, size);
  } else if (f->bitsPerSample == 8) {
    std::memset(p->data, 0x80, size);
  } else {
    for (uint32_t i = 0; i + 1 < size; i += 2) {
      p->data[i] = 0x00;
      p->data[i + 1] = 0x80;
    }
  }
  p->flags = kPacketAfterSeek;
  p->streamId = kSilenceId;
  p->instanceId = kSilenceId;
  StoreFormat(&p->format, m_silenceFormat);
  // Seconds = bytes / (bytes per sample x channels x frames per second).
  const double bytesPerSecond = double((f->bitsPerSample + 7) / 8) * f->channels * f->sampleRate;
  p->length = bytesPerSecond > 0 ? double(size) / bytesPerSecond : 0.0;
  p->start = m_silenceTime;
  m_silenceTime += p->length;
  m_silenceFrames -= size / frameBytes;
  if (m_silenceFrames <= 0) {
    m_silenceFrames = 0;
    StoreFormat(&m_silenceFormat, nullptr);
  }
  return 0;
}

int AudioMixer::GetPacket(AudioPacket** holder) {
  for (;;) {
    MixerInput* first;
    IAudioChain* chain;
    IAudioOutputPin* upstream;
    ITimedEvents* endpoint = nullptr;
    std::vector<MixerTimedEvent> forward;
    {
      LockGuard guard(m_link->lock);
      if (m_silenceFrames > 0) return MakeSilence(holder);
      if (m_inputs.Count() == 0 || !m_inputs[0]->upstream) return MediaSystemError(kMsNoMorePackets);
      first = m_inputs[0];
      if (!first->forwarded) {
        if ((endpoint = EndpointEvents()) != nullptr) {
          endpoint->AddRef();
          for (const MixerTimedEvent& ev : first->events) forward.push_back(ev);
        }
        first->forwarded = true;
      }
      upstream = first->upstream;
      // Both stay alive through the read even if the input is dropped meanwhile.
      first->AddRef();
      chain = first->chain;
      if (chain) chain->AddRef();
    }
    // The first input's events go to the endpoint with the lock left (the
    // endpoint holds its own lock around calls into the mixer).
    if (endpoint) {
      for (const MixerTimedEvent& ev : forward) endpoint->AddTimedEvent(Sink(), ev.instanceId, ev.time, ev.id);
      endpoint->Release();
    }
    // The read may wait (a reader refilling its buffer, a network stream):
    // the lock stays free for the player thread and the endpoint's events.
    int rc = upstream->GetPacket(holder);
    Deferred d;
    bool stale = false;
    {
      LockGuard guard(m_link->lock);
      if (m_inputs.Count() == 0 || m_inputs[0] != first) {
        // The input was dropped while its packet was being read: its stream
        // is no longer heard, so the packet (or its failure) is discarded.
        stale = true;
        StorePacket(holder, nullptr);
      } else if (rc >= 0 && *holder) {
        AudioPacket* p = *holder;
        m_lastPacket = (p->flags & kPacketLast) != 0;
        if (m_lastPacket && m_inputs.Count() >= 2 && IsRunning(m_inputs[1]->State())) {
          p->flags &= ~kPacketLast;  // the endpoint must not end: the next stream follows
          DropFirst(d);
          d.play = m_inputs[0];
          d.play->AddRef();
          if (p->format && p->format->IsPcm()) {
            m_silenceFormat = AudioFormat::Create(*p->format);
            m_silenceTime = 0.0;
            const double frames = m_silenceFormat && m_gap > 0.0 ? double(p->format->sampleRate) * m_gap : 0.0;
            // Whole frames; a gap beyond any sensible length is capped.
            m_silenceFrames = frames < 1e15 ? int64_t(frames) : int64_t(1e15);
            if (m_silenceFrames == 0) StoreFormat(&m_silenceFormat, nullptr);
          }
        }
      }
    }
    first->Release();
    if (chain) chain->Release();
    Run(d);
    if (!stale) return rc;
  }
}

int AudioMixer::Notify(IAudioChain*, int32_t code, intptr_t context, int32_t value) {
  MixerInput* first = nullptr;  // counted through the calls
  MixerTimedEvent due{0, nullptr, 0, 0, 0.0};
  IAudioChain* chain = nullptr;
  Deferred d;
  {
    LockGuard guard(m_link->lock);
    if (m_inputs.Count()) {
      first = m_inputs[0];
      first->AddRef();
      chain = first->chain;
      if (chain) chain->AddRef();  // keeps the listeners' chain through the calls
      if (code == kNotifyTimedEvent) {
        for (int i = 0; i < first->events.Count(); ++i) {
          if (first->events[i].id != context) continue;
          due = first->events[i];
          first->events.RemoveAt(i);
          std::lock_guard<std::mutex> gate(first->timedGate.Lock());
          first->timedGate.Begin(due.sink);
          break;
        }
      }
    }
    if (EndsStream(code) && m_inputs.Count() >= 2) {
      DropFirst(d);
      if (IsRunning(m_inputs[0]->State())) {
        d.endpointState = kStatePlaying;
        m_endpointState = kStatePlaying;
      } else {
        m_endpointState = kStateStopped;
      }
    }
  }
  // Listeners learn of the end before the next stream is started.
  if (first) {
    if (due.sink)
      first->timedGate.Deliver(due.sink, chain, kNotifyTimedEvent, due.context, 0);
    else if (code != kNotifyTimedEvent)
      first->callbacks.NotifyAll(chain, code, value);
    first->Release();
  }
  if (chain) chain->Release();
  Run(d);
  return 0;
}

template <typename Call>
int AudioMixer::ToUpstream(Call call) {
  IAudioOutputPin* upstream = nullptr;
  IAudioChain* chain = nullptr;
  {
    LockGuard guard(m_link->lock);
    if (m_inputs.Count()) {
      upstream = m_inputs[0]->upstream;
      chain = m_inputs[0]->chain;
      if (chain) chain->AddRef();
    }
  }
  int rc = upstream ? call(upstream) : kErrNotFound;
  if (chain) chain->Release();
  return rc;
}

template <typename Call>
int AudioMixer::ToFirstChain(int absent, Call call) {
  IAudioChain* chain = FirstChain();
  if (!chain) return absent;
  int rc = call(chain);
  chain->Release();
  return rc;
}

// The chain face --------------------------------------------------------------

template <typename Call>
int AudioMixer::ChainFace::ToEndpointSource(Call call) {
  IAudioModule* e = m_outer->Endpoint();
  ICallbackSource* source = ModuleFace<ICallbackSource>(e, IID_CallbackSource);
  int rc = source ? call(source) : 0;
  if (e) e->Release();
  return rc;
}

int AudioMixer::ChainFace::Scan(int32_t mode) {
  int rc = 0;
  if (IAudioChain* c = m_outer->m_sourceChain.load()) rc = c->Scan(mode);
  if (rc < 0) return rc;
  IAudioModule* e = m_outer->Endpoint();
  if (e) {
    rc = e->Scan(mode);
    e->Release();
  }
  return rc;
}

int AudioMixer::ChainFace::GetNextModule(IAudioModule** module) {
  if (!module) return kErrInvalidParameter;
  IAudioModule* source = static_cast<IAudioModule*>(&m_outer->m_source);
  if (!*module) {
    *module = source;
    return 0;
  }
  IAudioModule* e = m_outer->Endpoint();
  int rc = kErrNotFound;
  if (*module == source && e) {
    *module = e;  // uncounted, as every chain answers
    rc = 0;
  } else if (*module == e && e) {
    *module = nullptr;
    rc = 0;
  }
  if (e) e->Release();
  return rc;
}

int AudioMixer::ChainFace::FindVolumeControl(IVolumeControl** out) {
  if (!out) return kErrInvalidParameter;
  IAudioModule* e = m_outer->Endpoint();
  if (!e) return kErrNotFound;
  void* face = nullptr;
  int rc = e->QueryInterface(IID_VolumeControl, &face, true, nullptr);
  e->Release();
  if (rc < 0 || !face) return kErrNotFound;
  *out = static_cast<IVolumeControl*>(face);
  return 0;
}

template <typename Face, typename Call>
int AudioMixer::ChainFace::Ask(const Guid& iid, Call call) {
  if (IAudioChain* c = m_outer->FirstChain()) {
    int rc = call(c->GetMergedSettings());
    c->Release();
    if (rc != kErrNotFound) return rc;
  }
  IAudioModule* e = m_outer->Endpoint();
  Face* face = ModuleFace<Face>(e, iid);
  int rc = face ? call(face) : kErrNotFound;
  if (e) e->Release();
  return rc;
}

int AudioMixer::ChainFace::EnumProperties(PropertyList* list) {
  if (!list) return kErrInvalidParameter;
  if (IAudioChain* c = m_outer->FirstChain()) {
    int rc = c->GetMergedSettings()->EnumProperties(list);
    c->Release();
    if (rc < 0) return rc;
  }
  IAudioModule* e = m_outer->Endpoint();
  IModuleProperties* p = ModuleFace<IModuleProperties>(e, IID_ModuleProperties);
  int rc = p ? p->EnumProperties(list) : 0;
  if (e) e->Release();
  return rc;
}

int AudioMixer::ChainFace::SendMessage(const unsigned short* text, int32_t value) {
  int answer = 0;
  if (IAudioChain* c = m_outer->FirstChain()) {
    answer = c->GetMergedSettings()->SendMessage(text, value);
    c->Release();
  }
  IAudioModule* e = m_outer->Endpoint();
  if (IModuleSettings* s = ModuleFace<IModuleSettings>(e, IID_ModuleSettings)) {
    int rc = s->SendMessage(text, value);
    if (rc >= 0) answer = rc;
  }
  if (e) e->Release();
  return answer;
}

}  // namespace

IAudioMixer* CreateAudioMixer(IPacketAllocator* pool) { return new (std::nothrow) AudioMixer(pool); }
