// VisualFilter: the visual audio tap (IVisualFilter.h), the class "Zimbrel2VisualFilter": a
// pass-through audio module that keeps what passes in the handler's audio store.
//
// A packet pulled through it (on the endpoint's playback thread):
//   1. an error of the upstream pin is handed on;
//   2. a packet of another instance ID makes that ID current (the previous one becomes pending: its
//      audio is still being heard) and its audio is stored from the position it will be written at;
//   3. outside prebuffering and playing (states 3, 5) it passes untouched;
//   4. a packet that is not PCM is refused with the "MediaSystem" incompatible-format error;
//   5. a new format, or a new instance, sets the entry's format, and for a new instance its position
//      to the endpoint's "throughbytes" (where the packet will be written);
//   6. when the chain answers "throughbytes" and "buffersize", everything older than about one
//      second before the position being heard is pruned (never below position 0: at the start of a
//      stream nothing is old enough) and the packet is appended.
// When the endpoint reports that the instance it plays changed (notification 9, on the chain's
// event thread), the oldest pending instance has been heard out and leaves the store.
//
// Threading: the module's lock guards the current and pending IDs, the flags and the remembered
// format; the store locks itself.
//
// Ownership: the chain holds the tap; the tap counts the handler and the store. It registers its
// sink with its chain (SetChain) and unregisters it when the chain changes or the tap goes, so the
// chain must live until then, as chains do (they release their modules in their teardown).
#pragma once

#include <cstdint>
#include <deque>

#include "audio/system/modulebase/AudioModuleBase.h"
#include "visual/IVisAudioStore.h"
#include "visual/IVisualFilter.h"
#include "visual/IVisualHandler.h"

namespace visual {

class VisualFilter final
    : public AudioModule<VisualFilter, IAudioModule, TableProperties<VisualFilter>, ICallbackSink> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IAudioModule>(IID_AudioModule), Face::Of<IAudioModule>(IID_VisualFilter),
                                    Face::Of<IModuleProperties>(IID_ModuleProperties)};
  static const PropertyRow<VisualFilter> kRows[];
  static const PropertyTable<VisualFilter> kProperties;

  // The handler and its store, both counted for the tap's life.
  VisualFilter(IVisualHandler* handler, IVisAudioStore* store);
  ~VisualFilter();

  int SetChain(IAudioChain* chain) override;
  int StateChange(int32_t state) override;
  int Notify(IAudioChain* source, int32_t code, intptr_t context, int32_t value) override;

  uint32_t CurrentInstance();

 protected:
  int InputCanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) override;
  int InputConnect(IAudioOutputPin* upstream) override;
  int OutputGetPacket(AudioPacket** holder) override;
  int OutputGetFormats(AudioFormatList* list) override;
  int OutputSetFormat(AudioFormat* format) override;
  int OutputConnect(IAudioInputPin* downstream) override;

 private:
  // Steps 2, 5 and 6 of a packet in one of the states that store.
  void Store(const AudioPacket& packet);

  IVisualHandler* m_handler;
  IVisAudioStore* m_store;
  IAudioOutputPin* m_upstream = nullptr;
  IAudioInputPin* m_downstream = nullptr;
  IAudioChain* m_registeredWith = nullptr;  // the chain the sink is registered with
  // Guarded by the module's lock (m_core.lock).
  uint32_t m_current = 0;
  std::deque<uint32_t> m_pending;  // oldest first
  bool m_newInstance = false;
  bool m_haveFormat = false;
  AudioFormatFields m_format{};
};

}  // namespace visual
