/*
 * Runs a line of connected modules, held in m_modules with the reader first and the endpoint last,
 * as if it were one player. State changes, seeks and settings are passed along that list, and the
 * direction of each walk matters. Candidates are kept in separate lists with their own references,
 * so the line can be dismantled without losing them. Play goes through Prebuffer, which moves the
 * line to prebuffering and polls the merged "bufferlevel" setting until playing may start.
 * Notifications from the modules enter through Notify and are only queued on the event thread,
 * which also keeps the callers' timed events.
 */
#include "audio/system/AudioChain.h"

#include <functional>
#include <new>

#include "audio/system/modulebase/AudioModuleBase.h"
#include "framework/foundation/PathUtils.h"
#include "framework/foundation/QorClient.h"
#include "ioworks/IIoWorksModule.h"
#include "ioworks/prefs/IPrefs.h"
#include "platform/Time.h"

namespace {

// A new preference accessor from ioworks, counted; null when none can be had.
IPrefs* NewAccessor() {
  IPrefs* prefs = nullptr;
  if (QorClient::CreateInstance(CLSID_IoWorksModule, IID_Prefs, reinterpret_cast<void**>(&prefs), nullptr) != 0)
    return nullptr;
  return prefs;
}

}  // namespace

AudioChain::AudioChain() {
  // May stay null when memory is short, so every later use of m_events tests it first;
  // RegisterCallback then answers kErrOutOfMemory.
  m_events = new (std::nothrow) ChainEventThread(static_cast<IAudioChain*>(this));
  if (m_events) m_events->AddRef();
  m_errors = RegisterMediaSystemErrors();
}

AudioChain::~AudioChain() {
  ClearCandidates();
  // Comes before the event thread is stopped, because modules may still notify the chain until
  // Teardown has unregistered its sink from them.
  if (m_modules.Count()) Teardown();
  ReleaseExtensions();
  if (m_events) {
    m_events->Stop();
    m_events->Release();
  }
  if (m_store) m_store->Release();
  if (m_errors) m_errors->Release();
}

// The caller gets a void*, so each face must first be cast to its exact interface; with several
// bases their addresses can differ. IModuleProperties is reached through IModuleSettings.
void* AudioChain::GetInterface(const Guid& iid) {
  if (iid == IID_AudioChain || iid == IID_CallbackSource) return static_cast<IAudioChain*>(this);
  if (iid == IID_TimedEvents) return static_cast<ITimedEvents*>(this);
  if (iid == IID_ModuleProperties) return static_cast<IModuleProperties*>(static_cast<IModuleSettings*>(this));
  return nullptr;
}

int AudioChain::RegisterCallback(ICallbackSink* sink, intptr_t context) {
  return m_events ? m_events->RegisterCallback(sink, context) : kErrOutOfMemory;
}

int AudioChain::UnregisterCallback(ICallbackSink* sink, intptr_t context) {
  return m_events ? m_events->UnregisterCallback(sink, context) : kErrNotFound;
}

// Answers 1 even without an event thread, in which case the notification is dropped.
int AudioChain::Notify(IAudioChain*, int32_t code, intptr_t context, int32_t value) {
  if (m_events) m_events->Queue(code, context, value);
  return 1;
}

int AudioChain::AddCandidate(ModuleList& list, IAudioModule* module) {
  if (!module) return kErrInvalidParameter;
  // A module already listed counts as success and gets no second reference, so ReleaseAll's single
  // Release per entry stays balanced.
  if (list.Find(module) >= 0) return 0;
  if (!list.Append(module)) return kErrOutOfMemory;
  module->AddRef();
  return 0;
}

void AudioChain::ReleaseAll(ModuleList& list) {
  for (IAudioModule* m : list) m->Release();
  list.RemoveAll();
}

// Leaves m_modules alone: a line already built holds its own references and keeps running.
int AudioChain::ClearCandidates() {
  ReleaseAll(m_readers);
  ReleaseAll(m_decoders);
  ReleaseAll(m_filters);
  ReleaseAll(m_tagFilters);
  if (m_endpoint) m_endpoint->Release();
  m_endpoint = nullptr;
  return 0;
}

int AudioChain::SetEndpoint(IAudioModule* module) {
  if (!module) return kErrInvalidParameter;
  // An endpoint must be the end of the line, so a module with outputs is refused.
  if (module->GetOutputCount() > 0) return kErrNotFound;
  // Counted before the old endpoint is released, so setting the same module again cannot destroy
  // it in between.
  module->AddRef();
  if (m_endpoint) m_endpoint->Release();
  m_endpoint = module;
  return 0;
}

int AudioChain::CheckComplete() const {
  if (m_modules.Count() == 0 || m_modules[m_modules.Count() - 1]->GetOutputCount() > 0)
    return MediaSystemError(kMsIncompleteChain);
  return 0;
}

int AudioChain::SetState(int32_t state) {
  int rc = CheckComplete();
  if (rc < 0) return rc;
  return SetTrialState(state);
}

// With three modules, stopping visits 2, 1, 0 and playing visits 0, 1, 2. The first refusal ends
// the walk and leaves m_state unchanged, though the modules before it have already been told.
int AudioChain::SetTrialState(int32_t state) {
  // Stopping and pausing start at the endpoint, so nothing downstream pulls
  // from a module that has already stopped; every other move starts at the
  // reader, so data is there before anything asks for it.
  const int n = m_modules.Count();
  const bool endpointFirst = state == kStateStopped || state == kStatePaused;
  for (int i = 0; i < n; ++i) {
    int rc = m_modules[endpointFirst ? n - 1 - i : i]->StateChange(state);
    if (rc < 0) return rc;
  }
  m_state = state;
  return 0;
}

int AudioChain::Prebuffer(double level) {
  int rc = SetState(kStatePrebuffering);
  if (rc < 0) return rc;
  // The endpoint fills its buffer on its own thread; this waits for it in
  // short sleeps. A stop (the state back at 1, from another thread or by the
  // endpoint through the chain) or the time-out ends the wait.
  const uint32_t started = platform::TickCount();
  while (m_state.load() != kStateStopped) {
    double value = 0.0;
    // The level is asked from the endpoint back. If no module answers it there is nothing to wait
    // for, and the loop ends at once.
    if (GetDouble(W(u"bufferlevel"), &value) < 0 || value >= level) break;
    // At 5 ms a round this allows at most about 6000 rounds. Running out of time is not an error:
    // the method still answers 0, and Play goes on with whatever is buffered.
    if (platform::TickCount() - started >= kPrebufferTimeoutMs) break;
    platform::SleepMs(kPrebufferRoundMs);
  }
  return 0;
}

int AudioChain::Play(double level) {
  int rc = Prebuffer(level);
  if (rc < 0) return rc;
  return SetState(kStatePlaying);
}

int AudioChain::Teardown() {
  SetState(kStateStopped);
  // Dismantles from the endpoint back. For each module the chain's sink is unregistered first,
  // then the pins are disconnected, then the module is told it has no chain.
  for (int i = m_modules.Count() - 1; i >= 0; --i) {
    IAudioModule* m = m_modules[i];
    if (ICallbackSource* source = ModuleFace<ICallbackSource>(m, IID_CallbackSource))
      source->UnregisterCallback(static_cast<ICallbackSink*>(this), 0);
    IAudioOutputPin* out = nullptr;
    // Pins are numbered from 0, and the first negative answer marks the end of them.
    for (int k = 0; m->GetOutput(&out, k) >= 0; ++k) out->Connect(nullptr);
    IAudioInputPin* in = nullptr;
    for (int k = 0; m->GetInput(&in, k) >= 0; ++k) in->Connect(nullptr);
    // Told it has left the chain while it still lives: a module that listens to the chain lets go
    // of it now, not from its destructor, where a notification in flight could still reach it.
    m->SetChain(nullptr);
    // Gives up only the line's reference; a module that is still a candidate stays alive through
    // its list. It must come last, as it may destroy the module.
    m->Release();
  }
  m_modules.RemoveAll();
  m_state = kStateStopped;
  return 0;
}

// Goes from the reader to the endpoint, unlike Seek and Flush, and stops at the first module that
// fails.
int AudioChain::Scan(int32_t mode) {
  int32_t s = m_state.load();
  if (s == kStateStopped || s == kStateFormatDetection) return MediaSystemError(kMsWrongState);
  int rc = CheckComplete();
  if (rc < 0) return rc;
  for (IAudioModule* m : m_modules) {
    rc = m->Scan(mode);
    if (rc < 0) return rc;
  }
  return 0;
}

int AudioChain::ToModulesFromEndpoint(const std::function<int(IAudioModule*)>& call) {
  int rc = CheckComplete();
  if (rc < 0) return rc;
  int32_t s = m_state.load();
  if (s == kStateStopped || s == kStateFormatDetection) return MediaSystemError(kMsWrongState);
  for (int i = m_modules.Count() - 1; i >= 0; --i) {
    // A failure ends the walk, so the modules nearer the reader are not called.
    rc = call(m_modules[i]);
    if (rc < 0) return rc;
  }
  return 0;
}

int AudioChain::Seek(double time, int32_t mode, bool flush) {
  return ToModulesFromEndpoint([&](IAudioModule* m) { return m->Seek(time, mode, flush); });
}

int AudioChain::Flush() {
  return ToModulesFromEndpoint([](IAudioModule* m) { return m->Flush(); });
}

// Steps through the line with *module as both input and output: null gives the reader, a module
// gives the one after it. After the endpoint, or for a module not in the line, the answer is
// kErrNotFound and *module is unchanged. No reference is added for the caller.
int AudioChain::GetNextModule(IAudioModule** module) {
  if (!module) return kErrInvalidParameter;
  if (!*module) {
    if (m_modules.Count() == 0) return kErrNotFound;
    *module = m_modules[0];
    return 0;
  }
  int i = m_modules.Find(*module);
  if (i < 0 || i + 1 >= m_modules.Count()) return kErrNotFound;
  *module = m_modules[i + 1];
  return 0;
}

int AudioChain::FindVolumeControl(IVolumeControl** out) {
  if (!out) return kErrInvalidParameter;
  // Searched from the endpoint back, so the control nearest the output wins.
  for (int i = m_modules.Count() - 1; i >= 0; --i) {
    void* face = nullptr;
    if (m_modules[i]->QueryInterface(IID_VolumeControl, &face, true, nullptr) >= 0 && face) {
      *out = static_cast<IVolumeControl*>(face);
      return 0;
    }
  }
  return kErrNotFound;
}

// Only the reader, module 0, receives the ids. An id of 4294967295 travels as -1.
int AudioChain::SetStreamIds(uint32_t streamId, uint32_t instanceId) {
  if (m_modules.Count() == 0) return MediaSystemError(kMsIncompleteChain);
  void* face = nullptr;
  int rc = m_modules[0]->QueryInterface(IID_ModuleSettings, &face, false, nullptr);
  if (rc < 0) return rc;
  IModuleSettings* settings = static_cast<IModuleSettings*>(face);
  // The ids are 32-bit words; the settings carry them as the same bits.
  rc = settings->SetInt(W(u"streamid"), int32_t(streamId));
  if (rc >= 0) rc = settings->SetInt(W(u"instanceid"), int32_t(instanceId));
  return rc;
}

// The modules get the chain's own sink with a fresh id as context, while the event thread gets
// that id together with the caller's sink and context. The id ties the two registrations together.
int AudioChain::AddTimedEvent(ICallbackSink* sink, uint32_t instanceId, double time, intptr_t context) {
  int32_t id;
  {
    LockGuard guard(m_idLock);
    id = m_nextEventId++;
  }
  int rc = kErrNotFound;
  for (int i = m_modules.Count() - 1; i >= 0; --i) {
    ITimedEvents* events = ModuleFace<ITimedEvents>(m_modules[i], IID_TimedEvents);
    // Modules without timed events are passed over; if none has them, the answer stays
    // kErrNotFound and the event thread keeps nothing.
    if (!events) continue;
    rc = events->AddTimedEvent(static_cast<ICallbackSink*>(this), instanceId, time, id);
    if (rc < 0) break;
  }
  if (rc >= 0 && m_events) {
    int kept = m_events->AddTimedEvent(id, sink, context, time, instanceId);
    if (kept < 0) return kept;
  }
  return rc;
}

int AudioChain::RemoveTimedEvent(ICallbackSink* sink, uint32_t instanceId, double time, intptr_t context) {
  int32_t id = 0;
  // The event thread is asked first because only it can turn the caller's sink and context back
  // into the id the modules know.
  if (!m_events || m_events->RemoveTimedEvent(sink, context, time, instanceId, &id) < 0) return kErrNotFound;
  int rc = kErrNotFound;
  for (int i = m_modules.Count() - 1; i >= 0; --i) {
    ITimedEvents* events = ModuleFace<ITimedEvents>(m_modules[i], IID_TimedEvents);
    if (!events) continue;
    rc = events->RemoveTimedEvent(static_cast<ICallbackSink*>(this), instanceId, time, id);
    if (rc < 0) break;
  }
  return rc;
}

// Merged settings ------------------------------------------------------------
// Reads ask the endpoint first: what is heard is what the endpoint reports.

namespace {

// Asks the modules from the endpoint back; the first non-negative answer, -5 when none.
template <typename Call>
int GetFromModules(TArray<IAudioModule*>& modules, Call call) {
  for (int i = modules.Count() - 1; i >= 0; --i) {
    IModuleProperties* p = ModuleFace<IModuleProperties>(modules[i], IID_ModuleProperties);
    int rc = p ? call(p) : kErrNotFound;
    if (rc >= 0) return rc;
  }
  return kErrNotFound;
}

}  // namespace

int AudioChain::GetString(const unsigned short* name, TString<unsigned short>* out) {
  return GetFromModules(m_modules, [&](IModuleProperties* p) { return p->GetString(name, out); });
}

int AudioChain::GetInt(const unsigned short* name, int32_t* out) {
  return GetFromModules(m_modules, [&](IModuleProperties* p) { return p->GetInt(name, out); });
}

int AudioChain::GetDouble(const unsigned short* name, double* out) {
  return GetFromModules(m_modules, [&](IModuleProperties* p) { return p->GetDouble(name, out); });
}

int AudioChain::EnumProperties(PropertyList* list) {
  if (!list) return kErrInvalidParameter;
  // Only rows added by this call count as duplicates. If the list arrives with 5 rows, names are
  // compared from index 5 on, and the caller's earlier rows hide nothing.
  const int firstOfCall = list->Count();
  for (IAudioModule* m : m_modules) {
    IModuleProperties* p = ModuleFace<IModuleProperties>(m, IID_ModuleProperties);
    if (!p) continue;
    PropertyList rows;
    int rc = p->EnumProperties(&rows);
    if (rc < 0) return rc;
    for (const PropertyInfo& row : rows) {
      // Skips a row only when all bits of kPropModuleInfo are set, not just some.
      if ((row.flags & kPropModuleInfo) == kPropModuleInfo) continue;
      bool seen = false;
      for (int i = firstOfCall; i < list->Count() && !seen; ++i)
        seen = CompareTextW((*list)[i].name.Chars(), row.name.Chars(), false) == 0;
      if (!seen && !list->Append(row)) return kErrOutOfMemory;
    }
  }
  return 0;
}

namespace {

// Sends one setter to every module from the endpoint back: the last
// non-negative answer if any module took it, else the answer of the last
// module asked, -5 when no module has settings.
template <typename Call>
int SetOnModules(TArray<IAudioModule*>& modules, Call call) {
  int last = kErrNotFound;
  int accepted = 0;
  bool any = false;
  for (int i = modules.Count() - 1; i >= 0; --i) {
    IModuleSettings* s = ModuleFace<IModuleSettings>(modules[i], IID_ModuleSettings);
    if (!s) continue;
    last = call(s);
    if (last >= 0) {
      accepted = last;
      any = true;
    }
  }
  return any ? accepted : last;
}

}  // namespace

int AudioChain::SetString(const unsigned short* name, const unsigned short* value) {
  return SetOnModules(m_modules, [&](IModuleSettings* s) { return s->SetString(name, value); });
}

int AudioChain::SetInt(const unsigned short* name, int32_t value) {
  return SetOnModules(m_modules, [&](IModuleSettings* s) { return s->SetInt(name, value); });
}

int AudioChain::SetDouble(const unsigned short* name, double value) {
  return SetOnModules(m_modules, [&](IModuleSettings* s) { return s->SetDouble(name, value); });
}

// Reads the section named by the module's own "modulename". A module without settings or a name is
// skipped silently, and the section is opened on a separate accessor rather than on m_store
// itself.
void AudioChain::LoadModuleSettings(IAudioModule* module) {
  if (!m_store) return;
  IModuleSettings* settings = ModuleFace<IModuleSettings>(module, IID_ModuleSettings);
  if (!settings) return;
  TString<unsigned short> name;
  if (settings->GetString(W(u"modulename"), &name) < 0) return;
  IPrefs* accessor = NewAccessor();
  if (!accessor) return;
  accessor->CopyFrom(m_store);
  if (accessor->OpenSection(name.Chars(), true) >= 0) settings->LoadSettings(accessor);
  accessor->Release();
}

int AudioChain::LoadSettings(IPrefs* prefs) {
  // Counted before the old store is released, so loading from the same store again is harmless.
  // Null drops the store, and the modules then keep their present settings.
  if (prefs) prefs->AddRef();
  if (m_store) m_store->Release();
  m_store = prefs;
  for (IAudioModule* m : m_modules) LoadModuleSettings(m);
  return 0;
}

int AudioChain::SaveSettings(IPrefs* prefs) {
  if (!prefs) return 0;
  IPrefs* accessor = NewAccessor();
  if (!accessor) return 0;
  for (IAudioModule* m : m_modules) {
    // Copied afresh for each module, since the previous round opened that module's section on this
    // same accessor.
    accessor->CopyFrom(prefs);
    IModuleSettings* settings = ModuleFace<IModuleSettings>(m, IID_ModuleSettings);
    TString<unsigned short> name;
    if (!settings || settings->GetString(W(u"modulename"), &name) < 0) continue;
    if (accessor->OpenSection(name.Chars(), true) >= 0) settings->SaveSettings(accessor);
  }
  accessor->Release();
  return 0;
}

int AudioChain::SendMessage(const unsigned short* text, int32_t value) {
  int answer = 0;
  bool first = true;
  for (IAudioModule* m : m_modules) {
    IModuleSettings* s = ModuleFace<IModuleSettings>(m, IID_ModuleSettings);
    if (!s) continue;
    int rc = s->SendMessage(text, value);
    // The last non-negative answer wins, else the first module's answer stands: -5, 3, -1 gives 3,
    // but -5, -1 gives -5. With no settings in the line the answer is 0.
    if (first || rc >= 0) answer = rc;
    first = false;
  }
  return answer;
}
