/*
 * Passes packets from the upstream pin to the caller of OutputGetPacket and copies PCM ones into
 * the audio store on the way. OutputGetPacket tracks which instance is current, then Store sets
 * the entry's format where needed, prunes old audio and appends the packet. Notify retires the
 * oldest pending instance, and StateChange decides through m_core.state whether packets are stored
 * at all. These run under the module's lock where they touch the shared IDs and flags, and the
 * flags m_newInstance and m_haveFormat carry requests from them to the next Store.
 */
#include "visual/tap/VisualFilter.h"

#include "visual/BytePosition.h"
#include "visual/IVisualFilter.h"

namespace visual {

namespace {

const ModuleInfo kInfo = {u"Zimbrel2VisualFilter", u"Zimbrel 2 Visual Filter", u"Copyright (c) 2002 Team Zimbrel", 1.0};

bool AnyPcm(const AudioFormatList& formats) {
  for (AudioFormat* f : formats)
    if (f && f->IsPcm()) return true;
  return false;
}

// The list's entries each carry a count that belongs to its holder; RemoveAll merely empties the
// list, so the counts are given back first.
void ReleaseAll(AudioFormatList& formats) {
  for (AudioFormat* f : formats)
    if (f) f->Release();
  formats.RemoveAll();
}

}  // namespace

const PropertyRow<VisualFilter> VisualFilter::kRows[] = {
    ZB_MODULE_INFO_ROWS(VisualFilter, kModuleInfoHelp),
    // Answered, not listed.
    {kPropInt, u"visualid", nullptr, &GetMember<&VisualFilter::m_current>},
};
const PropertyTable<VisualFilter> VisualFilter::kProperties{kRows};

VisualFilter::VisualFilter(IVisualHandler* handler, IVisAudioStore* store)
    : AudioModule(kInfo, kHasInput | kHasOutput), m_handler(handler), m_store(store) {
  m_handler->AddRef();
  m_store->AddRef();
}

VisualFilter::~VisualFilter() {
  // First of all, so that no notification reaches the tap while its members go. The store is
  // released only after its last use below.
  SetChain(nullptr);
  // The current instance's audio stays: it may still be heard through another chain's swap.
  for (uint32_t id : m_pending) m_store->RemoveInstance(id);
  m_store->Release();
  m_handler->Release();
}

uint32_t VisualFilter::CurrentInstance() {
  LockGuard guard(m_core.lock);
  return m_current;
}

int VisualFilter::SetChain(IAudioChain* chain) {
  // Outside the module's lock: unregistering waits for a notification in progress, which takes it.
  if (m_registeredWith && m_registeredWith != chain)
    m_registeredWith->UnregisterCallback(static_cast<ICallbackSink*>(this), 0);
  // Setting the same chain again skips both steps, so the sink is not registered twice; a null
  // chain only unregisters.
  if (chain && chain != m_registeredWith) chain->RegisterCallback(static_cast<ICallbackSink*>(this), 0);
  m_registeredWith = chain;
  return AudioModule::SetChain(chain);
}

int VisualFilter::StateChange(int32_t state) {
  LockGuard guard(m_core.lock);
  auto stores = [](int32_t s) { return s == kStatePrebuffering || s == kStatePlaying; };
  // Entering the storing states from outside makes the next stored packet set the format again.
  // Going from prebuffering to playing keeps it.
  if (stores(state) && !stores(m_core.state)) m_haveFormat = false;
  m_core.state = state;
  return kOk;
}

int VisualFilter::Notify(IAudioChain*, int32_t code, intptr_t, int32_t) {
  if (code != kNotifyInstanceIdChanged) return kOk;
  LockGuard guard(m_core.lock);
  if (!m_pending.empty()) {
    m_store->RemoveInstance(m_pending.front());
    m_pending.pop_front();
  }
  // Set even when nothing was pending: the next stored packet then takes its position from
  // "throughbytes" again.
  m_newInstance = true;
  return kOk;
}

int VisualFilter::InputCanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) {
  *s1 = *s2 = 0;
  if (!upstream) return kOk;
  AudioFormatList formats;
  upstream->GetFormats(&formats);
  if (AnyPcm(formats)) *s1 = *s2 = 100;
  ReleaseAll(formats);
  return kOk;
}

int VisualFilter::InputConnect(IAudioOutputPin* upstream) {
  m_upstream = upstream;
  return kOk;
}

int VisualFilter::OutputConnect(IAudioInputPin* downstream) {
  m_downstream = downstream;
  return kOk;
}

int VisualFilter::OutputGetFormats(AudioFormatList* list) {
  if (!m_upstream) return MediaSystemError(kMsNeedsChain);
  AudioFormatList offered;
  const int rc = m_upstream->GetFormats(&offered);
  for (AudioFormat* f : offered) {
    if (f && f->IsPcm())
      list->Append(f);  // the caller takes over the count
    else if (f)
      f->Release();
  }
  // Empties the list without releasing: each count was handed to the caller's list or given back
  // in the loop.
  offered.RemoveAll();
  return rc;
}

int VisualFilter::OutputSetFormat(AudioFormat* format) {
  return m_upstream ? m_upstream->SetFormat(format) : MediaSystemError(kMsNeedsChain);
}

int VisualFilter::OutputGetPacket(AudioPacket** holder) {
  if (!m_upstream) return MediaSystemError(kMsNoMorePackets);
  const int rc = m_upstream->GetPacket(holder);
  AudioPacket* packet = *holder;
  if (rc < 0 || !packet) return rc;
  {
    LockGuard guard(m_core.lock);
    // Done before the state test, so the current ID follows the packets even while nothing is
    // stored. ID 0 stands for no instance yet and is not queued as pending.
    if (packet->instanceId != m_current) {
      if (m_current != 0) m_pending.push_back(m_current);
      m_current = packet->instanceId;
      m_newInstance = true;
    }
    const int32_t state = m_core.state;
    if (state != kStatePrebuffering && state != kStatePlaying) return rc;
    // Store dereferences the format, so a packet without one must stop here.
    if (!packet->format || !packet->format->IsPcm()) return MediaSystemError(kMsIncompatibleFormat);
  }
  Store(*packet);
  return rc;
}

void VisualFilter::Store(const AudioPacket& packet) {
  IAudioChain* chain = m_core.chain;
  IModuleSettings* merged = chain ? chain->GetMergedSettings() : nullptr;
  if (!merged) return;
  uint64_t through = 0;
  // Leaves the flags as they are, so a later packet still sets the format and position.
  if (ReadBytePosition(merged, u"throughbytes", &through) < 0) return;
  const AudioFormatFields& format = *packet.format;
  uint32_t id;
  {
    LockGuard guard(m_core.lock);
    id = m_current;
    if (!m_haveFormat || !format.SameAs(m_format) || m_newInstance) {
      // A new instance is stored from where its first packet is written; a new format of the same
      // instance goes on from where the last one ended.
      m_store->SetFormat(id, format.channels, format.sampleRate, format.bitsPerSample, format.isFloat != 0,
                         m_newInstance ? through : 0);
      m_format = format;
      m_haveFormat = true;
      m_newInstance = false;
    }
  }
  int32_t bufferBytes = 0;
  if (merged->GetInt(W(u"buffersize"), &bufferBytes) < 0) return;
  // About one second before the position being heard (through - buffer) is kept.
  const uint64_t second = uint64_t(format.bitsPerSample / 8) * uint64_t(format.channels > 0 ? format.channels : 0) *
                          uint64_t(format.sampleRate > 0 ? format.sampleRate : 0);
  // For 16-bit stereo at 44100 Hz a second is 2 x 2 x 44100 = 176400 bytes. With a buffer of 88200
  // bytes, kept is 264600, and through = 1000000 prunes what starts before 735400.
  const uint64_t kept = second + uint64_t(bufferBytes > 0 ? bufferBytes : 0);
  // The comparison keeps the unsigned difference from wrapping early in a stream. Pruning before
  // the append lets the new chunk reuse the storage just given up.
  if (through > kept) m_store->Prune(id, through - kept);
  m_store->Append(id, packet.data, packet.dataSize);
}

}  // namespace visual
