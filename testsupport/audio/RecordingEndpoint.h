// RecordingEndpoint: an endpoint of the audio tests that keeps what reaches
// it: every byte it pulls, the size and flags of every packet, every state it
// is told and every flush. It raises notifications and fires its timed events
// when the test asks, on the test's thread, as a playback thread would.
//
// Threading: the test pulls on one thread (PullAll) while others change
// states; the records are guarded by their own lock, the registrations by the
// module's. Read the records once the pulling has ended.
//
// Ownership: counted (AudioModule); starts at count 0.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "audio/system/modulebase/AudioModuleBase.h"

namespace testsupport {

class RecordingEndpoint final
    : public AudioModule<RecordingEndpoint, IAudioModule, CallbackRegistrations<RecordingEndpoint>,
                         TimedEventRegistrations<RecordingEndpoint>> {
 public:
  static constexpr Face kFaces[] = {Face::Of<IAudioModule>(IID_AudioModule),
                                    Face::Of<ICallbackSource>(IID_CallbackSource),
                                    Face::Of<ITimedEvents>(IID_TimedEvents)};

  RecordingEndpoint();

  int StateChange(int32_t state) override;
  int Flush() override;

  // Pulls until upstream answers a failure; that answer.
  int PullAll();
  // Notify(chain, code, context, 0) to every registered sink.
  void Raise(int32_t code);
  // Every timed event, in order.
  void FireTimedEvents();
  IAudioChain* Chain() const { return m_core.chain; }
  int TimedCount();

  std::vector<uint8_t> data;
  std::vector<uint32_t> sizes;
  std::vector<uint32_t> flags;
  std::vector<int32_t> states;
  int flushes = 0;

 protected:
  // Takes any upstream with scores 100 and 100.
  int InputCanHandle(IAudioOutputPin* upstream, uint32_t* s1, uint32_t* s2) override;
  int InputConnect(IAudioOutputPin* upstream) override;

 private:
  std::mutex m_lock;  // guards the records
  IAudioOutputPin* m_upstream = nullptr;
};

}  // namespace testsupport
